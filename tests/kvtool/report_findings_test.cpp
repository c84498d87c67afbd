// kvtool report judges every recorded launch: pupils played from key
// scripts that each follow one way of misreading the chart are named with it
// for every launch that misses, in the JSON, on the page in the teacher's
// words and as their pattern in the class's summary and the spreadsheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

// Three routes of one leg: an upright chart to (3, 1), an oblique one to
// (2, 2) (square paper reads it as levels 3 and 3), and drift (2, -1) on
// the way to (3, 1) (right: 1 and 2; without the drift: 3 and 1).
constexpr const char* kLesson = R"(title = "Разбор"

[[task]]
conditions = "Задача 1.\n"
thrust_range = 3
route = [[3, 1]]

[[task]]
conditions = "Задача 2.\n"
chart = { x = [20, 0], y = [10, -20] }
thrust_range = 3
route = [[2, 2]]

[[task]]
conditions = "Задача 3.\n"
thrust_range = 3
drift = [2, -1]
route = [[3, 1]]
)";

struct Pupil {
  const char* name;
  const char* keys;
  const char* finding;  // every launch that misses has it, and only it
  int task;             // where it is the pupil's pattern
};

// Each pupil misses twice the one way, starts again with F10 each time,
// then solves the task; the other tasks are solved at once.
const Pupil kPupils[] = {
    {"Иванов",
     "Esc Esc A ' ' ' Space F10 Esc A ' ' ' Space F10 Esc A A A ' Space Esc Esc  A A ' ' Space Esc Esc  "
     "A ' ' Space Esc Esc",
     "engines-swapped", 1},
    {"Петров",
     "Esc Esc A A A ' Space Esc Esc  A A A ' ' ' Space F10 Esc A A A ' ' ' Space F10 Esc A A ' ' Space Esc Esc  "
     "A ' ' Space Esc Esc",
     "rectangular-reading", 2},
    {"Сидоров",
     "Esc Esc A A A ' Space Esc Esc  A A ' ' Space Esc Esc  A A A ' Space F10 Esc A A A ' Space F10 Esc "
     "A ' ' Space Esc Esc",
     "drift-ignored", 3},
};

kvtest::CommandRun Shell(const std::string& command) { return kvtest::RunCommand(command + " 2>&1"); }

class ReportFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", folder_.path() / "KVERTI.PCD");
    std::ofstream(folder_.path() / "f.toml") << kLesson;
    for (const Pupil& p : kPupils) {
      std::ofstream(folder_.path() / "keys.txt", std::ios::trunc) << p.keys;
      const kvtest::CommandRun play = InFolder("play --start '2026-03-05 09:07:02' --keys keys.txt f.toml '" +
                                               std::string(p.name) + ".txt'");
      ASSERT_EQ(play.code, 1) << play.output;
    }
  }
  kvtest::CommandRun InFolder(const std::string& command, const std::string& language = "en") {
    return Shell("cd '" + folder_.path().string() + "' && LANGUAGE=" + language + " '" + kKvtool + "' " + command);
  }
  std::string Text(const std::string& name) { return kvtest::ReadText(folder_.path() / name); }
  kvtest::ScratchFolder folder_;
};

// The JSON's part of one pupil, from its name to the next pupil's.
std::string PupilPart(const std::string& json, const std::string& name) {
  const std::size_t at = json.find("{\"name\": \"" + name + "\"");
  if (at == std::string::npos) return {};
  return json.substr(at, json.find("{\"name\": ", at + 1) - at);
}

}  // namespace

