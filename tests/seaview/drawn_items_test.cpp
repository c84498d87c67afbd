// The item list: group order, the duplicate rule, erasing and hiding groups;
// and what the three kinds of item draw.
#include <vector>

#include "platform/bgi.h"
#include "sea_fixture.h"
#include "seaview/drawn_items.h"

namespace {

using namespace seaview;
using seatest::ChartPixel;
using seatest::SeaViewTest;
using seatest::SetBasis;

// Gives the groups in list order, which is also the drawing order, so items further on lie on top.
std::vector<int> Groups() {
  std::vector<int> out;
  for (int i = 0; i < ItemCount(); ++i) out.push_back(ItemAt(i).Group);
  return out;
}

std::vector<int> Tags() {
  std::vector<int> out;
  for (int i = 0; i < ItemCount(); ++i) out.push_back(ItemAt(i).Tag);
  return out;
}

// Takes ints so that tests can pass loop values without casts; they must fit the narrower types of
// AddSegment. Tests that leave out the group get the track's, group 2.
void Segment(int x1, int y1, int x2, int y2, int group = 2, int tag = 0, int colour = 11) {
  AddSegment(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2),
             static_cast<uint8_t>(colour), kThick, kSolid, static_cast<uint8_t>(group), static_cast<uint8_t>(tag));
}

TEST_F(SeaViewTest, SegmentsAreStoredLeftToRight) {
  Segment(10, 0, 0, 5);
  ASSERT_EQ(ItemCount(), 1);
  // The reference form of dynamic_cast throws when the item is of another type, which fails the
  // test.
  const auto& s = dynamic_cast<const SegmentItem&>(ItemAt(0));
  EXPECT_EQ(s.StartX, 0);
  EXPECT_EQ(s.StartY, 5);
  EXPECT_EQ(s.OffsetX, 10);
  EXPECT_EQ(s.OffsetY, -5);
}

TEST_F(SeaViewTest, VisibleDuplicatesAreNotAddedAgain) {
  Segment(0, 0, 10, 5);
  Segment(0, 0, 10, 5, 6, 7);  // group and tag are not compared
  EXPECT_EQ(ItemCount(), 1);
  Segment(10, 5, 0, 0);  // traced back: the same once ordered by x
  EXPECT_EQ(ItemCount(), 1);
  Segment(0, 0, 10, 5, 2, 0, 12);  // another colour
  EXPECT_EQ(ItemCount(), 2);

  ItemAt(0).SetHidden(true);
  Segment(0, 0, 10, 5);  // its twin is hidden: a new visible one
  EXPECT_EQ(ItemCount(), 3);

  // A vertical segment keeps its direction: down and up differ in StartY.
  Segment(50, 0, 50, 10);
  // With equal x there is nothing to order the ends by: start y 0 with offset 10 and start y 10
  // with offset -10 count as two items.
  Segment(50, 10, 50, 0);
  EXPECT_EQ(ItemCount(), 5);

  AddPoint(3, 3, 11, 2, 3);
  AddPoint(3, 3, 11, 6, 1);  // size is not compared
  EXPECT_EQ(ItemCount(), 6);
  AddPoint(3, 3, 4, 6, 1);
  EXPECT_EQ(ItemCount(), 7);

  // An axis is never taken for a segment, and is itself never refused as one.
  AddAxis(0, 0, 10, 5, 11, 9, true);
  AddAxis(0, 0, 10, 5, 11, 9, true);
  EXPECT_EQ(ItemCount(), 9);
}

TEST_F(SeaViewTest, ItemsStayInGroupOrder) {
  Segment(0, 0, 1, 0, 0, 1);
  Segment(0, 0, 2, 0, 2, 2);
  Segment(0, 0, 3, 0, 9, 3);
  Segment(0, 0, 4, 0, 6, 4);
  // A new item goes behind those of its own group and before any higher one: tag 4 of group 6
  // lands before tag 3 of group 9, and tag 5 right after tag 2.
  Segment(0, 0, 5, 0, 2, 5);
  EXPECT_EQ(Groups(), (std::vector<int>{0, 2, 2, 6, 9}));
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 5, 4, 3}));
}

