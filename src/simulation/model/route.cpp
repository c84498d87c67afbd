// The route table built from the route points and the test of one move
// against the route.
#include "simulation/model/route.h"

#include <algorithm>

namespace simulation {
RouteTable BuildRoute(const lesson::RoutePoint* points, int count) {
  RouteTable table{};
  int16_t x = 0;
  int16_t y = 0;
  for (int i = 1; i <= std::min(count, lesson::kMaxRoutePoints); ++i) {
    RouteSegment& s = table[static_cast<std::size_t>(i)];
    s.FromX = x;
    s.FromY = y;
    s.ToX = static_cast<int16_t>(x + points[i - 1].Dx);
    s.ToY = static_cast<int16_t>(y + points[i - 1].Dy);
    x = s.ToX;
    y = s.ToY;
  }
  return table;
}

int SailedSegment(const RouteTable& route, const SegmentSet& remaining, int count, float from_x, float from_y,
                  float to_x, float to_y) {
  const int last = std::min(count, lesson::kMaxRoutePoints);
  int s = 1;
  while (s <= last && !remaining.test(static_cast<std::size_t>(s))) ++s;
  if (s > last) return 0;
  const RouteSegment& segment = route[static_cast<std::size_t>(s)];
  // The whole numbers of the segment against the ship's real positions,
  // exactly: a move that ends anywhere else sails nothing.
  const bool sails = from_x == segment.FromX && from_y == segment.FromY && to_x == segment.ToX && to_y == segment.ToY;
  return sails ? s : 0;
}

}  // namespace simulation
