// The geometry of a task's chart, as the rules and the view both need it:
// the mappings between world units and chart pixels through the task's basis,
// the field's extent in chart pixels and its whole-unit world bounds, and the
// thrust levels a gauge can take. Pure functions of the task record.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "lesson/task.h"

namespace lesson {

// A chart pixel: (0, 0) is the image of the world origin, y grows downwards.
struct ChartPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// The field is 544 x 960 chart pixels.
inline constexpr int16_t kFieldLeft = -272;
inline constexpr int16_t kFieldTop = -480;
inline constexpr int16_t kFieldRight = 271;
inline constexpr int16_t kFieldBottom = 479;

// The whole-unit world box that holds the world image of the field; empty
// (min above max) when the basis is degenerate.
struct FieldBounds {
  int16_t x_min = 32767, x_max = -32767, y_min = 32767, y_max = -32767;
  bool Holds(long double x, long double y) const { return x >= x_min && x <= x_max && y >= y_min && y <= y_max; }
};

// The chart image of a world point, rounded to the nearest pixel (halves to
// even); images beyond 16 bits are held at the nearest 16-bit value.
ChartPoint WorldToChart(const TaskRecord& record, long double x, long double y);
// The world point of a chart pixel. With a degenerate basis (determinant 0)
// the outputs are left as they were and the result is false.
bool ChartToWorld(const TaskRecord& record, int16_t px, int16_t py, float& x, float& y);
// Whether the chart image of the world point lies on the field (edges included).
bool PointInField(const TaskRecord& record, long double x, long double y);
FieldBounds ComputeFieldBounds(const TaskRecord& record);
// The whole y from y_min to y_max of the points (x, y) on the field. The
// chart image of the line is straight, so they form one run: first..last,
// first > last when there are none.
std::pair<int, int> FieldRunAt(const TaskRecord& record, int x, int y_min, int y_max);
// Mathematical floor, held within 16 bits.
int16_t FloorToInt(long double x);
// Held within 16 bits; NaN becomes 0.
int16_t SaturateToInt16(long double v);

// Whether two chart segments draw as the same line: their ends are equal once
// each is taken from left to right (a vertical one keeps its own order).
bool SameChartLine(ChartPoint a1, ChartPoint a2, ChartPoint b1, ChartPoint b2);

// A set of disabled thrust levels as a task record holds it: bit (level + 8)
// set means the level cannot be chosen, least significant bit first, so bit 0
// is level -8, bit 8 level 0 and bit 16 level +8. Only the low 24 bits count.
using DisabledLevels = uint32_t;
// Whether level (any value) is in the set; levels outside -8..+15 never are.
bool LevelDisabled(DisabledLevels set, int level);
// The level a gauge starts a task with: the enabled level nearest to 0, the
// positive one at equal distance. None when that level lies beyond the range
// (the gauge then stays idle at 0 and is not drawn).
std::optional<int8_t> StartLevel(uint8_t range, DisabledLevels disabled);
// One press up (direction 1) or down (-1): the next enabled level within the
// range, jumping over disabled ones; none at the end.
std::optional<int8_t> NextLevel(int8_t level, int direction, uint8_t range, DisabledLevels disabled);
// The gauge's range as a task can use it: at most kMaxThrustRange.
uint8_t HeldRange(uint8_t range);

}  // namespace lesson