TEST_F(SeaViewTest, DeletingGroupsKeepsTheOthersInOrder) {
  const int groups[] = {0, 2, 2, 6, 6, 9};
  // Each segment ends at another x, or the duplicate rule would drop some of them.
  for (int i = 0; i < 6; ++i) Segment(0, 0, i + 1, 0, groups[i], i);
  DeleteGroups(MakeGroupSet({6}));
  EXPECT_EQ(Groups(), (std::vector<int>{0, 2, 2, 9}));
  EXPECT_EQ(Tags(), (std::vector<int>{0, 1, 2, 5}));
  DeleteGroups(MakeGroupSet({7}));
  EXPECT_EQ(ItemCount(), 4);
  DeleteGroups(GroupRange(0, 15));
  EXPECT_EQ(ItemCount(), 0);
}

TEST_F(SeaViewTest, HidingAndFindingByGroup) {
  Segment(0, 0, 1, 0, 0, 1);
  Segment(0, 0, 2, 0, 2, 0);
  AddAxis(0, 0, 9, 0, 13, 0, true);  // group 0, tag 0: not a segment for FindSegment
  EXPECT_EQ(FindSegment(0, 0), nullptr);
  SetGroupsHidden(MakeGroupSet({0}), true);
  // Group order puts the segment and the axis of group 0 at 0 and 1, ahead of the group 2 segment
  // that was added before the axis.
  EXPECT_TRUE(ItemAt(0).Hidden);
  EXPECT_TRUE(ItemAt(1).Hidden);
  EXPECT_FALSE(ItemAt(2).Hidden);
  SegmentItem* leg = FindSegment(0, 1);
  ASSERT_NE(leg, nullptr);  // hidden or not
  EXPECT_EQ(leg->OffsetX, 1);
  EXPECT_EQ(FindSegment(0, 2), nullptr);
  DeleteGroups(GroupRange(0, 255));
  EXPECT_EQ(FindSegment(0, 1), nullptr);
}

TEST_F(SeaViewTest, AFullListRefusesNewItems) {
  // Every segment needs its own start, since a repeated one would be refused as a duplicate and
  // the list would not fill. For i = 501 it runs from (1, 1) to (2, 1).
  for (int i = 0; i < kMaxItems; ++i) Segment(i % 500, i / 500, i % 500 + 1, i / 500);
  ASSERT_EQ(ItemCount(), kMaxItems);
  Segment(0, 100, 5, 100);
  AddPoint(0, 100, 4, 6, 1);
  AddAxis(0, 100, 5, 100, 13, 9, true);
  EXPECT_EQ(ItemCount(), kMaxItems);
}

// Adds the chart viewport to the shared set-up, because these tests draw through RedrawItems and
// read the pixels back.
class ItemDrawingTest : public SeaViewTest {
 protected:
  void SetUp() override {
    SeaViewTest::SetUp();
    SetChartViewport();
  }
};

TEST_F(ItemDrawingTest, AxisTicksStandAtEveryWholeUnitBetweenTheEnds) {
  SetBasis(20, 0, 0, -20);
  AddAxis(100, 0, -100, 0, 13, kAxesGroup, true);
  RedrawItems();
  for (int x = -100; x <= 100; ++x) EXPECT_EQ(ChartPixel(x, 0), 13) << x;
  for (int x = -110; x <= 110; ++x) {
    // That makes nine ticks, from -80 to 80; the ends get none. Row 0 is left out below because
    // the axis line itself covers it.
    const bool tick = x % 20 == 0 && x > -100 && x < 100;
    for (int y : {-3, -2, -1, 1, 2, 3}) EXPECT_EQ(ChartPixel(x, y) == 13, tick) << x << "," << y;
    EXPECT_NE(ChartPixel(x, -4), 13);
    EXPECT_NE(ChartPixel(x, 4), 13);
  }
}

