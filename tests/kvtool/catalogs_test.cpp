// The catalogs against the code: the templates that `make po` writes list
// every text the code marks, each catalog translates every text of its
// template, and no text of the program's screens or of a page bypasses the
// catalogs (a Russian text in the code that no template holds).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KV_SOURCE_DIR;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The escapes of a C literal or of a catalog's text (\xNN, \n, \t, \", \\)
// as the bytes they stand for.
std::string Unescaped(const std::string& literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 3 < literal.size() && literal[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(literal.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else if (literal[i] == '\\' && i + 1 < literal.size()) {
      const char c = literal[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(literal[i]);
    }
  }
  return out;
}

// The msgids of a .po or .pot file (the header's empty one left out), each
// with its continuation lines joined and its escapes read.
std::set<std::string> Msgids(const fs::path& path) {
  std::set<std::string> ids;
  std::istringstream in(Read(path));
  std::string line, id;
  bool in_id = false;
  auto flush = [&] {
    if (in_id && !id.empty()) ids.insert(Unescaped(id));
    in_id = false;
    id.clear();
  };
  while (std::getline(in, line)) {
    if (line.rfind("msgid \"", 0) == 0) {
      flush();
      in_id = true;
      id = line.substr(7, line.size() - 8);
    } else if (in_id && line.size() >= 2 && line.front() == '"') {
      id += line.substr(1, line.size() - 2);
    } else {
      if (in_id) {
        if (!id.empty()) ids.insert(Unescaped(id));
        id.clear();
      }
      in_id = false;
    }
  }
  flush();
  return ids;
}

// Runs a command in the source folder; its output and exit code.
kvtest::CommandRun InSource(const std::string& command) {
  return kvtest::RunCommand("cd '" + kSource.string() + "' && " + command + " 2>&1");
}

bool HasNode() { return kvtest::RunCommand("command -v node >/dev/null 2>&1").code == 0; }

TEST(Catalogs, TheTemplatesListEveryTextTheCodeMarks) {
  kvtest::ScratchFolder folder;
  const std::string out = fs::current_path().string();
  // The same extraction as `make po`, into the scratch folder.
  const struct {
    std::string command;
    std::string fresh;
    fs::path committed;
  } templates[] = {
      {"xgettext --from-code=UTF-8 --keyword=Tr --keyword=TrN:1,2 --keyword=N_ --no-location --sort-output -o '" +
           out + "/kvtool.pot' tools/kvtool/*.cpp tools/kvtool/*.h tools/class_server/*.cpp tools/lesson_text/*.cpp "
                 "src/*/*.cpp",
       "kvtool.pot", "po/kvtool.pot"},
      {"xgettext --from-code=UTF-8 --keyword=OnScreen --keyword=ScreenN_ --no-location --sort-output -o '" + out +
           "/screens.pot' src/*/*.cpp src/*/*.h src/*/*/*.h",
       "screens.pot", "po/screens/screens.pot"},
      {"node tools/po/page-texts.mjs extract src/web/page/*.html tools/class_server/web/*.html > '" + out +
           "/html.pot' && xgettext --language=JavaScript --from-code=UTF-8 --keyword=t --no-location -o '" + out +
           "/js.pot' src/web/page/*.js tools/class_server/web/*.js && msgcat --use-first --sort-output "
           "--no-location -o '" + out + "/pages.pot' '" + out + "/html.pot' '" + out + "/js.pot'",
       "pages.pot", "po/pages/pages.pot"},
  };
  for (const auto& t : templates) {
    if (t.fresh == "pages.pot" && !HasNode()) {
      ADD_FAILURE() << "node is needed to read the pages' texts";
      continue;
    }
    const kvtest::CommandRun run = InSource(t.command);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Msgids(t.fresh), Msgids(kSource / t.committed))
        << t.committed << " is not what the code marks: run make po";
  }
}

TEST(Catalogs, EachCatalogTranslatesEveryTextOfItsTemplate) {
  for (const auto& [catalog, pot] : {std::pair{"po/ru.po", "po/kvtool.pot"},
                                     std::pair{"po/screens/en.po", "po/screens/screens.pot"},
                                     std::pair{"po/pages/en.po", "po/pages/pages.pot"}}) {
    const kvtest::CommandRun check = InSource(std::string("msgfmt --check -o /dev/null ") + catalog);
    EXPECT_EQ(check.code, 0) << catalog << ": " << check.output;
    // msgcmp fails for a text the catalog lacks or leaves untranslated or fuzzy.
    const kvtest::CommandRun compare = InSource(std::string("msgcmp ") + catalog + " " + pot);
    EXPECT_EQ(compare.code, 0) << catalog << ": " << compare.output;
  }
}

// The Russian literals of a file that are outside its comments: the text
// between the quotes, as written.
std::vector<std::string> RussianLiterals(const std::string& text, char quote) {
  static const std::regex cyrillic("[\xD0\xD1][\x80-\xBF]");
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
    const std::size_t comment = line.find(" // ");
    if (comment != std::string::npos) line.resize(comment);
    for (std::size_t at = line.find(quote); at != std::string::npos; at = line.find(quote, at + 1)) {
      std::size_t end = at + 1;
      while (end < line.size() && line[end] != quote) end += line[end] == '\\' ? 2 : 1;
      if (end >= line.size()) break;
      const std::string literal = line.substr(at + 1, end - at - 1);
      if (std::regex_search(literal, cyrillic)) out.push_back(literal);
      at = end;
    }
  }
  return out;
}

