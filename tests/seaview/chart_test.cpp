// Chart coordinates, the view and its scrolling.
#include <cmath>

#include "sea_fixture.h"
#include "seaview/drawn_items.h"

namespace {

using namespace seaview;
using seatest::SeaViewTest;
using seatest::SetBasis;

TEST_F(SeaViewTest, WorldAndChartMapBothWaysThroughTheBasis) {
  struct Case {
    int a, b, c, d;
    float x, y;
    ChartPoint chart;
  };
  const Case cases[] = {
      {20, 0, 0, -20, 1, 1, {20, -20}},
      {20, 0, 10, -17, 1, 1, {30, -17}},
      {20, 0, 10, -17, -3, 2, {-40, -34}},
      // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, -2.5 -> -2.
      {1, 0, 0, 1, 0.5f, 1.5f, {0, 2}},
      {1, 0, 0, 1, -2.5f, -0.5f, {-2, 0}},
  };
  for (const Case& c : cases) {
    SetBasis(c.a, c.b, c.c, c.d);
    EXPECT_EQ(WorldToChart(c.x, c.y), c.chart) << c.a << "," << c.b << "," << c.c << "," << c.d;
  }
  for (const Case& c : {cases[0], cases[1], cases[2]}) {
    SetBasis(c.a, c.b, c.c, c.d);
    float x = 99, y = 99;
    ASSERT_TRUE(ChartToWorld(c.chart.x, c.chart.y, x, y));
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

TEST_F(SeaViewTest, DegenerateBasisLeavesWorldPointAndBoundsAlone) {
  SetBasis(2, 4, 1, 2);  // determinant 0
  float x = 7, y = -7;
  EXPECT_FALSE(ChartToWorld(10, 10, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, -7);
  ComputeFieldBounds();
  EXPECT_GT(FieldWorldBounds().x_min, FieldWorldBounds().x_max);
  EXPECT_GT(FieldWorldBounds().y_min, FieldWorldBounds().y_max);
}

TEST_F(SeaViewTest, FarPointsSaturateInsteadOfWrapping) {
  SetBasis(127, 0, 0, 127);
  EXPECT_EQ(WorldToChart(1000, -1000), (ChartPoint{32767, -32768}));
  // A tiny skew basis gives a field whose world bounds are beyond 16 bits.
  SetBasis(1, 0, 127, 1);
  ComputeFieldBounds();
  EXPECT_EQ(FieldWorldBounds().x_min, -32768);
  EXPECT_EQ(FieldWorldBounds().x_max, 32767);
}

TEST_F(SeaViewTest, FieldBoundsAreWholeUnitsAroundTheField) {
  SetBasis(20, 0, 0, -20);
  ComputeFieldBounds();
  const FieldBounds& b = FieldWorldBounds();
  EXPECT_EQ(b.x_min, -14);
  EXPECT_EQ(b.x_max, 14);
  EXPECT_EQ(b.y_min, -24);
  EXPECT_EQ(b.y_max, 25);
}

TEST_F(SeaViewTest, FloorToInt) {
  const struct {
    long double x;
    int16_t floor;
  } cases[] = {{-0.5L, -1}, {-2, -2}, {2.7L, 2}, {0, 0}, {13.55L, 13}, {-13.6L, -14}, {1e9L, 32767}, {-1e9L, -32768}};
  for (const auto& c : cases) EXPECT_EQ(FloorToInt(c.x), c.floor) << static_cast<double>(c.x);
}

TEST_F(SeaViewTest, ViewAndFieldTestsAreInclusive) {
  // With the basis (1, 0, 0, 1) a world point is its own chart pixel.
  EXPECT_EQ(ViewX(), -272);
  EXPECT_EQ(ViewY(), -160);
  EXPECT_TRUE(PointInView(0, ViewY() + 319));
  EXPECT_FALSE(PointInView(0, ViewY() + 320));
  EXPECT_TRUE(PointInView(-272, -160));
  EXPECT_FALSE(PointInView(-273, 0));
  EXPECT_TRUE(PointInField(271, 479));
  EXPECT_FALSE(PointInField(272, 0));
  EXPECT_FALSE(PointInField(0, -481));
  EXPECT_TRUE(PointInRect(5, 5, 0, 1, 10, 9));
  EXPECT_EQ(LastRectTop(), 1);
  EXPECT_EQ(LastRectBottom(), 9);
  // The rectangle is remembered whatever the answer.
  EXPECT_FALSE(PointInRect(50, 5, 0, 2, 10, 8));
  EXPECT_EQ(LastRectTop(), 2);
  EXPECT_EQ(LastRectBottom(), 8);
}

TEST_F(SeaViewTest, PageViewStepsWithinTheFieldAndRedraws) {
  const uint64_t before = platform::vga::ChangeCount();
  PageView(kPageDown);
  EXPECT_EQ(ScrollStep(), 1);
  EXPECT_EQ(ViewY(), -80);
  EXPECT_GT(platform::vga::ChangeCount(), before) << "a scroll redraws the view";

  SetScrollStep(4);
  ApplyScrollStep();
  EXPECT_EQ(ViewY(), 160);
  uint64_t count = platform::vga::ChangeCount();
  PageView(kPageDown);
  PageView(1);  // no direction
  EXPECT_EQ(ScrollStep(), 4);
  EXPECT_EQ(platform::vga::ChangeCount(), count) << "nothing is redrawn at the end of the range";

  SetScrollStep(-4);
  ApplyScrollStep();
  EXPECT_EQ(ViewY(), -480);
  count = platform::vga::ChangeCount();
  PageView(kPageUp);
  EXPECT_EQ(ScrollStep(), -4);
  EXPECT_EQ(platform::vga::ChangeCount(), count);
}

TEST_F(SeaViewTest, FollowPointBringsThePointToTheMiddle) {
  struct Case {
    int8_t step;
    int16_t row;  // chart row of the point (world y with the basis 1, 0, 0, 1)
    int8_t new_step;
  };
  const Case cases[] = {
      {0, -200, -2},  // 40 rows above the view: d = -200, round(-2.5) = -2
      {0, 160, 2},    // 1 row below: d = 161, round(2.0125) = 2
      {0, -161, -2},  // 1 row above: the point lies 159 rows below the new top
      {3, 479, 4},    // below the lowest view position: held at 4
      {0, 100, 0},    // in view: nothing
      {0, 480, 0},    // off the field: nothing
  };
  for (const Case& c : cases) {
    SetScrollStep(c.step);
    ApplyScrollStep();
    AddMark(0, 0, 0);
    FollowPoint(0, 0, c.row);
    EXPECT_EQ(ScrollStep(), c.new_step) << "row " << c.row;
    EXPECT_EQ(ViewY(), 80 * c.new_step - 160);
    ClearMarks();
  }
}

TEST_F(SeaViewTest, FollowPointPutsTheFollowedMarkWhereItWasDrawn) {
  seaview::RegisterSprite(seatest::SquareSprite(14, 3));
  AddMark(0, 0, 0);
  ShowAllMarks();
  // The mark was drawn at the origin; its world position has run ahead.
  SetMarkWorldPosition(0, 0, 150);
  FollowPoint(0, 0, 180);  // d = 181, two steps down
  EXPECT_EQ(ScrollStep(), 2);
  EXPECT_EQ(MarkAt(0).WorldX, 0);
  EXPECT_EQ(MarkAt(0).WorldY, 0);
}

}  // namespace
