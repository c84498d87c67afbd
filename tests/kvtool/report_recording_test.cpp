// kvtool report reads the recording beside each protocol: an attempt lists
// what its protocol never shows (the launches refused for a wrong prediction
// with the pencil's point and the ship's landing, the gauges, the help, the
// restart); a recording of another lesson is named and leaves the rest of
// the report as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

kvtest::CommandRun Shell(const std::string& command) { return kvtest::RunCommand(command + " 2>&1"); }

// The prediction lesson's first task: the pencil starts at (0, 1), the left
// engine moves the ship (1, 0) a level, the right one (0, 1). Attempt 1: a
// launch at (1, 0) with the pencil still at its start, refused; the help;
// the pencil put right and the launch taken; F10. Attempt 2: both engines,
// the pencil at its start again, refused.
constexpr const char* kKeys = "Esc Esc  A Space Esc  F1 Esc  S . Space Esc  F10 Esc  A ' Space Esc";

// The texts of the page's recorded parts, tags taken out, in their order.
std::vector<std::string> RecordedParts(const std::string& page) {
  std::vector<std::string> parts;
  const std::regex part("<details class=\"recorded\"[^>]*>([\\s\\S]*?)</details>"), tag("<[^>]*>");
  for (auto p = std::sregex_iterator(page.begin(), page.end(), part); p != std::sregex_iterator(); ++p)
    parts.push_back(std::regex_replace((*p)[1].str(), tag, " "));
  return parts;
}

class ReportOfRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", folder_.path() / "KVERTI.PCD");
    fs::create_directories(folder_.path() / "lessons");
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "lessons" / "aids.kve", folder_.path() / "lessons" / "aids.kve");
  }
  // In the language given (the tests' own, English, unless told).
  kvtest::CommandRun InFolder(const std::string& command, const std::string& language = "") {
    return Shell("cd '" + folder_.path().string() + "' && " + (language.empty() ? "" : "LANGUAGE=" + language + " ") +
                 "'" + kKvtool + "' " + command);
  }
  kvtest::CommandRun Play() {
    std::ofstream(folder_.path() / "keys.txt", std::ios::trunc) << kKeys;
    return InFolder("play --start '2026-03-05 09:07:02' --keys keys.txt lessons/aids.kve Петров.txt");
  }
  std::string Text(const std::string& name) { return kvtest::ReadText(folder_.path() / name); }
  kvtest::ScratchFolder folder_;
};

}  // namespace

