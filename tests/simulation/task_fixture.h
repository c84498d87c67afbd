// The task models of the simulation's tests, built from a task written as a
// one-task lesson: the program's own loader reads it, as a lesson file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "simulation/model/task_model.h"

namespace tasks {

// The default upright chart (20 pixels a unit), engines (1, 0) and (0, 1),
// thrust range 3.
inline lesson::TaskSource Upright() {
  lesson::TaskSource t;
  t.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3);
  return t;
}

inline simulation::Task Make(const lesson::TaskSource& source) {
  const lesson::Lesson lesson = lesson::ParseLesson(lesson::EncodeLesson({source}));
  EXPECT_TRUE(lesson.ok());
  lesson::Task selected;
  EXPECT_EQ(lesson::SelectTask(lesson, 1, selected), lesson::LessonError::kNone);
  // The model keeps no reference into the lesson but its conditions, which
  // the rules never read.
  selected.conditions = nullptr;
  return simulation::Task(selected);
}

}  // namespace tasks
