// The program's start-up, in its fixed order, and the steps that belong to it.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Host;
}

namespace shell {

// Runs the program as MAIN with these command-line arguments (without the
// program name). Returns normally only after the usage text (exit code 0);
// every other end throws ProgramExit through AbortWithMessage.
void RunMain(const std::vector<std::string>& arguments);

// Runs the program as MAIN on that host (the window, the page), which is the
// program's host for the run and no longer afterwards. Every end comes back
// as the exit code: the single exit's, or 0 after the usage text.
int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments);

// The first step of the start-up: each subsystem sets its own state, the
// allocation-failure handler is installed and the resource file is opened
// (its errors end the program). The tools that draw as the program does start
// the same way, with the resource file they are given.
void StartSubsystems(const std::string& resource_file = "kverti.pcd");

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
