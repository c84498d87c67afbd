// Fuzz target for the lesson loader: arbitrary bytes are parsed as a lesson
// file and every task is selected in turn. An ending through the single exit
// (a refused or cut file, a task beyond the table) is an expected outcome;
// anything the sanitizers see, or a task table that breaks the loader's own
// promises, is a fault.
#include <cstddef>
#include <cstdint>

#include "lesson/task.h"
#include "platform/headless_host.h"
#include "shell/exit.h"

namespace {

// The loader's promises about every row it keeps.
void CheckTask(const lesson::TaskEntry& task) {
  const lesson::TaskRecord& record = task.record;
  if (task.conditions.size() != static_cast<std::size_t>(record.ConditionsLength()) + 1u) __builtin_trap();
  if (task.conditions.back() != 255) __builtin_trap();
  if (record.ConditionsLength() > 0 && task.conditions[record.ConditionsLength() - 1u] != 0) __builtin_trap();
  if (task.bases.size() != record.BaseCount() || task.bases.size() > lesson::kMaxBases) __builtin_trap();
  if (task.route.size() != record.RoutePointCount() || task.route.size() > lesson::kMaxRoutePoints) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The single exit gives the screen back to text mode through the host.
  static platform::HeadlessHost host({}, platform::DateTime{});
  platform::SetHost(&host);
  try {
    lesson::ParseLesson(data, size);
    if (lesson::TaskCount() > lesson::kMaxTasks) __builtin_trap();
    for (unsigned n = 1; n <= lesson::TaskCount(); ++n) {
      lesson::SelectTask(n);
      CheckTask(lesson::TaskAt(static_cast<int>(n)));
      if (lesson::Record().ThrustRange() > 8) __builtin_trap();
      if (lesson::Modes().RouteTask && lesson::Modes().BasesTask) __builtin_trap();
    }
    lesson::SelectTask(lesson::TaskCount() + 1u);
    __builtin_trap();  // a task beyond the table must end the program
  } catch (const shell::ProgramExit&) {
  }
  return 0;
}
