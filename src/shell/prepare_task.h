// Setting a task up: its items, instruments and marks, and the whole start of
// a task's screen that the program and the preview tool share.
#pragma once

#include <cstdint>

namespace shell {

// Sets up the selected task: no item or mark of the previous task survives;
// the gauges, the fuel display, the aids, the tapes, the route legs, the bases
// and the marks are made anew, the ship's mark last.
void PrepareTask();

// The start of task n as the pupil sees it: the view centred, the task
// selected, its start written to the protocol, the wait screen and the field,
// the set-up and the full redraw of the view.
void StartTaskScreen(uint8_t n);

}  // namespace shell