TEST_F(ItemDrawingTest, ObliqueAxisTicksFollowTheOtherBasisStep) {
  SetBasis(20, 0, 10, -17);
  // Along world y: steps of (10, -17), ticks along (20, 0), 3 pixels each side.
  AddAxis(0, 0, 40, -68, 13, kAxesGroup, false);
  RedrawItems();
  // The axis is four steps long and its end gets no tick, so k stops at 3. For k = 1 the tick runs
  // from (7, -17) to (13, -17).
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(ChartPixel(10 * k - 3, -17 * k), 13) << k;
    EXPECT_EQ(ChartPixel(10 * k + 3, -17 * k), 13) << k;
    EXPECT_NE(ChartPixel(10 * k + 4, -17 * k), 13) << k;
  }
}

TEST_F(ItemDrawingTest, AxesOfAZeroBasisStepGetNoTicks) {
  SetBasis(0, 0, 0, -20);
  AddAxis(-50, 0, 50, 0, 13, kAxesGroup, true);
  RedrawItems();  // must come back: the unit step along x has zero length
  // The line itself is still drawn when its ticks are not.
  EXPECT_EQ(ChartPixel(0, 0), 13);
  EXPECT_NE(ChartPixel(0, 2), 13);
}

TEST_F(ItemDrawingTest, PointsAreDiamondsOfTheirSize) {
  AddPoint(0, 0, 11, kTrackGroup, 3);
  AddPoint(40, 0, 4, kUserLineGroup, 1);
  RedrawItems();
  for (const auto& [dx, dy] : {std::pair{0, -3}, {3, 0}, {0, 3}, {-3, 0}}) EXPECT_EQ(ChartPixel(dx, dy), 11);
  // Only the outline is drawn, so the centre keeps what was there.
  EXPECT_NE(ChartPixel(0, 0), 11);
  EXPECT_NE(ChartPixel(0, -5), 11);
  EXPECT_NE(ChartPixel(5, 0), 11);
  for (const auto& [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) EXPECT_EQ(ChartPixel(40 + dx, dy), 4);
  EXPECT_NE(ChartPixel(40, 0), 4);
  EXPECT_NE(ChartPixel(42, 0), 4);
}

TEST_F(ItemDrawingTest, HiddenItemsAreNotDrawnAndHigherGroupsLieOnTop) {
  Segment(-20, 0, 20, 0, kUserLineGroup, 0, 4);
  Segment(0, -20, 0, 20, kTrackGroup, 0, 11);
  Segment(-20, 10, 20, 10, kTrackGroup, 0, 12);
  SetGroupsHidden(MakeGroupSet({kTrackGroup}), true);
  Segment(-20, 10, 20, 10, kRouteGroup, 0, 5);  // under the hidden track
  RedrawItems();
  EXPECT_EQ(ChartPixel(0, 0), 4);
  EXPECT_NE(ChartPixel(0, -10), 11);
  EXPECT_EQ(ChartPixel(0, 10), 5);
  SetGroupsHidden(MakeGroupSet({kTrackGroup}), false);
  RedrawItems();
  EXPECT_EQ(ChartPixel(0, -10), 11);
  EXPECT_EQ(ChartPixel(0, 0), 4) << "group 6 is drawn over group 2";
  EXPECT_EQ(ChartPixel(5, 10), 12) << "group 2 is drawn over group 0";
}

TEST_F(ItemDrawingTest, ItemsAreDrawnRelativeToTheViewAndClipped) {
  // Step 4 puts the top of the view at 80 * 4 - 160 = 160, so chart row 200 appears at video row
  // 40.
  SetScrollStep(4);
  ApplyScrollStep();  // view rows 160..479
  Segment(-300, 200, 300, 200, kTrackGroup, 0, 11);
  RedrawItems();
  EXPECT_EQ(seatest::VideoPixel(0, 40), 11);
  EXPECT_EQ(seatest::VideoPixel(543, 40), 11);
  // Video column 544 would be chart column 272, still inside a segment that runs to 300, so only
  // clipping can leave it undrawn.
  EXPECT_NE(seatest::VideoPixel(544, 40), 11) << "clipped at the edge of the work area";
}

}  // namespace
