// kvtool play records beside its protocol, and kvtool replay plays a session
// of the recording again: the same protocol byte for byte, shots equal to the
// screens of the run at the same keys; a recording of another lesson is
// refused and a cut one replays up to its cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

kvtest::CommandRun Shell(const std::string& command) { return kvtest::RunCommand(command + " 2>&1"); }

// Keys of the demo lesson's first tasks: moves, a refused prediction, help,
// a restart, the teacher's menu; `shot:PN.png` before key N.
constexpr const char* kFirstSession =
    "Esc shot:p2.png A A Space Esc ' S S shot:p9.png Space Esc F1 shot:p12.png Esc X X Space Esc F10 Esc "
    "shot:p19.png ; ; KP+ Space Esc Del Ins Home PgDn PgUp";
constexpr const char* kSecondSession = "Esc A Space Esc Alt+Q Esc";

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", folder_.path() / "KVERTI.PCD");
    fs::create_directories(folder_.path() / "lessons");
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "lessons" / "demo.kve", folder_.path() / "lessons" / "demo.kve");
  }
  kvtest::CommandRun Play(const std::string& keys, const std::string& start) {
    std::ofstream(folder_.path() / "keys.txt", std::ios::trunc) << keys;
    return Shell("cd '" + folder_.path().string() + "' && '" + kKvtool + "' play --start '" + start +
                 "' --keys keys.txt lessons/demo.kve " + protocol_);
  }
  kvtest::CommandRun Run(const std::string& arguments) {
    return Shell("cd '" + folder_.path().string() + "' && '" + kKvtool + "' replay " + arguments);
  }
  std::string Text(const std::string& name) { return kvtest::ReadText(folder_.path() / name); }
  kvtest::ScratchFolder folder_;
  std::string protocol_ = "out/p.txt";
};

}  // namespace

TEST_F(Replay, ASessionReplaysToTheSameProtocolAndScreens) {
  fs::create_directories(folder_.path() / "out");
  ASSERT_EQ(Play(kFirstSession, "2026-03-05 09:07:02").code, 1);
  const std::string first = Text("out/p.txt");
  ASSERT_EQ(Play(kSecondSession, "2026-03-05 10:00:59").code, 1);
  const std::string both = Text("out/p.txt");
  ASSERT_GT(both.size(), first.size());

  // The recording is a key script: play replays its first session.
  const kvtest::CommandRun again = Shell("cd '" + folder_.path().string() + "' && '" + kKvtool +
                                         "' play --keys out/p.keys lessons/demo.kve p-play.txt");
  EXPECT_EQ(again.code, 1) << again.output;
  EXPECT_EQ(Text("p-play.txt"), first);

  // The lesson, not beside the recording, is found from here, as it was
  // named; each session replays to its own protocol.
  kvtest::CommandRun replayed = Run("out/p.keys --session 1 --protocol r1.txt --shots shots --every-key");
  EXPECT_EQ(replayed.code, 0) << replayed.output;
  EXPECT_EQ(Text("r1.txt"), first);
  for (const char* n : {"2", "9", "12", "19"}) {
    const std::string number = std::string(4 - std::string(n).size(), '0') + n;
    EXPECT_EQ(Text("shots/key-" + number + ".png"), Text(std::string("p") + n + ".png")) << "key " << n;
  }
  replayed = Run("out/p.keys --protocol r2.txt");
  EXPECT_EQ(replayed.code, 0) << replayed.output;
  EXPECT_EQ(Text("r2.txt"), both.substr(first.size()));

  // At its events only: the first screen, after each protocol line, the end.
  replayed = Run("out/p.keys --session 1 --shots moves");
  EXPECT_EQ(replayed.code, 0) << replayed.output;
  EXPECT_EQ(Text("moves/key-0002.png"), Text("p2.png"));  // after the task's first line
  EXPECT_TRUE(fs::exists(folder_.path() / "moves" / "key-0001.png"));
  EXPECT_FALSE(fs::exists(folder_.path() / "moves" / "key-0003.png"));  // a gauge's step writes no line

  // Up to a time: the keys after it are left out.
  replayed = Run("out/p.keys --session 1 --until 0.5 --protocol r3.txt");
  EXPECT_EQ(replayed.code, 0) << replayed.output;
  EXPECT_LT(Text("r3.txt").size(), first.size());
}

