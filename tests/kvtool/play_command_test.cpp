// kvtool play as a pupil's run without a window: a bad script is refused
// before the run, and two runs with the same start time write the same
// protocol, opened and closed at the script's clock; ended from outside, a run
// leaves through its single exit however many end signals come, and when.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../end_signals.h"
#include "../fixtures.h"
#include "lesson/lesson_writer.h"
#include "base/colours.h"
#include "base/cp866.h"
#include "base/png.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

using kvtest::CommandRun;

// Standard output and standard error together.
CommandRun Shell(const std::string& command) { return kvtest::RunCommand(command + " 2>&1"); }

// Kept without quotes, so each command adds its own single quotes. The commands change folder
// before they run it, so this path must not be relative.
const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

// A folder with a resource file of plain pictures and a one-task lesson.
class PlayFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once out of each other's folders. Tests
    // within one process reuse the name, so each depends on the previous TearDown having emptied
    // it.
    dir_ = fs::temp_directory_path() / ("kv_play_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The lambda must return void, because the ASSERT inside it leaves by a plain return.
    auto picture = [this](const char* file, int width, int height) {
      base::IndexedImage image;
      image.width = width;
      image.height = height;
      image.pixels.assign(static_cast<size_t>(width) * height, 0);
      // Every fifth pixel gets its index modulo 16: 0, 5, 10, 15, 4 and so on. As 5 and 16 share
      // no factor, all sixteen colours turn up among them.
      for (size_t i = 0; i < image.pixels.size(); i += 5) image.pixels[i] = static_cast<uint8_t>(i % 16);
      // The largest component is 15 * 16 = 240, so the narrowing to a byte loses nothing.
      for (int c = 0; c < 16; ++c) image.palette.push_back({uint8_t(c * 16), uint8_t(c * 4), uint8_t(c * 8)});
      std::string error;
      ASSERT_TRUE(platform::files::WriteIndexedPng((dir_ / file).string(), image, &error)) << error;
    };
    picture("preview.png", 640, 480);
    picture("sprites.png", 256, 80);
    picture("sea.png", 544, 160);
    // The stream is a temporary, closed at the end of this statement, so the manifest is complete
    // on disk before kvtool reads it below. The three Sea entries share one picture.
    std::ofstream(dir_ / "manifest.txt") << "Preview preview.png 0 0\nSprites sprites.png 0 0\n"
                                            "Sea1 sea.png 0 0\nSea2 sea.png 0 0\nSea3 sea.png 0 0\n";
    const CommandRun built = Shell("cd '" + dir_.string() + "' && '" + kKvtool + "' pcd build KVERTI.PCD manifest.txt");
    ASSERT_EQ(built.code, 0) << built.output;

    lesson::TaskSource task;
    // A world unit is 16 pixels on both axes; the last number is negative because screen rows grow
    // downwards while world y grows upwards.
    task.SetBasis(16, 0, 0, -16).SetSteps(1, 0, 0, 1).AddConditionLine("Задача"_cp);
    task.route.push_back({2, 0});
    ASSERT_TRUE(lesson::WriteLessonFile((dir_ / "LESSON.KVE").string(), {task}));
  }
  // GoogleTest calls this even when an ASSERT in SetUp failed, so a half-built folder is removed
  // too.
  void TearDown() override { fs::remove_all(dir_); }

  // Only the child shell changes folder, so names in the arguments are relative to dir_ while the
  // test itself must look under dir_. The arguments reach the shell as they are and need their own
  // quotes. The tests expect exit code 2 for a refused script or option, 1 for a script played to
  // its end, and 101 for the failed write.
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
  // Each case pairs the arguments with a text the message must contain. The date 2026-02-30 has
  // the right form but is no day of the calendar, so checking its shape alone would let it
  // through.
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
    // Opening the protocol would create it, so its absence shows that the refusal came first.
    EXPECT_FALSE(fs::exists(dir_ / "P.TXT"));
  }
  const CommandRun help = Play("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("shot:PATH"), std::string::npos);
}

