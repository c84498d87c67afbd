// Chart coordinates and the view: the two mappings between world units and
// chart pixels through the task's basis, the tests whether a point lies
// on the field or in the visible part, the vertical position of the view over
// the field and its scrolling, and the task's field bounds.
#pragma once

#include <cstdint>

#include "lesson/geometry.h"
#include "lesson/task.h"

namespace seaview {

// The chart's geometry is the task's (lesson/geometry.h); the view works in
// the same pixels and bounds.
using lesson::ChartPoint;
using lesson::FieldBounds;
using lesson::FloorToInt;
using lesson::kFieldBottom;
using lesson::kFieldLeft;
using lesson::kFieldRight;
using lesson::kFieldTop;

// The view shows 544 x 320 of the field.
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

// The two mappings through the task's basis.
// The task the view draws from now on: its basis and field, its
// background, grid and marks. The task's screen is prepared after it is
// given; a test of the chart alone gives a task of a record alone.
void SetTask(const lesson::Task& task);
// The record and the modes of that task.
const lesson::TaskRecord& ChartRecord();
const lesson::TaskModes& ChartModes();

ChartPoint WorldToChart(long double x, long double y);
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
// The task's field bounds, kept for the grid and the axes.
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
