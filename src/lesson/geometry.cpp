// The chart's mappings, the field's extent and bounds, and the gauges' levels.
#include "lesson/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace lesson {
namespace {

void Widen(int16_t& low, int16_t& high, float value) {
  // FloorToInt saturates, so floor + 1 is held within 16 bits as well.
  const int floor = FloorToInt(value);
  low = std::min<int16_t>(low, SaturateToInt16(floor));
  high = std::max<int16_t>(high, SaturateToInt16(floor + 1));
}

}  // namespace

// Chart images are 16-bit; a point whose image does not fit (a lesson with
// far-off positions or a tiny basis) is held at the edge of the range instead
// of wrapping round to the other side of the chart. NaN has no sensible image
// and becomes 0.
int16_t SaturateToInt16(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= 32767.0L) return 32767;
  if (v <= -32768.0L) return -32768;
  return static_cast<int16_t>(v);
}

ChartPoint WorldToChart(const TaskRecord& r, long double x, long double y) {
  const long double px = r.XUnitDx() * x + r.YUnitDx() * y;
  const long double py = r.XUnitDy() * x + r.YUnitDy() * y;
  return {SaturateToInt16(std::nearbyint(px)), SaturateToInt16(std::nearbyint(py))};
}

bool ChartToWorld(const TaskRecord& r, int16_t px, int16_t py, float& x, float& y) {
  const int det = r.XUnitDx() * r.YUnitDy() - r.XUnitDy() * r.YUnitDx();
  if (det == 0) return false;
  x = static_cast<float>((static_cast<long double>(r.YUnitDy()) * px - static_cast<long double>(r.YUnitDx()) * py) /
                         det);
  y = static_cast<float>((static_cast<long double>(r.XUnitDx()) * py - static_cast<long double>(r.XUnitDy()) * px) /
                         det);
  return true;
}

bool PointInField(const TaskRecord& record, long double x, long double y) {
  const ChartPoint p = WorldToChart(record, x, y);
  return kFieldLeft <= p.x && p.x <= kFieldRight && kFieldTop <= p.y && p.y <= kFieldBottom;
}

FieldBounds ComputeFieldBounds(const TaskRecord& record) {
  FieldBounds b;
  const ChartPoint corners[4] = {{kFieldLeft, kFieldTop}, {kFieldRight, kFieldTop}, {kFieldLeft, kFieldBottom},
                                 {kFieldRight, kFieldBottom}};
  for (const ChartPoint& c : corners) {
    float x = 0;
    float y = 0;
    // A degenerate basis gives no world image of the corner; the bounds then
    // stay empty, so no grid is drawn and no axes can be placed.
    if (!ChartToWorld(record, c.x, c.y, x, y)) continue;
    Widen(b.x_min, b.x_max, x);
    Widen(b.y_min, b.y_max, y);
  }
  return b;
}

std::pair<int, int> FieldRunAt(const TaskRecord& record, int x, int y_min, int y_max) {
  // Each coordinate of the rounded image is monotonic in y, so the points
  // whose coordinate lies in [low, high] are a run, found by halving.
  auto run = [&](auto coordinate, int low, int high) {
    auto at = [&](int y) { return static_cast<int>(coordinate(WorldToChart(record, x, y))); };
    const bool rising = at(y_max) >= at(y_min);
    auto search = [&](auto holds) {  // the first y from y_min on where holds() turns true; y_max + 1 if never
      int a = y_min, b = y_max + 1;
      while (a < b) {
        const int m = a + (b - a) / 2;
        if (holds(at(m))) b = m;
        else a = m + 1;
      }
      return a;
    };
    if (rising) return std::pair{search([&](int v) { return v >= low; }), search([&](int v) { return v > high; }) - 1};
    return std::pair{search([&](int v) { return v <= high; }), search([&](int v) { return v < low; }) - 1};
  };
  const auto across = run([](ChartPoint p) { return p.x; }, kFieldLeft, kFieldRight);
  const auto down = run([](ChartPoint p) { return p.y; }, kFieldTop, kFieldBottom);
  return {std::max(across.first, down.first), std::min(across.second, down.second)};
}

int16_t FloorToInt(long double x) {
  long double f;
  if (x > 0) {
    f = std::trunc(x);
  } else if (x == std::trunc(x)) {
    f = x;
  } else {
    f = std::trunc(x - 1);
  }
  return SaturateToInt16(f);
}

bool SameChartLine(ChartPoint a1, ChartPoint a2, ChartPoint b1, ChartPoint b2) {
  if (a1.x > a2.x) std::swap(a1, a2);
  if (b1.x > b2.x) std::swap(b1, b2);
  return a1 == b1 && a2 == b2;
}

bool LevelDisabled(DisabledLevels set, int level) {
  const int bit = level + 8;
  if (bit < 0 || bit > 23) return false;
  return ((set >> bit) & 1u) != 0;
}

uint8_t HeldRange(uint8_t range) { return range > kMaxThrustRange ? kMaxThrustRange : range; }

std::optional<int8_t> StartLevel(uint8_t range, DisabledLevels disabled) {
  int candidate = 0;
  for (int k = 0; k <= kMaxThrustRange; ++k) {
    if (!LevelDisabled(disabled, k)) {
      candidate = k;
      break;
    }
    if (!LevelDisabled(disabled, -k)) {
      candidate = -k;
      break;
    }
  }
  if (LevelDisabled(disabled, candidate) || std::abs(candidate) > HeldRange(range)) return std::nullopt;
  return static_cast<int8_t>(candidate);
}

std::optional<int8_t> NextLevel(int8_t level, int direction, uint8_t range, DisabledLevels disabled) {
  const int held = HeldRange(range);
  for (int v = level + direction; v >= -held && v <= held; v += direction)
    if (!LevelDisabled(disabled, v)) return static_cast<int8_t>(v);
  return std::nullopt;
}

}  // namespace lesson