TEST_F(ReportFindings, EachPupilsWayOfReadingIsNamedForEveryLaunch) {
  const kvtest::CommandRun report =
      InFolder("report f.toml Иванов.txt Петров.txt Сидоров.txt -o r.html --json r.json --csv r.csv --no-replay", "ru");
  ASSERT_EQ(report.code, 0) << report.output;
  const std::string json = Text("r.json");
  const std::regex launch("\\{\"levels\": \\[(-?\\d+), (-?\\d+)\\], \"from\": \\[0, 0\\], \"to\": \\[-?\\d+, -?\\d+\\], "
                          "\"target\": \\[-?\\d+, -?\\d+\\], \"findings\": \\[([^\\]]*)\\]");
  for (const Pupil& p : kPupils) {
    const std::string part = PupilPart(json, p.name);
    ASSERT_FALSE(part.empty()) << p.name;
    int missed = 0, exact = 0;
    for (auto m = std::sregex_iterator(part.begin(), part.end(), launch); m != std::sregex_iterator(); ++m) {
      const std::string findings = (*m)[3].str();
      if (findings == "\"exact\"")
        ++exact;
      else
        EXPECT_EQ(findings, "\"" + std::string(p.finding) + "\"") << p.name << ": " << (*m)[0].str();
      missed += findings != "\"exact\"";
    }
    EXPECT_EQ(missed, 2) << p.name;
    EXPECT_EQ(exact, 3) << p.name;
    EXPECT_NE(part.find("\"patterns\": [{\"task\": " + std::to_string(p.task) + ", \"finding\": \"" + p.finding +
                        "\", \"launches\": 2, \"missed\": 2}]"),
              std::string::npos)
        << part;
  }
  // The schema as README.md gives it, read by a JSON parser.
  const nlohmann::json data = nlohmann::json::parse(json);
  ASSERT_EQ(data["pupils"].size(), 3u);
  for (const nlohmann::json& pupil : data["pupils"]) {
    EXPECT_TRUE(pupil["name"].is_string());
    ASSERT_EQ(pupil["sessions"].size(), 1u);
    for (const nlohmann::json& attempt : pupil["sessions"][0]["attempts"]) {
      EXPECT_TRUE(attempt["task"].is_number_integer());
      ASSERT_EQ(attempt["launches"].size(), 1u) << attempt.dump();
      const nlohmann::json& l = attempt["launches"][0];
      EXPECT_EQ(l["levels"].size(), 2u);
      EXPECT_EQ(l["from"], nlohmann::json::array({0, 0}));
      EXPECT_EQ(l["to"].size(), 2u);
      EXPECT_EQ(l["target"], attempt["task"] == 2 ? nlohmann::json::array({2, 2}) : nlohmann::json::array({3, 1}));
      EXPECT_EQ(l["findings"].size(), 1u);
    }
  }
  // The teacher's words, in Russian through the catalog.
  const std::string page = Text("r.html");
  EXPECT_NE(page.find("двигатели 1 и 3<span class=\"findings\" data-findings=\"engines-swapped\"> — цель (3; 1): "
                      "перепутаны двигатели: 1 и 3 вместо 3 и 1</span>"),
            std::string::npos);
  EXPECT_NE(page.find("цель (2; 2): карта прочитана как клетчатая бумага: 3 и 3 вместо 2 и 2"), std::string::npos);
  EXPECT_NE(page.find("цель (3; 1): не учтён снос: 3 и 1 вместо 1 и 2"), std::string::npos);
  EXPECT_NE(page.find("Повторяющиеся ошибки: задача 1: путает двигатели, 2 из 2."), std::string::npos);
  EXPECT_NE(page.find("<li>задача 2: читает карту как клетчатую бумагу: учеников — 1</li>"), std::string::npos);
  EXPECT_NE(page.find("<li>задача 3: не учитывает снос: учеников — 1</li>"), std::string::npos);
  const std::string csv = Text("r.csv");
  EXPECT_NE(csv.find(";Задача 1: повторяющиеся ошибки;Задача 2: повторяющиеся ошибки;Задача 3: повторяющиеся "
                     "ошибки\r\n"),
            std::string::npos);
  EXPECT_NE(csv.find("Петров;3;5;1;"), std::string::npos);
  EXPECT_NE(csv.find(";;читает карту как клетчатую бумагу, 2 из 2;\r\n"), std::string::npos) << csv;
}

// Without recordings nothing is judged: the protocol has no levels.
TEST_F(ReportFindings, AProtocolAloneHasNoLaunchesToJudge) {
  for (const Pupil& p : kPupils) fs::remove(folder_.path() / (std::string(p.name) + ".keys"));
  const kvtest::CommandRun report = InFolder("report f.toml Иванов.txt -o r.html --json r.json --no-replay");
  ASSERT_EQ(report.code, 0) << report.output;
  const std::string json = Text("r.json");
  EXPECT_NE(json.find("\"patterns\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"launches\": null"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"levels\""), std::string::npos) << json;
  EXPECT_EQ(Text("r.html").find("class=\"patterns\""), std::string::npos);
}

