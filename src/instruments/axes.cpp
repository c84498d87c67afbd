// The aim point, the movable axes and the user lines, all kept as drawn items
// of the chart: the two axes in their own group, the dotted guide of a pending
// line in another, and each finished line with a dot at both ends among the
// pupil's lines.
#include "instruments/axes.h"

#include <cmath>

#include "base/colours.h"
#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"

namespace instruments {
namespace {

namespace colour = base::colour;

constexpr uint8_t kAxesColour = colour::kYellow;
constexpr uint8_t kLineColour = colour::kCyan;
constexpr uint8_t kEndDotSize = 3;

struct AxesState {
  AimPointValue aim;
  bool pending = false;
  LineStartPoint start;
};

AxesState g_state;

int16_t RoundToInt16(float v) { return static_cast<int16_t>(std::nearbyint(static_cast<long double>(v))); }

}  // namespace

const AimPointValue& AimPoint() { return g_state.aim; }

void SetAimPoint(float x, float y) { g_state.aim = {x, y}; }

bool MoveAxes(float x, float y) {
  const seaview::FieldBounds& field = seaview::FieldWorldBounds();
  // The bounds themselves are allowed.
  if (x < field.x_min || x > field.x_max || y < field.y_min || y > field.y_max) return false;
  seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kAxesGroup, seaview::kGuideGroup}));
  SetAimPoint(x, y);
  // The axis parallel to the world y axis, then the one parallel to x, each
  // across the whole field.
  const seaview::ChartPoint bottom = seaview::WorldToChart(x, field.y_min);
  const seaview::ChartPoint top = seaview::WorldToChart(x, field.y_max);
  seaview::AddAxis(bottom.x, bottom.y, top.x, top.y, kAxesColour, seaview::kAxesGroup, false);
  const seaview::ChartPoint left = seaview::WorldToChart(field.x_min, y);
  const seaview::ChartPoint right = seaview::WorldToChart(field.x_max, y);
  seaview::AddAxis(left.x, left.y, right.x, right.y, kAxesColour, seaview::kAxesGroup, true);
  if (g_state.pending) {
    const seaview::ChartPoint a = seaview::WorldToChart(x, y);
    const seaview::ChartPoint b = seaview::WorldToChart(g_state.start.x, g_state.start.y);
    seaview::AddSegment(a.x, a.y, b.x, b.y, kLineColour, seaview::kThin, seaview::kDotted, seaview::kGuideGroup, 0);
  }
  return true;
}

void ToggleUserLine() {
  if (!lesson::Modes().AxesAid) return;
  if (!g_state.pending) {
    // Nothing shows yet: the guide comes with the next move of the axes.
    g_state.pending = true;
    g_state.start = {RoundToInt16(g_state.aim.x), RoundToInt16(g_state.aim.y)};
    return;
  }
  g_state.pending = false;
  seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kGuideGroup}));
  const seaview::ChartPoint a = seaview::WorldToChart(g_state.aim.x, g_state.aim.y);
  const seaview::ChartPoint b = seaview::WorldToChart(g_state.start.x, g_state.start.y);
  seaview::AddSegment(a.x, a.y, b.x, b.y, kLineColour, seaview::kThick, seaview::kSolid, seaview::kUserLineGroup, 0);
  // A line of length zero gets one dot: the second equals the first.
  seaview::AddPoint(a.x, a.y, kLineColour, seaview::kUserLineGroup, kEndDotSize);
  seaview::AddPoint(b.x, b.y, kLineColour, seaview::kUserLineGroup, kEndDotSize);
  seaview::FullRedraw();
}

bool LinePending() { return g_state.pending; }
const LineStartPoint& LineStart() { return g_state.start; }
void ClearPendingLine() { g_state.pending = false; }

void ResetAxes() { g_state = {}; }

}  // namespace instruments
