// Chart coordinates and the view: the mappings through the current task's
// basis, the point tests, the view position with its scrolling, and the world
// bounds of the field.
#include "seaview/chart.h"

#include <algorithm>
#include <cmath>

#include "lesson/task.h"
#include "platform/bgi.h"
#include "seaview/field.h"
#include "seaview/marks.h"

namespace seaview {
namespace {

struct ViewState {
  int16_t view_x = -272;
  int16_t view_y = -160;
  int8_t scroll_step = 0;
  int16_t last_rect_top = 0;
  int16_t last_rect_bottom = 0;
  FieldBounds bounds;
};

ViewState g_view;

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

void Widen(int16_t& low, int16_t& high, float value) {
  // FloorToInt saturates, so floor + 1 is held within 16 bits as well.
  const int floor = FloorToInt(value);
  low = std::min<int16_t>(low, SaturateToInt16(floor));
  high = std::max<int16_t>(high, SaturateToInt16(floor + 1));
}

}  // namespace

ChartPoint WorldToChart(long double x, long double y) {
  const lesson::TaskRecord& r = lesson::Record();
  const long double px = r.XUnitDx() * x + r.YUnitDx() * y;
  const long double py = r.XUnitDy() * x + r.YUnitDy() * y;
  return {SaturateToInt16(std::nearbyint(px)), SaturateToInt16(std::nearbyint(py))};
}

bool ChartToWorld(int16_t px, int16_t py, float& x, float& y) {
  const lesson::TaskRecord& r = lesson::Record();
  const int det = r.XUnitDx() * r.YUnitDy() - r.XUnitDy() * r.YUnitDx();
  if (det == 0) return false;
  x = static_cast<float>((static_cast<long double>(r.YUnitDy()) * px - static_cast<long double>(r.YUnitDx()) * py) /
                         det);
  y = static_cast<float>((static_cast<long double>(r.XUnitDx()) * py - static_cast<long double>(r.XUnitDy()) * px) /
                         det);
  return true;
}

bool PointInRect(long double x, long double y, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const ChartPoint p = WorldToChart(x, y);
  g_view.last_rect_top = top;
  g_view.last_rect_bottom = bottom;
  return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

bool PointInView(long double x, long double y) {
  return PointInRect(x, y, g_view.view_x, g_view.view_y, static_cast<int16_t>(g_view.view_x + kViewWidth - 1),
                     static_cast<int16_t>(g_view.view_y + kViewHeight - 1));
}

bool PointInField(long double x, long double y) {
  return PointInRect(x, y, kFieldLeft, kFieldTop, kFieldRight, kFieldBottom);
}

void SetViewCentre(int16_t cx, int16_t cy) {
  g_view.view_x = static_cast<int16_t>(cx - kViewWidth / 2);
  g_view.view_y = static_cast<int16_t>(cy - kViewHeight / 2);
}

void ApplyScrollStep() { SetViewCentre(0, static_cast<int16_t>(g_view.scroll_step * 320 / 4)); }

void PageView(uint8_t direction) {
  if (direction == kPageDown) {
    if (g_view.scroll_step >= kMaxScrollStep) return;
    ++g_view.scroll_step;
  } else if (direction == kPageUp) {
    if (g_view.scroll_step <= kMinScrollStep) return;
    --g_view.scroll_step;
  } else {
    return;
  }
  ApplyScrollStep();
  FullRedraw();
}

void FollowPoint(uint8_t mark, long double x, long double y) {
  if (!PointInField(x, y)) return;
  // This test leaves LastRectTop and LastRectBottom at the view's top and bottom.
  if (PointInView(x, y)) return;
  const ChartPoint p = WorldToChart(x, y);
  // The point is brought to about the middle of the new view: 160 rows beyond
  // the edge it crossed, in whole scroll steps of 80 rows.
  const int d = p.y <= g_view.last_rect_top ? p.y - g_view.last_rect_top - 160 : p.y - g_view.last_rect_bottom + 160;
  const int s = static_cast<int>(std::nearbyint(static_cast<long double>(d) / 80.0L));
  g_view.scroll_step = static_cast<int8_t>(std::clamp(g_view.scroll_step + s, int{kMinScrollStep}, int{kMaxScrollStep}));
  ApplyScrollStep();
  // A mark half-way through its slide keeps its old world position until the
  // slide ends; placing it where it was last drawn makes the redraw show it
  // there instead of back at the start.
  const Mark& m = MarkAt(mark);
  float wx = m.WorldX;
  float wy = m.WorldY;
  if (ChartToWorld(m.DrawX, m.DrawY, wx, wy)) SetMarkWorldPosition(mark, wx, wy);
  FullRedraw();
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

void ComputeFieldBounds() {
  FieldBounds b;
  const ChartPoint corners[4] = {{kFieldLeft, kFieldTop}, {kFieldRight, kFieldTop}, {kFieldLeft, kFieldBottom},
                                 {kFieldRight, kFieldBottom}};
  for (const ChartPoint& c : corners) {
    float x = 0;
    float y = 0;
    // A degenerate basis gives no world image of the corner; the bounds then
    // stay empty, so no grid is drawn and no axes can be placed.
    if (!ChartToWorld(c.x, c.y, x, y)) continue;
    Widen(b.x_min, b.x_max, x);
    Widen(b.y_min, b.y_max, y);
  }
  g_view.bounds = b;
}

void SetChartViewport() { platform::bgi::SetViewPort(0, 0, kViewWidth - 1, kViewHeight - 1, true); }

int16_t ViewX() { return g_view.view_x; }
int16_t ViewY() { return g_view.view_y; }
int8_t ScrollStep() { return g_view.scroll_step; }
void SetScrollStep(int8_t step) { g_view.scroll_step = std::clamp(step, kMinScrollStep, kMaxScrollStep); }
int16_t LastRectTop() { return g_view.last_rect_top; }
int16_t LastRectBottom() { return g_view.last_rect_bottom; }
const FieldBounds& FieldWorldBounds() { return g_view.bounds; }

void ResetChart() {
  g_view = ViewState{};
  SetViewCentre(0, 0);
}

}  // namespace seaview
