// Setting a task up: its model, and its items, instruments and marks drawn
// from it; and the whole start of a task's screen that the program and the
// preview tool share.
#pragma once

#include <cstdint>

#include "lesson/task.h"
#include "simulation/model/task_model.h"

namespace shell {

// Sets the task up: its model at the start, the chart drawing it with no item
// or mark of the previous task; the gauges, the fuel display, the aids, the
// tapes, the route legs, the bases and the marks are made anew from the
// model, the ship's mark last.
simulation::Task PrepareTask(const lesson::Task& task);

// The start of task n of the lesson as the pupil sees it: the view centred,
// the task selected (a number outside the lesson ends the program with the
// lesson's message), its start written to the protocol, the wait screen and
// the field, the set-up and the full redraw of the view. Gives the task's
// model.
simulation::Task StartTaskScreen(const lesson::Lesson& lesson, uint8_t n);

}  // namespace shell
