// Chart coordinates and the view: the mappings through the task's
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
  // The task the view draws, as the task's set-up handed it.
  lesson::Task task;
};

ViewState g_view;

}  // namespace

ChartPoint WorldToChart(long double x, long double y) { return lesson::WorldToChart(g_view.task.record, x, y); }

bool ChartToWorld(int16_t px, int16_t py, float& x, float& y) {
  return lesson::ChartToWorld(g_view.task.record, px, py, x, y);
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

bool PointInField(long double x, long double y) { return lesson::PointInField(g_view.task.record, x, y); }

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

void SetTask(const lesson::Task& task) {
  g_view.task = task;
  g_view.task.conditions = nullptr;
}

const lesson::TaskRecord& ChartRecord() { return g_view.task.record; }
const lesson::TaskModes& ChartModes() { return g_view.task.modes; }

void ComputeFieldBounds() { g_view.bounds = lesson::ComputeFieldBounds(g_view.task.record); }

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