bool InSomeMsgid(const std::set<std::string>& ids, const std::string& literal) {
  for (const std::string& id : ids)
    if (id.find(literal) != std::string::npos) return true;
  return false;
}

TEST(Catalogs, NoTextOfTheScreensOrOfAPageBypassesTheCatalogs) {
  // The program: every Russian literal is a text of the screens' catalog,
  // but for the protocol's lines, which stay Russian, the prefix the single
  // exit recognises, and MAIN's answer to a wrong --language, given before
  // any language is chosen.
  const std::set<std::string> screens = Msgids(kSource / "po/screens/screens.pot");
  const std::set<std::string> kept = {"src/shell/protocol.h", "src/simulation/model/events.h"};
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    const std::string name = fs::relative(path, kSource).generic_string();
    if (kept.contains(name) || name.rfind("src/web/page/", 0) == 0 || name == "src/base/cp866.h") continue;
    for (const std::string& literal : RussianLiterals(Read(path), '"')) {
      if (literal == "Внутрен" || literal.rfind("--language: ru или en", 0) == 0) continue;
      EXPECT_TRUE(screens.contains(Unescaped(literal))) << name << ": \"" << literal << "\" is not in the screens' catalog";
    }
  }
  // The tools: their texts are written in English and translated through
  // po/ru.po, so a Russian literal there bypasses the catalog.
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "tools")) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    for (const std::string& literal : RussianLiterals(Read(path), '"'))
      ADD_FAILURE() << fs::relative(path, kSource) << ": \"" << literal << "\" bypasses the tools' catalog";
  }
  // The pages' scripts: every Russian literal is (a part of) a text the
  // catalog holds; the language switch names the other language in it.
  const std::set<std::string> pages = Msgids(kSource / "po/pages/pages.pot");
  for (const fs::path& folder : {kSource / "src/web/page", kSource / "tools/class_server/web"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (entry.path().extension() != ".js" || file == "kverti-i18n.js") continue;
      for (const std::string& literal : RussianLiterals(Read(entry.path()), '\''))
        EXPECT_TRUE(InSomeMsgid(pages, literal)) << entry.path().filename() << ": '" << literal << "' bypasses the catalog";
    }
  }
}

}  // namespace