TEST_F(PlayFolder, RunsWithTheSameStartWriteTheSameProtocol) {
  // The trailing space lets the protocol's name be appended. Both runs shoot to first.png, so the
  // picture read at the end is the second run's.
  const std::string script = "--start '2026-03-05 09:07:02' --keys-text 'A shot:first.png' LESSON ";
  const CommandRun first = Play(script + "P1.TXT");
  const CommandRun second = Play(script + "P2.TXT");
  EXPECT_EQ(first.code, 1) << first.output;
  EXPECT_EQ(second.code, 1) << second.output;
  EXPECT_NE(first.output.find("Ok."), std::string::npos) << first.output;

  const std::string protocol = kvtest::ReadText(dir_ / "P1.TXT");
  EXPECT_EQ(protocol, kvtest::ReadText(dir_ / "P2.TXT"));
  const std::string opening = "Сеанс работы начался 05.03.2026 в 09:07:02 с уроком LESSON"_cp.str() + "\r\n";
  // The expected text is in CP866 like the protocol, so its size counts the protocol's own bytes,
  // one per letter.
  EXPECT_EQ(protocol.substr(0, opening.size()), opening);
  const std::string closing =
      std::string(" - ") + "Закончили работу"_cp.str() + "\r\n" + std::string(33, '-') + "\r\n";
  // Without this guard a shorter protocol would make the unsigned subtraction below wrap, and
  // substr would throw.
  ASSERT_GE(protocol.size(), closing.size());
  EXPECT_EQ(protocol.substr(protocol.size() - closing.size()), closing);

  base::IndexedImage shot;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng((dir_ / "first.png").string(), shot, &error)) << error;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.palette.size(), 16u);
}

// kvtool preview: the task's starting screen with the hint line under the
// view, and with --conditions the box over it and nothing else changed.
TEST_F(PlayFolder, PreviewShowsTheStartingScreenAndOnRequestTheConditions) {
  auto preview = [this](const std::string& arguments) {
    return Shell("cd '" + dir_.string() + "' && '" + kKvtool + "' preview " + arguments);
  };
  const CommandRun plain = preview("LESSON --task 1 plain.png");
  ASSERT_EQ(plain.code, 0) << plain.output;
  const CommandRun boxed = preview("LESSON --task 1 boxed.png --conditions");
  ASSERT_EQ(boxed.code, 0) << boxed.output;
  const CommandRun beyond = preview("LESSON --task 2 beyond.png");
  EXPECT_NE(beyond.code, 0);
  EXPECT_NE(beyond.output.find("there is no task 2"), std::string::npos) << beyond.output;
  EXPECT_FALSE(fs::exists(dir_ / "beyond.png"));

  base::IndexedImage a, b;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng((dir_ / "plain.png").string(), a, &error)) << error;
  ASSERT_TRUE(platform::files::ReadIndexedPng((dir_ / "boxed.png").string(), b, &error)) << error;
  // "Задача": a box of 16 * 7 by 16 * 2 pixels, centred, from row 10.
  const int left = (640 - 112) / 2, top = 10;
  // With left = (640 - 112) / 2 = 264, the box covers columns 264 to 375 and rows 10 to 41.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool in_box = x >= left && x < left + 112 && y >= top && y < top + 32;
      const std::size_t at = static_cast<std::size_t>(y) * 640 + x;
      if (in_box) {
        // ASSERT rather than EXPECT, so a wrong picture stops at its first bad pixel instead of
        // reporting thousands.
        ASSERT_TRUE(b.pixels[at] == 0 || b.pixels[at] == 1 || b.pixels[at] == 8 || b.pixels[at] == 15) << x << "," << y;
      } else {
        ASSERT_EQ(a.pixels[at], b.pixels[at]) << x << "," << y;
      }
    }
  // The hint line: the key names in colour 4 and the words in 15, in rows 402..417 from x 200.
  int keys = 0, words = 0;
  for (int y = 402; y < 418; ++y)
    for (int x = 200; x < 640; ++x) {
      // Each comparison adds 0 or 1. The area is 16 rows of 440 columns, 7040 pixels, and the
      // limits below are only lower bounds, so the exact letter shapes stay free.
      keys += a.pixels[static_cast<std::size_t>(y) * 640 + x] == 4;
      words += a.pixels[static_cast<std::size_t>(y) * 640 + x] == 15;
    }
  EXPECT_GT(keys, 20);
  EXPECT_GT(words, 100);
}

