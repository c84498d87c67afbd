// The rules of the game as plain functions: the ship's displacement in 16
// bits, the route test of one move, and which bases a stop or an Enter
// reaches.
#include <gtest/gtest.h>

#include <vector>

#include "lesson/task.h"
#include "simulation/model/bases.h"
#include "simulation/model/route.h"
#include "simulation/model/task_model.h"

namespace {

using simulation::Displacement;

lesson::TaskRecord Steps(int lx, int ly, int rx, int ry, int drift_x, int drift_y) {
  lesson::TaskRecord r;
  const int values[] = {lx, ly, rx, ry, drift_x, drift_y};
  for (int i = 0; i < 6; ++i) r.bytes[lesson::offset::kLeftStepX + i] = static_cast<uint8_t>(values[i]);
  return r;
}

TEST(Rules, TheDisplacementIsTheStepsTimesTheThrustsPlusTheDrift) {
  struct Case {
    lesson::TaskRecord record;
    int8_t l, r;
    Displacement expected;
  } cases[] = {
      {Steps(1, 0, 0, 1, 0, 0), 2, -3, {2, -3}},
      {Steps(1, 0, 0, 1, 1, 1), 0, 0, {1, 1}},      // the rule itself; a launch at 0, 0 never gets here
      {Steps(1, 0, 0, 1, 1, 1), -1, 0, {0, 1}},     // a left pupil's step down with the drift
      {Steps(2, 1, 1, 2, 0, 0), 1, 1, {3, 3}},
      {Steps(-128, 127, 127, -128, -128, 127), 8, -8, {-2168, 2167}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(simulation::ShipDisplacement(c.record, c.l, c.r), c.expected) << int{c.l} << "," << int{c.r};
}

TEST(Rules, OnlyTheSmallestOpenSegmentSailedExactlyCounts) {
  const std::vector<lesson::RoutePoint> points = {{2, 0}, {0, 2}, {-2, -2}};
  const simulation::RouteTable route = simulation::BuildRoute(points.data(), 3);
  EXPECT_EQ(route[2].FromX, 2);
  EXPECT_EQ(route[2].ToY, 2);
  EXPECT_EQ(route[3].ToX, 0);
  simulation::SegmentSet all;
  all.set(1).set(2).set(3);
  simulation::SegmentSet later = all;
  later.reset(1);
  struct Case {
    const char* what;
    simulation::SegmentSet open;
    float fx, fy, tx, ty;
    int expected;
  } cases[] = {
      {"the first leg", all, 0, 0, 2, 0, 1},
      {"straight to its end cuts across", all, 0, 0, 2, 2, 0},
      {"the second leg while the first is open", all, 2, 0, 2, 2, 0},
      {"the second leg once the first is sailed", later, 2, 0, 2, 2, 2},
      {"the first leg again once it is sailed", later, 0, 0, 2, 0, 0},
      {"a start half a unit off", later, 2.5f, 0, 2, 2, 0},
      {"all sailed", simulation::SegmentSet{}, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(simulation::SailedSegment(route, c.open, 3, c.fx, c.fy, c.tx, c.ty), c.expected) << c.what;
}

TEST(Rules, BasesAreReachedWhereTheShipStopsInNumberOrder) {
  const uint8_t hidden = lesson::flag::kHiddenBase;
  const std::vector<lesson::BaseEntry> bases = {{1, 0, 0}, {0, 0, hidden}, {1, 0, 0}, {2, -1, 0}, {0, 0, hidden}};
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 1, 0), (std::vector<int>{1, 3}));
  // Rounding to the nearest, halves to even.
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 1.4f, 0.4f), (std::vector<int>{1, 3}));
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 1.5f, 0), (std::vector<int>{}));
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 2.5f, -1), (std::vector<int>{4}));
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 0.5f, 0), (std::vector<int>{}));
  EXPECT_EQ(simulation::FloatingBasesAt(bases.data(), 5, 0, 0), (std::vector<int>{}));  // hidden ones are not floating
  EXPECT_EQ(simulation::HiddenBasesAt(bases.data(), 5, 0, 0), (std::vector<int>{2, 5}));
  EXPECT_EQ(simulation::HiddenBasesAt(bases.data(), 5, 1, 0), (std::vector<int>{}));
  // Only the bases of the task's count take part.
  EXPECT_EQ(simulation::HiddenBasesAt(bases.data(), 4, 0, 0), (std::vector<int>{2}));
}

}  // namespace