// A first key that the session found by a key test (it cut the opening
// short, during the first fade or on the maker's line) has its shot too, of
// the screen the run showed at that key, with or without --every-key and
// --protocol.
TEST_F(Replay, AFirstKeyFoundByAKeyTestHasTheShotOfItsScreen) {
  protocol_ = "p.txt";
  for (const char* test : {"test:1", "test:2"}) {
    SCOPED_TRACE(test);
    fs::remove(folder_.path() / "p.txt");
    fs::remove(folder_.path() / "p.keys");
    const std::string keys = std::string("shot:p1.png ") + test + " Enter shot:p2.png Esc A Space Esc";
    ASSERT_EQ(Play(keys, "2026-03-05 09:07:02").code, 1);
    ASSERT_NE(Text("p.keys").find(std::string(test) + " Enter"), std::string::npos) << Text("p.keys");
    for (const std::string options : {"--shots events", "--shots every --every-key",
                                      "--shots both --every-key --protocol r.txt"}) {
      const std::string folder = options.substr(8, options.find(' ', 8) - 8);
      fs::remove_all(folder_.path() / folder);
      fs::remove(folder_.path() / "r.txt");
      const kvtest::CommandRun replayed = Run("p.keys " + options);
      EXPECT_EQ(replayed.code, 0) << options << "\n" << replayed.output;
      ASSERT_TRUE(fs::exists(folder_.path() / folder / "key-0001.png")) << options;
      EXPECT_EQ(Text(folder + "/key-0001.png"), Text("p1.png")) << options;
      EXPECT_EQ(Text(folder + "/key-0002.png"), Text("p2.png")) << options;
    }
  }
}

TEST_F(Replay, ARecordingOfAnotherLessonIsRefusedAndACutOneReplaysUpToItsCut) {
  protocol_ = "p.txt";
  ASSERT_EQ(Play(kFirstSession, "2026-03-05 09:07:02").code, 1);
  const std::string keys = Text("p.keys");
  const std::string protocol = Text("p.txt");

  // Another lesson under the recorded name.
  const fs::path lesson = folder_.path() / "lessons" / "demo.kve";
  std::string bytes = kvtest::ReadText(lesson);
  bytes[bytes.size() - 1] ^= 1;
  std::ofstream(lesson, std::ios::binary | std::ios::trunc) << bytes;
  kvtest::CommandRun replayed = Run("p.keys --protocol r.txt");
  EXPECT_EQ(replayed.code, 1);
  EXPECT_NE(replayed.output.find("recorded with the lesson 'lessons/demo.kve' of digest fnv1a64:"), std::string::npos)
      << replayed.output;
  EXPECT_NE(replayed.output.find("but 'lessons/demo.kve' is fnv1a64:"), std::string::npos) << replayed.output;
  EXPECT_FALSE(fs::exists(folder_.path() / "r.txt"));
  // --lesson names the right one.
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "lessons" / "demo.kve", folder_.path() / "good.kve");
  replayed = Run("p.keys --lesson good.kve --protocol r.txt");
  EXPECT_EQ(replayed.code, 0) << replayed.output;
  EXPECT_EQ(Text("r.txt"), protocol);

  // Cut in the middle of a key's line, well into the session.
  const std::size_t cut = keys.find(" Space\n", keys.size() / 2) + 3;
  std::ofstream(folder_.path() / "cut.keys", std::ios::binary) << keys.substr(0, cut);
  const std::size_t line = static_cast<std::size_t>(std::count(keys.begin(), keys.begin() + cut, '\n')) + 1;
  replayed = Run("cut.keys --lesson good.kve --protocol cut.txt");
  EXPECT_EQ(replayed.code, 1);
  EXPECT_NE(replayed.output.find("line " + std::to_string(line) + " is cut off"), std::string::npos) << replayed.output;
  EXPECT_NE(replayed.output.find("session 1 is replayed up to there"), std::string::npos) << replayed.output;
  // What came before the cut is the session's protocol as it was then.
  const std::string partial = Text("cut.txt");
  const std::size_t last_line = partial.rfind("\r\n", partial.size() - 3);
  const std::size_t before_end = partial.rfind("\r\n", last_line - 1);
  ASSERT_NE(before_end, std::string::npos);
  EXPECT_EQ(protocol.substr(0, before_end), partial.substr(0, before_end));
}
