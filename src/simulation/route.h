// The route of a task: its segments between the route points, the segments not
// yet sailed, and the legs drawn on the chart at the start of the task.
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

// Builds the segments of the current task's route, marks them all unsailed and
// draws each as a leg of the route group (colour 5, thick, solid, tagged with
// the number of its end point).
void SetUpRoute();

const RouteTable& RouteSegments();
SegmentSet& RemainingRoute();

}  // namespace simulation
