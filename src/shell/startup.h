// The program's start-up, in its fixed order, and the steps that belong to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/screen_texts.h"

namespace platform {
class Host;
}

namespace shell {

// Runs the program as MAIN with these command-line arguments (without the
// program name), its screens in the language given. Returns normally only
// after the usage text (exit code 0); every other end throws ProgramExit
// through AbortWithMessage.
void RunMain(const std::vector<std::string>& arguments,
             base::ScreenLanguage language = base::ScreenLanguage::kRussian);

// MAIN's command line: "--language ru|en" before the lesson chooses the
// screens' language; the other words are the lesson and the protocol.
struct ProgramCommandLine {
  std::vector<std::string> arguments;
  base::ScreenLanguage language = base::ScreenLanguage::kRussian;
  std::string fault;  // in code page 866; empty when the line is good
};
ProgramCommandLine ReadProgramCommandLine(const std::vector<std::string>& words);

// Runs the program as MAIN on that host (the window, the page), which is the
// program's host for the run and no longer afterwards, with MAIN's command
// line. Every end comes back as the exit code: the single exit's, 0 after
// the usage text, or 2 after a fault of the command line.
int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments);

// The first step of the start-up: each subsystem sets its own state, the
// allocation-failure handler is installed and the resource file is opened
// (its errors end the program). The tools that draw as the program does start
// the same way, with the resource file they are given. The screens' language
// is set first, since the subsystems build their texts as they start.
void StartSubsystems(const std::string& resource_file = "kverti.pcd",
                     base::ScreenLanguage language = base::ScreenLanguage::kRussian);

// Loads the lesson of that name, or ends the program with the lesson's
// message.
void LoadLessonOrExit(const std::string& name);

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
void RunLesson();

}  // namespace shell
