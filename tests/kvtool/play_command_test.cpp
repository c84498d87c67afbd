// kvtool play as a pupil's run without a window: a bad script is refused
// before the run, and two runs with the same start time write the same
// protocol, opened and closed at the script's clock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lesson/lesson_writer.h"
#include "base/cp866.h"
#include "base/png.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

struct CommandRun {
  int code = -1;
  std::string output;  // standard output and standard error together
};

CommandRun Shell(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder with a resource file of plain pictures and a one-task lesson.
class PlayFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kv_play_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto picture = [this](const char* file, int width, int height) {
      base::IndexedImage image;
      image.width = width;
      image.height = height;
      image.pixels.assign(static_cast<size_t>(width) * height, 0);
      for (size_t i = 0; i < image.pixels.size(); i += 5) image.pixels[i] = static_cast<uint8_t>(i % 16);
      for (int c = 0; c < 16; ++c) image.palette.push_back({uint8_t(c * 16), uint8_t(c * 4), uint8_t(c * 8)});
      std::string error;
      ASSERT_TRUE(platform::files::WriteIndexedPng((dir_ / file).string(), image, &error)) << error;
    };
    picture("preview.png", 640, 480);
    picture("sprites.png", 256, 80);
    picture("sea.png", 544, 160);
    std::ofstream(dir_ / "manifest.txt") << "Preview preview.png 0 0\nSprites sprites.png 0 0\n"
                                            "Sea1 sea.png 0 0\nSea2 sea.png 0 0\nSea3 sea.png 0 0\n";
    const CommandRun built = Shell("cd '" + dir_.string() + "' && '" + kKvtool + "' pcd build KVERTI.PCD manifest.txt");
    ASSERT_EQ(built.code, 0) << built.output;

    lesson::TaskSource task;
    task.SetBasis(16, 0, 0, -16).SetSteps(1, 0, 0, 1).AddConditionLine("Задача"_cp);
    task.route.push_back({2, 0});
    ASSERT_TRUE(lesson::WriteLessonFile((dir_ / "LESSON.KVE").string(), {task}));
  }
  void TearDown() override { fs::remove_all(dir_); }

  CommandRun Play(const std::string& arguments) {
    return Shell("cd '" + dir_.string() + "' && '" + kKvtool + "' play " + arguments);
  }

  fs::path dir_;
};

}  // namespace

TEST_F(PlayFolder, BadScriptsAndOptionsAreRefusedBeforeTheRun) {
  struct Case {
    const char* arguments;
    const char* named;
  };
  const Case cases[] = {
      {"--keys-text 'A Alt+Foo S' LESSON P.TXT", "'Alt+Foo'"},
      {"--keys missing.keys LESSON P.TXT", "missing.keys"},
      {"--start '2026-02-30 10:00:00' LESSON P.TXT", "2026-02-30"},
      {"--keys-text A --keys x LESSON P.TXT", "--keys"},
      {"--frames 3 LESSON P.TXT", "--frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandRun run = Play(c.arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "P.TXT"));
  }
  const CommandRun help = Play("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("shot:PATH"), std::string::npos);
}

TEST_F(PlayFolder, RunsWithTheSameStartWriteTheSameProtocol) {
  const std::string script = "--start '2026-03-05 09:07:02' --keys-text 'A shot:first.png' LESSON ";
  const CommandRun first = Play(script + "P1.TXT");
  const CommandRun second = Play(script + "P2.TXT");
  EXPECT_EQ(first.code, 1) << first.output;
  EXPECT_EQ(second.code, 1) << second.output;
  EXPECT_NE(first.output.find("Ok."), std::string::npos) << first.output;

  const std::string protocol = ReadFile(dir_ / "P1.TXT");
  EXPECT_EQ(protocol, ReadFile(dir_ / "P2.TXT"));
  const std::string opening = "Сеанс работы начался 05.03.2026 в 09:07:02 с уроком LESSON"_cp.str() + "\r\n";
  EXPECT_EQ(protocol.substr(0, opening.size()), opening);
  const std::string closing =
      std::string(" - ") + "Закончили работу"_cp.str() + "\r\n" + std::string(33, '-') + "\r\n";
  ASSERT_GE(protocol.size(), closing.size());
  EXPECT_EQ(protocol.substr(protocol.size() - closing.size()), closing);

  base::IndexedImage shot;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng((dir_ / "first.png").string(), shot, &error)) << error;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.palette.size(), 16u);
}