// A launch that misses can be replayed up to itself: its button stops the
// replay after the launch's own key (counted from the session's start), so
// the page shows the ship where that launch took it. The attempt's own
// replay stays as it was.
TEST_F(ReportFindings, AMissedLaunchReplaysUpToItsOwnKey) {
  // The page holds whatever the browser build is; the replay itself runs in
  // the browser tests.
  fs::create_directories(folder_.path() / "web");
  for (const char* name : {"kverti.js", "kverti.wasm", "kverti-keys.js", "kverti-bytes.js", "kverti-report.js"})
    std::ofstream(folder_.path() / "web" / name) << "// " << name;
  const kvtest::CommandRun report = InFolder("report f.toml Иванов.txt Петров.txt -o r.html --web web");
  ASSERT_EQ(report.code, 0) << report.output;
  const std::string page = Text("r.html");
  const std::regex button("<button type=\"button\" class=\"replay-launch screen-only\" data-attempt=\"([^\"]+)\" "
                          "data-session=\"(\\d)\" data-from=\"(\\d+)\" data-title=\"[^\"]*\" data-to=\"(\\d+)\">");
  std::vector<std::string> found;
  for (auto m = std::sregex_iterator(page.begin(), page.end(), button); m != std::sregex_iterator(); ++m)
    found.push_back((*m)[1].str() + " " + (*m)[3].str() + ".." + (*m)[4].str());
  // Иванов: Esc Esc, then A ' ' ' Space (key 7), F10 Esc, A ' ' ' Space (key
  // 14). Петров: the first task solved by key 7, Esc Esc, A A A ' ' ' Space
  // (key 16), F10 Esc, the same again (key 25).
  EXPECT_EQ(found, (std::vector<std::string>{"session-1-1 2..7", "session-1-2 9..14", "session-2-2 9..16",
                                             "session-2-3 18..25"}));
  EXPECT_NE(page.find("class=\"replay\" data-attempt=\"session-1-1\" data-session=\"0\" data-from=\"2\" data-to=\"8\""),
            std::string::npos);
}

// Pupils' steps have no levels: each is named as not judged, never guessed.
TEST_F(ReportFindings, PupilsStepsAreNotJudged) {
  std::ofstream(folder_.path() / "s.toml") << "title = \"Шаги\"\n\n[[task]]\nconditions = \"Задача 1.\\n\"\n"
                                              "mode = \"pupils\"\nroute = [[1, 1]]\n";
  // The last step would go to (1, -24), beyond the field's bottom edge (479
  // pixels, 20 a unit), and is refused.
  std::ofstream(folder_.path() / "keys.txt", std::ios::trunc)
      << "Esc Esc A / " + [] {
           std::string down;
           for (int i = 0; i < 23; ++i) down += "/ ";
           return down;
         }() + "Esc";
  ASSERT_EQ(InFolder("play --start '2026-03-05 09:07:02' --keys keys.txt s.toml Шагов.txt").code, 1);
  const kvtest::CommandRun report = InFolder("report s.toml Шагов.txt -o r.html --json r.json --no-replay");
  ASSERT_EQ(report.code, 0) << report.output;
  const std::string json = Text("r.json");
  EXPECT_NE(json.find("{\"levels\": null, \"from\": [0, 0], \"to\": [1, 0], \"target\": null, "
                      "\"findings\": [\"not-applicable\"]}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"levels\": null, \"from\": [1, 0], \"to\": [1, -1], \"target\": null, "
                      "\"findings\": [\"not-applicable\"]}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"levels\": null, \"from\": [1, -23], \"to\": [1, -24], \"target\": null, "
                      "\"findings\": [\"not-applicable\"]}]"),
            std::string::npos)
      << json;
  EXPECT_NE(kvtest::ReadText(folder_.path() / "Шагов.txt").find("1,-24"), std::string::npos) << "refused";
  const std::string page = Text("r.html");
  EXPECT_NE(page.find("steps are not judged: they have no levels."), std::string::npos) << page;
  EXPECT_EQ(page.find("class=\"findings\""), std::string::npos);
}
