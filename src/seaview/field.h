// The field background of the chart: the three field pictures cut into twelve
// strips with the grid drawn in, the full redraw of the view from the strips,
// the items and the marks, the redraw of only the part that the items' changes
// touch, and the wait screen that prepares a task's chart.
#pragma once

#include <cstdint>

#include "raster/screen.h"

namespace seaview {

inline constexpr int kFieldStrips = 12;
inline constexpr int16_t kStripRows = 80;

// Draws field picture p (0..2) of the background set into the work area:
// "Paper" pictures for background 2, "Sea" pictures otherwise.
void LoadFieldPicture(uint8_t background, int p);
// Makes the twelve strips of the task, with the grid when it is on.
void BuildField();
// One grid line between two whole world points, for band b (0..4) of the field.
void DrawGridLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int band);
// The four strips of the current scroll position into the work area.
void ShowFieldBackground();
// Marks off, the frame and the composed view onto the screen, marks on again.
void RefreshView();
// The wait screen, the field of the selected task, the view in the middle.
void PrepareTaskScreen();
// The full redraw after a change of the whole chart: ShowFieldBackground,
// RedrawItems, RefreshView. The composed view is kept for RedrawChanges.
void FullRedraw();
// The redraw after a move: the same picture, in the work area and on the
// screen, as FullRedraw gives, but only the part of the view that the items'
// changes since the last redraw touch is composed again (the background put
// back there, the items that reach it drawn clipped to it) over the view as
// it was last composed. Where there is no such view (a new field, another
// scroll position, an emptied list), a full redraw.
void RedrawChanges();
// The next RedrawChanges redraws in full: for a caller that changed items
// behind the list's back, and for comparing the two redraws.
void ForgetComposedView();

// Strip k (0..11, top of the field first); none before the first BuildField.
const raster::AreaBlock& FieldStrip(int k);

// Releases the strips; part of InitSeaView.
void ResetField();

}  // namespace seaview