TEST_F(PlayFolder, ScriptsThatAreNoFilesAndLessonsNamedLikeOptions) {
  // On Linux a folder can be opened for reading and fails only at the read, so a script reader
  // that checks just the opening would take it for an empty script.
  fs::create_directory(dir_ / "keys.d");
  const CommandRun folder = Play("--keys keys.d LESSON P.TXT");
  EXPECT_EQ(folder.code, 2) << folder.output;
  EXPECT_NE(folder.output.find("keys.d"), std::string::npos) << folder.output;
  EXPECT_FALSE(fs::exists(dir_ / "P.TXT"));

  fs::copy_file(dir_ / "LESSON.KVE", dir_ / "-dash.kve");
  // A leading dash makes the lesson's name an option; in the next run the bare -- ends the
  // options, so the same name is taken as a lesson.
  const CommandRun refused = Play("-dash P.TXT");
  EXPECT_EQ(refused.code, 2) << refused.output;
  const CommandRun dashed = Play("--start '2026-03-05 09:07:02' -- -dash P.TXT");
  EXPECT_EQ(dashed.code, 1) << dashed.output;
  EXPECT_NE(dashed.output.find("Ok."), std::string::npos) << dashed.output;
  const std::string opening = "Сеанс работы начался 05.03.2026 в 09:07:02 с уроком -dash"_cp.str() + "\r\n";
  // Protocols are appended to, so the opening stands at the very start only because the two
  // refused runs left no P.TXT.
  EXPECT_EQ(kvtest::ReadText(dir_ / "P.TXT").substr(0, opening.size()), opening);
}

