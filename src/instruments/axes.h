// The pupil's prediction of where the ship will land (the aim point), the
// movable axes that show it on the chart, and the straight lines the pupil
// draws with '+' between two positions of the axes' crossing.
#pragma once

#include <cstdint>

namespace instruments {

// The predicted landing point, in world units: the pencil's or the axes'
// position, whichever aid the task gives.
struct AimPointValue {
  float x = 0;
  float y = 0;
};

const AimPointValue& AimPoint();
void SetAimPoint(float x, float y);

// Where a pending user line starts: a whole world point.
struct LineStartPoint {
  int16_t x = 0;
  int16_t y = 0;
};

// Puts the axes' crossing on (x, y): the two axis lines across the field and,
// while a line is pending, the dotted guide back to its start. A crossing
// outside the field's whole-unit world bounds is refused and nothing
// changes. Draws nothing; the caller redraws the view when it is true.
bool MoveAxes(float x, float y);
// Starts a user line at the crossing, or ends the pending one there and
// redraws the view. Does nothing unless the task gives the axes aid.
void ToggleUserLine();
bool LinePending();
const LineStartPoint& LineStart();
// No line under way; every task starts so, a line never carries over.
void ClearPendingLine();

// Aim point (0, 0), no line pending; part of InitInstruments.
void ResetAxes();

}  // namespace instruments
