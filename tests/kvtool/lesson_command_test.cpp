// kvtool lesson as a teacher uses it: compile writes the lesson file or names
// the fault and leaves the target alone, decompile writes the text back,
// check warns (and fails with --strict), and play and preview take the text
// directly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fixtures.h"
#include "base/cp866.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"

namespace fs = std::filesystem;

namespace {

using kvtest::CommandRun;

// kvtool with these arguments; standard output and standard error together.
CommandRun Kvtool(const std::string& arguments) {
  // Only the program path is quoted here. The arguments reach the shell as written, so a value
  // with spaces needs its own quotes, as the --start and --keys-text values further down have.
  return kvtest::RunCommand("'" + std::string(KV_BINARY_DIR) + "/bin/kvtool' " + arguments + " 2>&1");
}

// Binary mode keeps the line ends as given. The temporary stream closes at the end of the
// statement, so the file is complete before the next command reads it.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const char kGood[] = "[[task]]\nconditions = \"Маршрут\"\nroute = [[2, 0], [2, 2]]\n";
// A leg of 9 units with gauges of 3: a warning, not a fault.
const char kUnsolvable[] = "[[task]]\nconditions = \"Далеко\"\nroute = [[9, 0]]\n";

}  // namespace

TEST(LessonCommand, CompileWritesTheFileAndDecompileGivesTheTextBack) {
  // Relative names in the test and in the commands it runs resolve inside this folder, so it has
  // to exist before the first Write.
  kvtest::ScratchFolder folder;
  Write("good.toml", kGood);
  const CommandRun compiled = Kvtool("lesson compile good.toml good.kve");
  EXPECT_EQ(compiled.code, 0) << compiled.output;
  EXPECT_EQ(compiled.output, "");
  const std::string bytes = kvtest::ReadText("good.kve");
  // An assertion, because every later step reads good.kve.
  ASSERT_GT(bytes.size(), 34u);
  EXPECT_EQ(bytes.substr(0, 2), "KV");

  const CommandRun to_stdout = Kvtool("lesson decompile good.kve");
  EXPECT_EQ(to_stdout.code, 0);
  EXPECT_NE(to_stdout.output.find("route = [[2, 0], [2, 2]]"), std::string::npos) << to_stdout.output;
  EXPECT_EQ(Kvtool("lesson decompile good.kve back.toml").code, 0);
  // The captured output holds both streams, so a stray message on standard error would also break
  // this equality.
  EXPECT_EQ(kvtest::ReadText("back.toml"), to_stdout.output);
  EXPECT_EQ(Kvtool("lesson compile back.toml back.kve").code, 0);
  EXPECT_EQ(kvtest::ReadText("back.kve"), bytes);
}

TEST(LessonCommand, AFaultNamesFileLineAndKeyAndLeavesTheTargetAsItWas) {
  kvtest::ScratchFolder folder;
  // The fuel key stands on the third line and 300 is above the limit of 255, which gives the
  // "bad.toml:3" and the range in the message expected below.
  Write("bad.toml", "[[task]]\nconditions = \"x\"\nfuel = 300\n");
  Write("old.kve", "the lesson of yesterday");
  const CommandRun run = Kvtool("lesson compile bad.toml old.kve");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.output, "kvtool lesson compile: bad.toml:3: task 1, key 'fuel': 300 is outside 0..255\n");
  EXPECT_EQ(kvtest::ReadText("old.kve"), "the lesson of yesterday");
  // Nothing half written beside it either.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bad.toml", "old.kve"}));

  const CommandRun missing = Kvtool("lesson compile none.toml out.kve");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("none.toml"), std::string::npos);
  EXPECT_FALSE(fs::exists("out.kve"));
  EXPECT_EQ(Kvtool("lesson decompile bad.toml").code, 1);  // not a lesson file
}

