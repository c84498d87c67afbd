// Chart coordinates and the view: the two mappings between world units and
// chart pixels through the current task's basis, the tests whether a point lies
// on the field or in the visible part, the vertical position of the view over
// the field and its scrolling, and the whole-unit world bounds of the field.
#pragma once

#include <cstdint>

namespace seaview {

// A chart pixel: (0, 0) is the image of the world origin, y grows downwards.
struct ChartPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// The field is 544 x 960 chart pixels; the view shows 544 x 320 of it.
inline constexpr int16_t kFieldLeft = -272;
inline constexpr int16_t kFieldTop = -480;
inline constexpr int16_t kFieldRight = 271;
inline constexpr int16_t kFieldBottom = 479;
inline constexpr int16_t kViewWidth = 544;
inline constexpr int16_t kViewHeight = 320;
// Where the composed view stands on the screen.
inline constexpr int16_t kViewScreenX = 48;
inline constexpr int16_t kViewScreenY = 80;
inline constexpr int8_t kMinScrollStep = -4;
inline constexpr int8_t kMaxScrollStep = 4;

// Directions of PageView.
inline constexpr uint8_t kPageDown = 0;
inline constexpr uint8_t kPageUp = 2;

// The whole-unit world box that holds the world image of the field.
struct FieldBounds {
  int16_t x_min = 32767, x_max = -32767, y_min = 32767, y_max = -32767;
};

// The chart image of a world point, rounded to the nearest pixel (halves to
// even); images beyond 16 bits are held at the nearest 16-bit value.
ChartPoint WorldToChart(long double x, long double y);
// The world point of a chart pixel. With a degenerate basis (determinant 0)
// the outputs are left as they were and the result is false.
bool ChartToWorld(int16_t px, int16_t py, float& x, float& y);
// Inclusive rectangle test of the chart image; remembers top and bottom.
bool PointInRect(long double x, long double y, int16_t left, int16_t top, int16_t right, int16_t bottom);
bool PointInView(long double x, long double y);
bool PointInField(long double x, long double y);

void SetViewCentre(int16_t cx, int16_t cy);
void ApplyScrollStep();
// One scroll step Down or Up and a full redraw; at the end of the range, or
// for any other direction, nothing at all.
void PageView(uint8_t direction);
// Scrolls so that the point becomes visible while mark `mark` moves there.
void FollowPoint(uint8_t mark, long double x, long double y);
// Mathematical floor, held within 16 bits.
int16_t FloorToInt(long double x);
void ComputeFieldBounds();
// All sloped lines of the sea view land in the work area (video lines 0..319).
void SetChartViewport();

int16_t ViewX();
int16_t ViewY();
int8_t ScrollStep();
// Sets the scroll position without redrawing (the task screen starts at 0);
// values outside -4..4 are held at the nearest end.
void SetScrollStep(int8_t step);
int16_t LastRectTop();
int16_t LastRectBottom();
const FieldBounds& FieldWorldBounds();

// Resets the view state; part of InitSeaView.
void ResetChart();

}  // namespace seaview