TEST_F(PlayFolder, MessagesQuoteABadWordShortAndPrintable) {
  const std::string long_word(200, 'W');
  struct Case {
    std::string script;
    std::string quoted;
  };
  // A word of 200 letters is cut to 60 and dots. The escape and bell bytes each become a question
  // mark while the printable [2J stays. Cyrillic letters must come through whole, though their
  // UTF-8 bytes lie outside ASCII.
  const Case cases[] = {
      {long_word, "'" + std::string(60, 'W') + "...'"},
      {"Bad\x1b[2J\x07", "'Bad?[2J?'"},
      {"Плохое", "'Плохое'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    std::ofstream(dir_ / "bad.keys", std::ios::binary) << c.script;
    const CommandRun run = Play("--keys bad.keys LESSON P.TXT");
    EXPECT_EQ(run.code, 2);
    // The space after the closing quote pins the end of the quoted word, so nothing can follow it
    // inside the quotes.
    EXPECT_NE(run.output.find("unknown key " + c.quoted + " "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(long_word), std::string::npos);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  }
}

// The run is ended by a signal, and a second one comes at some moment of its
// close, up to the end of kvtool: the run ends with the closing lines and
// "Ok." (exit code 1) every time, never by the signal.
TEST_F(PlayFolder, ASecondSignalAtAnyMomentOfTheCloseLeavesTheSingleExitItsEnd) {
  // The conditions and back, for as long as the test lets the run go on.
  std::string keys = "Space Esc";
  for (int i = 0; i < 3000; ++i) keys += " F1 Esc";
  std::ofstream(dir_ / "long.keys") << keys;
  const fs::path protocol = dir_ / "P.TXT";
  const std::string closing = " - Закончили работу\r\n"_cp.str() + std::string(33, '-') + "\r\n";
  kvtest::EndTwiceAtRandomMomentsOfTheClose(
      200,
      [&] {
        fs::remove(protocol);
        fs::remove(dir_ / "P.keys");
        const pid_t pid = fork();
        if (pid == 0) {
          const int out = open((dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
          kvtest::DefaultEndSignals();
          execl(kKvtool.c_str(), kKvtool.c_str(), "play", "--keys", "long.keys", "LESSON", "P.TXT",
                static_cast<char*>(nullptr));
          _exit(127);
        }
        return pid;
      },
      [&] { return kvtest::ReadText(protocol).find("Сеанс работы начался "_cp.str()) != std::string::npos; },
      [&](pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(kvtest::ReadText(dir_ / "out.txt"), "Ok.\n");
        const std::string text = kvtest::ReadText(protocol);
        ASSERT_GE(text.size(), closing.size());
        EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
        EXPECT_EQ(text.find("Закончили работу"_cp.str()), text.size() - closing.size() + 3);
      });
}

TEST_F(PlayFolder, AProtocolPastTheFileSizeLimitEndsWithTheWriteError) {
  // The limit (in blocks of 512 bytes) is below the protocol's size, so the
  // run's first line cannot be written: the write fails instead of the
  // signal that a larger file would otherwise bring killing the run.
  std::ofstream(dir_ / "P.TXT", std::ios::binary) << std::string(2048, 'x') << "\r\n";
  // The limit is 2 * 512 = 1024 bytes against the 2050 already in P.TXT. It is set in the child
  // shell, so the test process keeps its own, and exec makes the exit status kvtool's.
  const CommandRun run = Shell("cd '" + dir_.string() + "' && ulimit -f 2 && exec '" + kKvtool + "' play LESSON P.TXT");
  EXPECT_EQ(run.code, 101) << run.output;
  EXPECT_NE(run.output.find("Runtime error 101"), std::string::npos) << run.output;
}

TEST_F(PlayFolder, PcdBuildWritesOnlyAPlainFileAndPcdListWantsPictures) {
  auto pcd = [this](const std::string& arguments) {
    return Shell("cd '" + dir_.string() + "' && '" + kKvtool + "' pcd " + arguments);
  };
  // A link planted at the target, or where a fixed temporary name would be,
  // is not written through.
  std::ofstream(dir_ / "victim") << "keep";
  // The link's target is relative and resolves beside the link, so both links lead to the victim
  // file in dir_.
  fs::create_symlink("victim", dir_ / "LINK.PCD");
  fs::create_symlink("victim", dir_ / "OUT.PCD.part");
  struct Case {
    const char* target;
    bool written;
  };
  // Only the last target is an ordinary new name, and it must succeed although OUT.PCD.part is
  // already taken by a link.
  const Case cases[] = {{"LINK.PCD", false}, {"/dev/null", false}, {"keys.d", false}, {"OUT.PCD", true}};
  fs::create_directory(dir_ / "keys.d");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const CommandRun run = pcd(std::string("build ") + c.target + " manifest.txt");
    EXPECT_EQ(run.code, c.written ? 0 : 1) << run.output;
    if (!c.written) {
      EXPECT_NE(run.output.find(c.target), std::string::npos) << run.output;
    }
  }
  // One check covers both links: a write through either would have changed these bytes.
  EXPECT_EQ(kvtest::ReadText(dir_ / "victim"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.PCD"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // SetUp built KVERTI.PCD from the same manifest, so equal bytes show that the result depends
  // neither on the target's name nor on the planted link.
  EXPECT_EQ(kvtest::ReadText(dir_ / "OUT.PCD"), kvtest::ReadText(dir_ / "KVERTI.PCD"));

  // One picture more than a directory holds.
  {
    std::ofstream many(dir_ / "many.txt");
    // The bound is inclusive, so P0 to P1024 make 1025 entries, the number the message must give.
    // The enclosing braces close the stream before kvtool reads the list.
    for (int i = 0; i <= 1024; ++i) many << "P" << i << " sea.png 0 0\n";
  }
  const CommandRun many = pcd("build MANY.PCD many.txt");
  EXPECT_EQ(many.code, 1) << many.output;
  EXPECT_NE(many.output.find("1025"), std::string::npos) << many.output;
  EXPECT_FALSE(fs::exists(dir_ / "MANY.PCD"));

  // A header and nothing after it: no pictures, so no resource file.
  std::ofstream(dir_ / "EMPTY.PCD", std::ios::binary) << std::string(80, '\0');
  const CommandRun empty = pcd("list EMPTY.PCD");
  EXPECT_EQ(empty.code, 1) << empty.output;
  EXPECT_NE(empty.output.find("not a resource file"), std::string::npos) << empty.output;
  // The counterpart to the refusal above: a resource file with pictures is still listed.
  EXPECT_EQ(pcd("list KVERTI.PCD").code, 0);
}

// The pupil's options change only what they are for: the numbers under the
// gauges, the colours (and the forward bar's, black in high contrast); F9
// with --describe is the description's, never the program's.
TEST_F(PlayFolder, ThePupilsOptionsChangeOnlyTheirPartOfTheScreen) {
  lesson::TaskSource task;
  task.SetBasis(16, 0, 0, -16).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3).AddConditionLine(
      "Задача"_cp);
  task.route.push_back({2, 0});
  ASSERT_TRUE(lesson::WriteLessonFile((dir_ / "GAUGES.KVE").string(), {task}));
  auto shoot = [&](const std::string& options, const char* name) {
    const CommandRun run = Play(options + " --start '2026-03-05 09:07:02' --keys-text 'Space Esc A A shot:" +
                                name + "' GAUGES");
    EXPECT_EQ(run.code, 1) << run.output;
    base::IndexedImage shot;
    std::string error;
    EXPECT_TRUE(platform::files::ReadIndexedPng((dir_ / name).string(), shot, &error)) << error;
    return shot;
  };
  const base::IndexedImage plain = shoot("", "plain.png");
  const base::IndexedImage numbers = shoot("--thrust-numbers", "numbers.png");
  const base::IndexedImage contrast = shoot("--high-contrast", "contrast.png");
  ASSERT_EQ(plain.pixels.size(), 640u * 480u);
  ASSERT_EQ(numbers.pixels.size(), plain.pixels.size());
  ASSERT_EQ(contrast.pixels.size(), plain.pixels.size());

  // The numbers stand under the boxes (rows 79 + 32 * 3 + 34 on, 16 high),
  // in the gauges' columns; nothing else moves.
  int changed = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
      if (plain.pixels[i] == numbers.pixels[i]) continue;
      ++changed;
      const bool under_a_gauge = y >= 79 + 96 + 34 && y < 79 + 96 + 50 && (x < 48 || x >= 592);
      EXPECT_TRUE(under_a_gauge) << x << "," << y;
    }
  EXPECT_GT(changed, 0);

  // High contrast: other colours, the same picture but for the forward bar.
  EXPECT_NE(contrast.palette, plain.palette);
  EXPECT_EQ(contrast.palette[base::colour::kDarkBlue][2], 60);
  int bar = 0;
  for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
    if (plain.pixels[i] == contrast.pixels[i]) continue;
    EXPECT_EQ(plain.pixels[i], base::colour::kRed);
    EXPECT_EQ(contrast.pixels[i], base::colour::kBlack);
    ++bar;
  }
  EXPECT_GT(bar, 0);

  // F9 repeats the state with --describe and stays out of the recording;
  // without it the key is the program's.
  const CommandRun described =
      Play("--describe --start '2026-03-05 09:07:02' --keys-text 'Space Esc F9 A' GAUGES D.TXT");
  EXPECT_NE(described.output.find("Корабль в точке (0; 0). Тяга: левый 0, правый 0. Следующая цель: конец "
                                  "участка 1, точка (2; 0).\n"),
            std::string::npos)
      << described.output;
  EXPECT_EQ(kvtest::ReadText(dir_ / "D.keys").find("F9"), std::string::npos);
  const CommandRun plain_run = Play("--start '2026-03-05 09:07:02' --keys-text 'Space Esc F9 A' GAUGES P.TXT");
  EXPECT_EQ(plain_run.output, "Ok.\n");
  EXPECT_NE(kvtest::ReadText(dir_ / "P.keys").find("F9"), std::string::npos);
}

// The description follows the screens' language: an English run describes
// the chart in English and speaks the keys' names as English keys, while
// the conditions stay the lesson's own text.
TEST_F(PlayFolder, TheDescriptionSpeaksTheScreensLanguage) {
  lesson::TaskSource task;
  task.SetBasis(16, 0, 0, -16).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3).AddConditionLine(
      "Задача"_cp);
  task.route.push_back({2, 0});
  ASSERT_TRUE(lesson::WriteLessonFile((dir_ / "ROUTE.KVE").string(), {task}));
  const std::string keys = " --start '2026-03-05 09:07:02' --keys-text 'Space Esc A A Space F9' ROUTE";
  const CommandRun english = Play("--language en --describe" + keys + " E.TXT");
  EXPECT_EQ(english.output,
            "Conditions: Задача\n"
            "Task 1. Left engine's step (1; 0), right engine's (0; 1). The ship is at (0; 0). Thrust: left 0, right 0. "
            "Next target: end of leg 1, point (2; 0).\n"
            "Left engine's thrust 1.\n"
            "Left engine's thrust 2.\n"
            "Launch: left 2, right 0: 2\xC2\xB7(1; 0) + 0\xC2\xB7(0; 1) = (2; 0). The ship is at (2; 0). Route finished. "
            "Task solved.\n"
            "Message: You have finished the route !!!\n"
            "The ship is at (2; 0). Thrust: left 2, right 0. No targets left.\n"
            "Ok.\n")
      << english.output;
  const CommandRun russian = Play("--describe" + keys + " R.TXT");
  EXPECT_NE(russian.output.find("Запуск: левый 2, правый 0: 2\xC2\xB7(1; 0) + 0\xC2\xB7(0; 1) = (2; 0). Корабль в точке "
                                "(2; 0). Маршрут пройден. Задача решена.\n"),
            std::string::npos)
      << russian.output;
  const CommandRun spoken = Play("--language en --describe --spoken" + keys + " S.TXT");
  EXPECT_NE(spoken.output.find("Launch: left 2, right 0: 2 times (1; 0) + 0 times (0; 1) = (2; 0)."), std::string::npos)
      << spoken.output;
}
