// The task loop: one key, one command, then the three tests that end a task
// (the route sailed, every base reached, the fuel used up), until the task
// ends with its outcome.
#pragma once

#include <cstdint>

#include "dialogs/key_input.h"

namespace simulation {

// How a task ended; the run of the lesson chooses the next task from it.
enum class TaskOutcome : uint8_t {
  kSolved = 0,
  kFuelOut = 1,
  kEndOfWork = 2,
  kReset = 3,
  kPreviousTask = 4,
  kTaskByNumber = 5,
  kNextTask = 6,
};

// The commands the keys carry; a key without one is kNone.
enum class Command : uint16_t {
  kNone = 0,
  kLeftUp = 1,
  kLeftDown = 2,
  kRightUp = 3,
  kRightDown = 4,
  kLaunch = 5,
  kPageUp = 7,
  kPageDown = 8,
  kResetOrigin = 11,
  kUserLine = 12,
  kAimRight = 14,
  kAimLeft = 15,
  kAimUp = 16,
  kAimDown = 17,
  kEraseLines = 23,
  kShowTrack = 24,
  kResetTask = 25,
  kConditions = 26,
  kHelp = 27,
  kSubmarine = 37,
  kTeacherMenu = 100,
};

// The command of a key code.
Command CommandOf(dialogs::KeyCode key);
// Waits for a key and gives its command.
Command ReadCommand();
// Runs the current task, once it is set up and its conditions shown.
TaskOutcome RunTask();

}  // namespace simulation
