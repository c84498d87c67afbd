// The program's start-up, in its fixed order, and the steps that belong to it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/screen_texts.h"
#include "lesson/task.h"
#include "simulation/task_loop.h"

namespace platform {
class Host;
}

namespace shell {

// One run of the program, as its caller builds it: the command line, the
// host, the lesson when it is already read, and who hears what the run
// does. The run's pieces are installed for the run and taken away when it
// ends, however it ends, so that a tool can run the program again and
// again without putting anything back.
struct RunContext {
  // The command line without the program's name.
  std::vector<std::string> arguments;
  // The host of the run; none keeps the one already current (a test that
  // drives the subsystems on its own host before the run).
  platform::Host* host = nullptr;
  // The lesson, when the caller has read it already (a lesson text that was
  // compiled, the recorded lesson of a replay, the editor's): the first
  // argument then only names it, in the protocol and the recording. Without
  // one the program reads the file that the first argument names.
  const lesson::Lesson* lesson = nullptr;
  // The writer of the task's events.
  simulation::EventWriter protocol_writer = nullptr;  // none: the protocol's own
  // The recording beside the protocol hears the keys taken and the clock's
  // readings; a replay of a recording records nothing.
  bool record = true;
  // Who watches the task model's answers (a tool that replays a recording).
  simulation::ResultObserver* model_observer = nullptr;
  // Where the program prints its usage text and its last message: the
  // console when none is given.
  std::ostream* console = nullptr;
  // The language of the program's own screens.
  base::ScreenLanguage language = base::ScreenLanguage::kRussian;
};

// Runs the program as MAIN. Returns normally only after the usage text (exit
// code 0); every other end throws ProgramExit through AbortWithMessage.
void RunMain(const RunContext& run);
// The same with the command line alone, on the host already current.
void RunMain(const std::vector<std::string>& arguments);

// MAIN's command line: "--language ru|en" before the lesson chooses the
// screens' language; the other words are the lesson and the protocol.
struct ProgramCommandLine {
  std::vector<std::string> arguments;
  std::optional<base::ScreenLanguage> language;  // none: the run's own
  std::string fault;  // in code page 866; empty when the line is good
};
ProgramCommandLine ReadProgramCommandLine(const std::vector<std::string>& words);

// Runs the program as MAIN (on the window, the page, kvtool's headless host),
// with MAIN's command line. Every end comes back as the exit code: the single
// exit's, 0 after the usage text, or 2 after a fault of the command line.
int RunOnHost(const RunContext& run);
int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments);

// The pieces of a run installed for as long as the object lives (RunMain
// and the tools that draw as the program does without running a lesson).
class RunScope {
 public:
  explicit RunScope(const RunContext& run);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  bool host_given_;
};

// The first step of the start-up: each subsystem sets its own state, the
// allocation-failure handler is installed and the resource file is opened
// (its errors end the program). The tools that draw as the program does start
// the same way, with the resource file they are given. The screens' language
// is set first, since the subsystems build their texts as they start.
void StartSubsystems(const std::string& resource_file = "kverti.pcd",
                     base::ScreenLanguage language = base::ScreenLanguage::kRussian);

// Loads the lesson of that name, or ends the program with the lesson's
// message.
lesson::Lesson LoadLessonOrExit(const std::string& name);

// The graphics as the program has them when its first task starts (the
// graphics started, the standard palette, the sprites cut), without the
// protocol and the opening screen: for the tools and tests that show task
// screens without running a lesson.
void StartGraphicsForTasks();

// Steps of the start-up.
void StartGraphics();
void ShowOpeningScreen();
void LoadSprites();
// Runs the lesson task after task (shell/run_lesson.cpp); returns when the
// work ends.
void RunLesson(const lesson::Lesson& lesson);

}  // namespace shell