TEST_F(ReportOfRecording, RefusedPredictionsGaugesHelpAndRestartsOfEachAttempt) {
  ASSERT_EQ(Play().code, 1);
  ASSERT_TRUE(fs::exists(folder_.path() / "Петров.keys"));
  // A pupil without a recording is reported from the protocol alone.
  fs::copy_file(folder_.path() / "Петров.txt", folder_.path() / "Сидоров.txt");
  const kvtest::CommandRun report = InFolder("report lessons/aids.kve Петров.txt Сидоров.txt -o r.html", "ru");
  ASSERT_EQ(report.code, 0) << report.output;
  EXPECT_EQ(report.output, "");
  const std::string page = Text("r.html");

  const std::vector<std::string> parts = RecordedParts(page);
  ASSERT_EQ(parts.size(), 2u) << "two attempts of Петров, none of Сидоров";
  const std::string& first = parts[0];
  EXPECT_NE(first.find("2 запуска, отказано из них: 1"), std::string::npos) << first;
  EXPECT_NE(first.find("помощь открыта 1 раз"), std::string::npos) << first;
  EXPECT_NE(first.find("задача начата заново (F10)"), std::string::npos) << first;
  EXPECT_NE(first.find("двигатели 1 и 0: отказ, прогноз неверен: указана точка (0; 1), корабль пошёл бы в (1; 0)"),
            std::string::npos)
      << first;
  // The second launch went where the pencil stood: no refusal.
  EXPECT_EQ(first.find("отказ", first.find("отказ, прогноз") + 1), std::string::npos) << first;
  const std::string& second = parts[1];
  EXPECT_NE(second.find("1 запуск, отказано из них: 1"), std::string::npos) << second;
  EXPECT_NE(second.find("двигатели 1 и 1: отказ, прогноз неверен: указана точка (0; 1), корабль пошёл бы в (1; 1)"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("F10"), std::string::npos) << second;
  EXPECT_EQ(page.find("Запись:"), std::string::npos) << "every run replayed as recorded";
}

TEST_F(ReportOfRecording, ARecordingOfAnotherLessonIsNamedAndTheProtocolStillReported) {
  ASSERT_EQ(Play().code, 1);
  // The recording's digest made another lesson's.
  std::string keys = Text("Петров.keys");
  const std::size_t digest = keys.find("fnv1a64:") + 8;
  keys[digest] = keys[digest] == '0' ? '1' : '0';
  std::ofstream(folder_.path() / "Петров.keys", std::ios::binary | std::ios::trunc) << keys;

  // The page is in Russian, as a teacher with the Russian catalog sees it.
  const kvtest::CommandRun report = InFolder("report lessons/aids.kve Петров.txt -o r.html", "ru");
  ASSERT_EQ(report.code, 0) << report.output;
  const std::string page = Text("r.html");
  EXPECT_TRUE(RecordedParts(page).empty());
  EXPECT_NE(page.find("Запись: запись сделана с другим уроком (fnv1a64:" + keys.substr(digest, 16)),
            std::string::npos);
  EXPECT_NE(page.find("Задача 1, попытка 2"), std::string::npos) << "the protocol's attempts are still read";
}

// The replay in the page needs the browser build: without it the page says
// where it looked and holds no program; --no-replay leaves it out unasked.
// (The replay itself runs in the browser tests.)
TEST_F(ReportOfRecording, WithoutTheBrowserBuildThePageSaysWhyAttemptsAreNotReplayed) {
  ASSERT_EQ(Play().code, 1);
  fs::create_directories(folder_.path() / "empty");
  const kvtest::CommandRun report = InFolder("report lessons/aids.kve Петров.txt -o r.html --web empty", "ru");
  ASSERT_EQ(report.code, 0) << report.output;
  std::string page = Text("r.html");
  EXPECT_NE(page.find("Повтора попыток в странице нет: не найдена программа для браузера (empty/kverti.js)"),
            std::string::npos);
  EXPECT_EQ(page.find("class=\"replay\""), std::string::npos);
  EXPECT_EQ(page.find("kv-wasm"), std::string::npos);
  EXPECT_EQ(RecordedParts(page).size(), 2u) << "the recording is read all the same";

  const kvtest::CommandRun plain = InFolder("report lessons/aids.kve Петров.txt -o r.html --web empty --no-replay", "ru");
  ASSERT_EQ(plain.code, 0) << plain.output;
  page = Text("r.html");
  EXPECT_EQ(page.find("Повтора попыток"), std::string::npos);
  EXPECT_EQ(page.find("kv-wasm"), std::string::npos);
}

// A damaged recording is told in the teacher's language through and
// through: in the report's page and by kvtool replay.
TEST_F(ReportOfRecording, ADamagedRecordingIsToldInOneLanguage) {
  ASSERT_EQ(Play().code, 1);
  std::ofstream(folder_.path() / "Петров.keys", std::ios::binary | std::ios::app) << "@+99.00 Spa";
  ASSERT_EQ(InFolder("report lessons/aids.kve Петров.txt -o r.html", "ru").code, 0);
  const std::string page = Text("r.html");
  EXPECT_NE(page.find("запись повреждена (строка "), std::string::npos) << page;
  EXPECT_NE(page.find("оборвана (запись кончается посреди неё)"), std::string::npos);
  EXPECT_EQ(page.find("is cut off"), std::string::npos);
  const kvtest::CommandRun replay = InFolder("replay Петров.keys", "ru");
  EXPECT_EQ(replay.code, 1);
  EXPECT_NE(replay.output.find("оборвана (запись кончается посреди неё): сеанс 1"), std::string::npos)
      << replay.output;
  EXPECT_EQ(replay.output.find("is cut off"), std::string::npos) << replay.output;
}