TEST(LessonCommand, WarningsArePrintedAndFailOnlyWithStrict) {
  kvtest::ScratchFolder folder;
  Write("far.toml", kUnsolvable);
  Write("good.toml", kGood);
  // Each base is one move from the start, and they are two moves apart.
  Write("bases.toml", std::string(kGood) + "[[task]]\nconditions = \"Базы\"\nfuel = 1\n"
                      "bases = [{ at = [2, 2] }, { at = [-3, -3] }]\n");
  // The rows run in order in one folder: "lesson check far.kve" reads the file that the compile
  // rows before it wrote, so it must stay after them. Code 1 stands for a failed check or an
  // unreadable file, code 2 for an unknown command.
  const struct {
    std::string arguments;
    int code;
    std::string output;
  } cases[] = {
      {"lesson check good.toml", 0, "good.toml: no warnings\n"},
      {"lesson check --strict good.toml", 0, "good.toml: no warnings\n"},
      {"lesson check far.toml", 0, "far.toml: task 1, leg 1 (0, 0) -> (9, 0): no allowed thrust pair sails (9, 0) in one move\n"},
      {"lesson check far.toml --strict", 1, "far.toml: task 1, leg 1 (0, 0) -> (9, 0): no allowed thrust pair sails (9, 0) in one move\n"},
      {"lesson compile far.toml far.kve", 0, ""},  // compile only parses and encodes
      {"lesson compile --check far.toml far.kve", 0,
       "kvtool lesson compile: far.toml: warning: task 1, leg 1 (0, 0) -> (9, 0): no allowed thrust pair sails (9, 0) in one move\n"},
      {"lesson check --strict bases.toml", 1,
       "bases.toml: task 2: the bases cannot all be reached with 1 unit of fuel: bases 1 and 2 are 2 moves apart\n"},
      {"lesson check far.kve", 0, "far.kve: task 1, leg 1 (0, 0) -> (9, 0): no allowed thrust pair sails (9, 0) in one move\n"},
      {"lesson check nothing.kve", 1, "kvtool lesson: nothing.kve: no such file\n"},
      {"lesson frobnicate x", 2, "kvtool lesson: unknown lesson command 'frobnicate' (see kvtool lesson --help)\n"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Kvtool(c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.output;
    EXPECT_EQ(run.output, c.output) << c.arguments;
  }
  // With --strict a warning keeps compile from writing.
  EXPECT_EQ(Kvtool("lesson compile --strict far.toml strict.kve").code, 1);
  // The exit code alone would not show whether a file had been written before the failure.
  EXPECT_FALSE(fs::exists("strict.kve"));
}

// A lesson file as a lesson editor writes it holds a fuel-out task in every
// record, in a task without fuel too: neither the file nor its decompiled
// text is refused by --strict for it; a teacher's own key without fuel is.
TEST(LessonCommand, TheFuelOutTaskOfATaskWithoutFuelPassesStrictInTheFileAndItsText) {
  kvtest::ScratchFolder folder;
  lesson::TaskSource task;
  task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3);
  task.SetByte(lesson::offset::kFuelOutTask, 1).AddConditionLine("Route").route.push_back({2, 0});
  const std::vector<uint8_t> bytes = lesson::EncodeLesson({task, task});
  std::ofstream("sound.kve", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(Kvtool("lesson decompile sound.kve sound.toml").code, 0);
  Write("written.toml", std::string(kGood) + "fuel_out_task = 1\n");
  const struct {
    std::string arguments;
    int code;
    std::string output;
  } cases[] = {
      {"lesson check --strict sound.kve", 0, "sound.kve: no warnings\n"},
      {"lesson check --strict sound.toml", 0, "sound.toml: no warnings\n"},
      {"lesson compile --strict sound.toml back.kve", 0, ""},
      {"lesson check --strict written.toml", 1, "written.toml: task 1: 'fuel_out_task' has no effect without 'fuel'\n"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Kvtool(c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.output;
    EXPECT_EQ(run.output, c.output) << c.arguments;
  }
  EXPECT_EQ(kvtest::ReadText("back.kve"), std::string(bytes.begin(), bytes.end()));
}

TEST(LessonCommand, PlayAndPreviewTakeALessonText) {
  kvtest::ScratchFolder folder;
  // The scratch folder starts empty, and play needs the resource file to run.
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
  Write("good.toml", kGood);
  Write("bad.toml", "[[task]]\nconditions = \"x\"\naid = \"ruler\"\n");
  const CommandRun played = Kvtool("play --start '2026-01-02 10:00:00' --keys-text 'Space Esc A A Space Esc' good.toml p.txt");
  // Code 1 comes with plain "Ok." here, so the code does not tell this run from the refused one
  // below; the output and the protocol file do.
  EXPECT_EQ(played.code, 1);
  EXPECT_EQ(played.output, "Ok.\n");
  // The protocol is stored in CP866 and is converted so that it can be searched for the UTF-8
  // literals of this source.
  const std::string protocol = base::ToUtf8(kvtest::ReadText("p.txt"));
  EXPECT_NE(protocol.find("с уроком good.toml"), std::string::npos) << protocol;
  EXPECT_NE(protocol.find("Закончил участок маршрута номер 1"), std::string::npos) << protocol;

  const CommandRun refused = Kvtool("play bad.toml q.txt");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.output.find("bad.toml:3: task 1, key 'aid'"), std::string::npos) << refused.output;
  // The lesson text is rejected before the protocol file is created.
  EXPECT_FALSE(fs::exists("q.txt"));

  // Tasks count from 1, as in the messages above, so this is the only task of good.toml.
  const CommandRun preview = Kvtool("preview good.toml --task 1 shot.png");
  EXPECT_EQ(preview.code, 0) << preview.output;
  EXPECT_TRUE(fs::exists("shot.png"));
}
