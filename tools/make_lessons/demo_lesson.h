// The demo lesson: a few tasks that show the program's kinds of work, a route
// in engine mode, floating bases on an oblique chart and two pupils stepping
// on squared paper. The contents are a table, so that the generator of the
// build and the tests write the same lesson.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "base/cp866.h"

namespace demo_lesson {

struct DemoTask {
  std::array<int, 4> basis;  // XUnitDx, XUnitDy, YUnitDx, YUnitDy in pixels
  std::array<int, 6> steps;  // left step x, y; right step x, y; drift x, y
  uint8_t background;        // 2: squared paper, otherwise the sea
  uint8_t track_flags;
  uint8_t mode_flags;
  uint8_t instrument_flags;
  uint8_t fuel_flags;
  uint8_t fuel_amount;
  uint8_t fuel_out_task;
  uint8_t thrust_range;
  std::vector<std::string_view> conditions;  // UTF-8, at most 39 characters a line
  std::vector<lesson::BaseEntry> bases;
  std::vector<lesson::RoutePoint> route;
};

inline const std::vector<DemoTask>& DemoTasks() {
  static const std::vector<DemoTask> tasks = {
      // A route of three legs on the sea, square chart: every leg is one
      // launch, with the left engine's level for x and the right one's for y.
      {{20, 0, 0, -20},
       {1, 0, 0, 1, 0, 0},
       0,
       0,
       0,
       1,
       1,
       10,
       1,
       3,
       {"Задача 1. Маршрут.",
        "Проведите корабль по маршруту.",
        "Каждый отрезок пройдите за один",
        "запуск двигателей.",
        "A, Z - тяга левого двигателя,",
        "', / - тяга правого двигателя,",
        "Пробел - запуск. F1 - подсказка."},
       {},
       {{3, 1}, {-1, 2}, {-2, -3}}},
      // Floating bases on an oblique chart: the world's axes are not the
      // screen's, and the pupil has to read positions along the slanted ones.
      {{20, 0, 10, -17},
       {1, 0, 0, 1, 0, 0},
       0,
       0,
       0,
       1,
       1,
       8,
       2,
       4,
       {"Задача 2. Базы на косой карте.",
        "Оси карты наклонены. Побывайте на",
        "всех базах: остановите корабль",
        "точно на каждой из них.",
        "Каждая база пополняет топливо."},
       {{3, 2, 0}, {-2, 4, 0}, {4, -3, 0}},
       {}},
      // Two pupils on squared paper: each key moves the ship at once by one
      // engine's step, and the grid shows the world's units.
      {{20, 0, 0, -20},
       {2, 1, 1, 2, 0, 0},
       2,
       2,
       16,
       128,
       0,
       0,
       0,
       1,
       {"Задача 3. Два ученика.",
        "Левый ученик: A и Z - шаг вперёд",
        "и назад, правый ученик: ' и /.",
        "Вместе доведите корабль до всех",
        "трёх баз."},
       {{3, 3, 0}, {1, -1, 0}, {4, 5, 0}},
       {}},
  };
  return tasks;
}

// The demo lesson's tasks as the lesson writer takes them.
inline std::vector<lesson::TaskSource> DemoLesson() {
  std::vector<lesson::TaskSource> lesson;
  for (const DemoTask& task : DemoTasks()) {
    lesson::TaskSource source;
    source.SetBasis(task.basis[0], task.basis[1], task.basis[2], task.basis[3]);
    source.SetSteps(task.steps[0], task.steps[1], task.steps[2], task.steps[3], task.steps[4], task.steps[5]);
    source.SetByte(42, task.background)
        .SetByte(43, task.track_flags)
        .SetByte(44, task.mode_flags)
        .SetByte(45, task.instrument_flags)
        .SetByte(46, task.fuel_flags)
        .SetByte(47, task.fuel_amount)
        .SetByte(49, task.fuel_out_task)
        .SetByte(50, task.thrust_range);
    for (std::string_view line : task.conditions) source.AddConditionLine(base::FromUtf8(line));
    source.bases = task.bases;
    source.route = task.route;
    lesson.push_back(std::move(source));
  }
  return lesson;
}

}  // namespace demo_lesson
