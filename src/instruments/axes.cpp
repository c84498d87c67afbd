// The movable axes and the user lines, as drawn items of the chart.
#include "instruments/axes.h"

#include "base/colours.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"

namespace instruments {
namespace {

namespace colour = base::colour;

constexpr uint8_t kAxesColour = colour::kYellow;
constexpr uint8_t kLineColour = colour::kCyan;
constexpr uint8_t kEndDotSize = 3;

}  // namespace

void PlaceAxes(float x, float y, bool pending, int16_t start_x, int16_t start_y) {
  const seaview::FieldBounds& field = seaview::FieldWorldBounds();
  seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kAxesGroup, seaview::kGuideGroup}));
  // The axis parallel to the world y axis, then the one parallel to x, each
  // across the whole field.
  const seaview::ChartPoint bottom = seaview::WorldToChart(x, field.y_min);
  const seaview::ChartPoint top = seaview::WorldToChart(x, field.y_max);
  seaview::AddAxis(bottom.x, bottom.y, top.x, top.y, kAxesColour, seaview::kAxesGroup, false);
  const seaview::ChartPoint left = seaview::WorldToChart(field.x_min, y);
  const seaview::ChartPoint right = seaview::WorldToChart(field.x_max, y);
  seaview::AddAxis(left.x, left.y, right.x, right.y, kAxesColour, seaview::kAxesGroup, true);
  if (pending) {
    const seaview::ChartPoint a = seaview::WorldToChart(x, y);
    const seaview::ChartPoint b = seaview::WorldToChart(start_x, start_y);
    seaview::AddSegment(a.x, a.y, b.x, b.y, kLineColour, seaview::kThin, seaview::kDotted, seaview::kGuideGroup, 0);
  }
}

void DrawUserLine(float x, float y, int16_t start_x, int16_t start_y) {
  seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kGuideGroup}));
  const seaview::ChartPoint a = seaview::WorldToChart(x, y);
  const seaview::ChartPoint b = seaview::WorldToChart(start_x, start_y);
  seaview::AddSegment(a.x, a.y, b.x, b.y, kLineColour, seaview::kThick, seaview::kSolid, seaview::kUserLineGroup, 0);
  // A line of length zero gets one dot: the second equals the first.
  seaview::AddPoint(a.x, a.y, kLineColour, seaview::kUserLineGroup, kEndDotSize);
  seaview::AddPoint(b.x, b.y, kLineColour, seaview::kUserLineGroup, kEndDotSize);
  seaview::FullRedraw();
}

}  // namespace instruments
