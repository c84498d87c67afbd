// The route of a task: its segments between the route points, and the
// test of a move against the segments not yet sailed. A leg counts only when
// the smallest unsailed segment is sailed in one move from its exact first
// point to its exact second point. Plain data and rules.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "lesson/task.h"

namespace simulation {

// Segment i runs from route point i - 1 to route point i, in world units;
// point 0 is the world origin.
struct RouteSegment {
  int16_t FromX = 0, FromY = 0, ToX = 0, ToY = 0;
};

// Indexed by segment number 1..32; entry 0 is unused.
using RouteTable = std::array<RouteSegment, lesson::kMaxRoutePoints + 1>;
// Segment numbers; room for 0..39.
using SegmentSet = std::bitset<40>;

// The segments of count route points (at most 32 are taken): the running
// sums of the points' displacements, in 16 bits.
RouteTable BuildRoute(const lesson::RoutePoint* points, int count);

// The segment that a move from (from_x, from_y) to (to_x, to_y) sails: the
// smallest unsailed one of 1..count, when the move matches both its ends
// exactly; 0 when it sails none. No other segment is looked at.
int SailedSegment(const RouteTable& route, const SegmentSet& remaining, int count, float from_x, float from_y,
                  float to_x, float to_y);

}  // namespace simulation
