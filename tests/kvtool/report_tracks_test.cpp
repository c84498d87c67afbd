// kvtool report --tracks: the class's chart of one task takes the place of
// the page, and a command line that asks for it wrongly writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

TEST(ReportTracks, RefusesWhatItCannotDraw) {
  kvtest::ScratchFolder folder;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", folder.path() / "KVERTI.PCD");
  // One task only, so --task 2 in the cases below is the first number past the end of the lesson.
  std::ofstream(folder.path() / "l.toml") << "[[task]]\nconditions = \"Один шаг.\"\nroute = [[1, 0]]\n";
  const kvtest::CommandRun play = kvtest::RunCommand("cd '" + folder.path().string() + "' && '" + kKvtool +
                                                     "' play --keys-text 'Space Esc A Space' l.toml p.txt 2>&1");
  // The play must end with code 1 and leave p.txt behind; stopping here keeps a run that went
  // otherwise from showing up as failures of the report command.
  ASSERT_EQ(play.code, 1) << play.output;
  // A message is the beginning the output must have, not the whole of it. The last case names the
  // protocol itself as the chart and accepts whatever reason follows the command's prefix.
  struct Case {
    const char* arguments;
    const char* message;  // empty: the chart is drawn
  } cases[] = {
      {"--tracks t.png --task 1", ""},
      {"--tracks t.png", "kvtool report: --tracks FILE.png goes with --task N, a task number from 1"},
      {"--task 1 -o r.html", "kvtool report: --tracks FILE.png goes with --task N, a task number from 1"},
      {"--tracks t.png --task 0", "kvtool report: --tracks FILE.png goes with --task N, a task number from 1"},
      {"--tracks t.png --task 1x", "kvtool report: --tracks FILE.png goes with --task N, a task number from 1"},
      {"--tracks t.png --task 1 -o r.html",
       "kvtool report: --tracks writes the chart in place of the page and its tables"},
      {"--tracks t.png --task 2", "kvtool report: --task 2: the lesson has 1 tasks"},
      {"--tracks p.txt --task 1", "kvtool report: "},
  };
  for (const Case& c : cases) {
    // The first case draws t.png; left in place, it would fail the check in each later case that
    // no chart was written.
    fs::remove(folder.path() / "t.png");
    // The expected messages are the English ones, so the language is fixed here whatever the
    // caller's environment.
    const kvtest::CommandRun run = kvtest::RunCommand("cd '" + folder.path().string() + "' && LANGUAGE=en '" + kKvtool +
                                                      "' report l.toml p.txt " + c.arguments + " 2>&1");
    if (std::string(c.message).empty()) {
      EXPECT_EQ(run.code, 0) << c.arguments << ": " << run.output;
      EXPECT_TRUE(fs::exists(folder.path() / "t.png")) << c.arguments;
    } else {
      EXPECT_NE(run.code, 0) << c.arguments;
      // Searching backwards from position 0 can match only at the start, so 0 means that the
      // output begins with the message.
      EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << c.arguments << ": " << run.output;
      EXPECT_FALSE(fs::exists(folder.path() / "t.png")) << c.arguments;
      EXPECT_FALSE(fs::exists(folder.path() / "r.html")) << c.arguments;
    }
  }
  // The case with --tracks p.txt offered the protocol as the output file; it must not have been
  // emptied by the refusal.
  EXPECT_GT(fs::file_size(folder.path() / "p.txt"), 0u);
}

}  // namespace
