// The route of a task: the segment table built from the route points and the
// route legs drawn on the chart.
#include "simulation/route.h"

#include "seaview/chart.h"
#include "seaview/drawn_items.h"

namespace simulation {
namespace {

RouteTable g_segments{};
SegmentSet g_remaining;

}  // namespace

void SetUpRoute() {
  const lesson::CurrentTask& task = lesson::Current();
  // The loader keeps at most 32 route points; the count is held to the table
  // all the same, so that no segment lands outside it.
  const int count = task.route_point_count < lesson::kMaxRoutePoints ? task.route_point_count : lesson::kMaxRoutePoints;
  g_segments = RouteTable{};
  g_remaining.reset();
  int16_t x = 0;
  int16_t y = 0;
  for (int i = 1; i <= count; ++i) {
    g_remaining.set(static_cast<std::size_t>(i));
    const lesson::RoutePoint& point = task.route[static_cast<std::size_t>(i - 1)];
    RouteSegment& s = g_segments[static_cast<std::size_t>(i)];
    s.FromX = x;
    s.FromY = y;
    s.ToX = static_cast<int16_t>(x + point.Dx);
    s.ToY = static_cast<int16_t>(y + point.Dy);
    const seaview::ChartPoint from = seaview::WorldToChart(s.FromX, s.FromY);
    const seaview::ChartPoint to = seaview::WorldToChart(s.ToX, s.ToY);
    seaview::AddSegment(from.x, from.y, to.x, to.y, 5, seaview::kThick, seaview::kSolid, seaview::kRouteGroup,
                        static_cast<uint8_t>(i));
    x = s.ToX;
    y = s.ToY;
  }
}

const RouteTable& RouteSegments() { return g_segments; }
SegmentSet& RemainingRoute() { return g_remaining; }

}  // namespace simulation
