// The movable axes that show the pupil's prediction on the chart, and the
// straight lines the pupil draws with '+' between two positions of the axes'
// crossing. Where the axes stand and when a line starts or ends is the task
// model's to say; this draws them as items of the chart: the two axes in
// their own group, the dotted guide of a pending line in another, and each
// finished line with a dot at both ends among the pupil's lines.
#pragma once

#include <cstdint>

namespace instruments {

// Puts the axes' crossing on (x, y): the two axis lines across the field's
// bounds and, while a line is pending, the dotted guide back to its start
// (start_x, start_y). Draws nothing; the caller redraws the view.
void PlaceAxes(float x, float y, bool pending, int16_t start_x, int16_t start_y);
// A finished line from the crossing (x, y) to its start, with the dots; the
// guide goes and the view is redrawn.
void DrawUserLine(float x, float y, int16_t start_x, int16_t start_y);

}  // namespace instruments
