// Fuzz target for the lesson loader: arbitrary bytes are parsed as a lesson
// file and every task is selected in turn. A refused or cut file and a task
// beyond the table are expected answers; anything the sanitizers see, or a
// task table that breaks the loader's own promises, is a fault.
#include <cstddef>
#include <cstdint>

#include "lesson/task.h"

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
  const lesson::Lesson lesson = lesson::ParseLesson(data, size);
  // A refused lesson holds no task.
  if (!lesson.ok() && lesson.TaskCount() != 0) __builtin_trap();
  if (lesson.TaskCount() > lesson::kMaxTasks) __builtin_trap();
  lesson::Task task;
  for (unsigned n = 1; n <= lesson.TaskCount(); ++n) {
    if (lesson::SelectTask(lesson, n, task) != lesson::LessonError::kNone) __builtin_trap();
    CheckTask(lesson.TaskAt(static_cast<int>(n)));
    if (task.record.ThrustRange() > lesson::kMaxThrustRange) __builtin_trap();
    if (task.modes.RouteTask && task.modes.BasesTask) __builtin_trap();
  }
  // A task beyond the table is refused.
  if (lesson::SelectTask(lesson, lesson.TaskCount() + 1u, task) != lesson::LessonError::kTaskNumberTooLarge)
    __builtin_trap();
  return 0;
}
