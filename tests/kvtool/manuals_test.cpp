// What the manuals tell: kvtool(1) every command of kvtool's own list,
// kverti(6) and the Windows folder's README.txt every key a pupil presses in
// class, the README.txt every key of a lesson's task too (it is all a
// teacher has in that folder); and kvtool's texts in Russian where the
// teacher reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fixtures.h"

namespace {

const std::string kSource = KV_SOURCE_DIR;

kvtest::CommandRun Kvtool(const std::string& language, const std::string& arguments) {
  return kvtest::RunCommand("env -u LC_ALL -u LC_MESSAGES -u LANG LANGUAGE=" + language + " '" +
                            std::string(KV_BINARY_DIR) + "/bin/kvtool' " + arguments + " 2>&1");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of kvtool --help's list of commands.
std::vector<std::string> CommandLines(const std::string& help) {
  std::vector<std::string> out;
  bool in_list = false;
  const std::regex command("^  ([a-z]+) +\\S.*$");
  for (const std::string& line : Lines(help)) {
    if (line.ends_with(":")) in_list = line == "Commands:" || line == "Команды:";
    if (in_list && std::regex_match(line, command)) out.push_back(line);
  }
  return out;
}

// The first column of README.md's table of keys in class, each key alone.
std::vector<std::string> ClassKeys() {
  const std::string readme = kvtest::ReadText(kSource + "/README.md");
  const std::size_t table = readme.find("| key | engine mode");
  std::vector<std::string> keys;
  for (const std::string& line : Lines(readme.substr(table))) {
    if (!line.starts_with("|")) break;
    if (line.starts_with("|-")) continue;
    std::string first = line.substr(2, line.find(" |", 2) - 2);
    if (first == "key") continue;
    first = first.substr(0, first.find(" ("));
    for (std::size_t at = 0; at <= first.size();) {
      const std::size_t comma = std::min(first.find(", ", at), first.size());
      keys.push_back(first.substr(at, comma - at));
      at = comma + 2;
    }
  }
  return keys;
}

TEST(Manuals, KvtoolsManualHasEveryCommand) {
  const std::string manual = kvtest::ReadText(kSource + "/packaging/kvtool.1");
  const std::vector<std::string> commands = CommandLines(Kvtool("en", "--help").output);
  ASSERT_GE(commands.size(), 8u);
  for (const std::string& line : commands) {
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_TRUE(std::regex_search(manual, std::regex("\n\\.BI \"?" + name + " "))) << name;
  }
}

// The keys a manual's .B and .BR lines name, as roff writes them.
std::set<std::string> RoffKeys(const std::string& part) {
  std::set<std::string> keys;
  for (std::string line : Lines(part)) {
    if (!line.starts_with(".B ") && !line.starts_with(".BR ")) continue;
    line = line.substr(line.find(' ') + 1);
    std::erase(line, '"');
    std::stringstream words(line);
    for (std::string word; words >> word;)
      if (word != ",") keys.insert(word);
  }
  return keys;
}

// The keys a text's table names: lines that begin with two blanks, the keys
// apart by commas up to the next two blanks.
std::set<std::string> TableKeys(const std::string& text) {
  std::set<std::string> keys;
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ') continue;
    const std::string first = line.substr(2, line.find("  ", 2) - 2);
    for (std::size_t at = 0; at <= first.size();) {
      const std::size_t comma = std::min(first.find(", ", at), first.size());
      keys.insert(first.substr(at, comma - at));
      at = comma + 2;
    }
  }
  return keys;
}

TEST(Manuals, EveryKeyOfTheClassInTheManualAndTheWindowsReadme) {
  const std::string manual = kvtest::ReadText(kSource + "/packaging/kverti.6");
  const std::size_t keys_at = manual.find(".SH KEYS");
  ASSERT_NE(keys_at, std::string::npos);
  const std::set<std::string> in_manual = RoffKeys(manual.substr(keys_at, manual.find(".SH EXIT") - keys_at));
  const std::set<std::string> in_readme = TableKeys(kvtest::ReadText(kSource + "/tools/windows/README.txt"));
  const std::vector<std::string> keys = ClassKeys();
  ASSERT_GE(keys.size(), 15u);
  for (const std::string& key : keys) {
    EXPECT_TRUE(in_manual.contains(key == "'" ? "\\(aq" : key)) << "kverti(6): " << key;
    EXPECT_TRUE(in_readme.contains(key)) << "README.txt: " << key;
  }
}

TEST(Manuals, TheWindowsReadmeHoldsTheKeysOfATaskItself) {
  const std::string readme = kvtest::ReadText(kSource + "/tools/windows/README.txt");
  EXPECT_EQ(readme.find("README проекта"), std::string::npos) << "a README the folder does not hold";
  const std::string project = kvtest::ReadText(kSource + "/README.md");
  const std::size_t table = project.find("| key | default | meaning |");
  ASSERT_NE(table, std::string::npos);
  int keys = 0;
  for (const std::string& line : Lines(project.substr(table))) {
    if (!line.starts_with("|")) break;
    const std::regex key("`([a-z_]+)`");
    const std::string first = line.substr(0, line.find(" |", 2));
    for (auto k = std::sregex_iterator(first.begin(), first.end(), key); k != std::sregex_iterator(); ++k, ++keys)
      EXPECT_TRUE(std::regex_search(readme, std::regex("\n  " + (*k)[1].str() + "[ ,\n]"))) << (*k)[1];
  }
  EXPECT_GE(keys, 18);
}

TEST(Manuals, KvtoolSpeaksRussianInItsHelp) {
  const std::vector<std::string> commands = CommandLines(Kvtool("ru", "--help").output);
  ASSERT_GE(commands.size(), 8u);
  // Every Cyrillic letter's UTF-8 begins with D0 or D1.
  for (const std::string& line : commands) EXPECT_NE(line.find_first_of("\xD0\xD1"), std::string::npos) << line;
  // The report's summary gives medians, and its help says so.
  const std::string report = Kvtool("ru", "report --help").output;
  EXPECT_EQ(report.find("среднее"), std::string::npos);
  EXPECT_NE(report.find("медианы времени"), std::string::npos);
}

}  // namespace
