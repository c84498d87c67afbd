// The movable axes and the user lines as items of the chart: the two axes
// across the field, the dotted guide of a pending line, a finished line with
// its end dots, and a line of length zero. Where the axes may stand and when a
// line is under way is the task model's (tests/simulation).
#include <ostream>
#include <vector>

#include "instrument_fixture.h"
#include "instruments/axes.h"
#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"

namespace {

using namespace instruments;
using namespace seaview;
using insttest::InstrumentsTest;
using seatest::ScreenPixel;

// One item as the tests compare them.
struct Item {
  int group;
  char kind;  // 'A' axis, 'S' segment, 'P' point
  int x, y, dx, dy;
  int colour, thickness, style;
  friend bool operator==(const Item&, const Item&) = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.group << " " << i.kind << " " << i.x << "," << i.y << " " << i.dx << "," << i.dy << " c"
            << i.colour << " t" << i.thickness << " s" << i.style << "}";
}

std::vector<Item> Items() {
  std::vector<Item> out;
  for (int n = 0; n < ItemCount(); ++n) {
    const ChartItem& item = ItemAt(n);
    if (const auto* a = dynamic_cast<const AxisItem*>(&item)) {
      out.push_back({a->Group, 'A', a->StartX, a->StartY, a->OffsetX, a->OffsetY, a->Colour, a->Thickness,
                     a->AlongX ? 1 : 0});
    } else if (const auto* s = dynamic_cast<const SegmentItem*>(&item)) {
      out.push_back({s->Group, 'S', s->StartX, s->StartY, s->OffsetX, s->OffsetY, s->Colour, s->Thickness,
                     s->LineStyle});
    } else if (const auto* p = dynamic_cast<const PointItem*>(&item)) {
      out.push_back({p->Group, 'P', p->CentreX, p->CentreY, 0, 0, p->Colour, p->Size, 0});
    }
  }
  return out;
}

std::vector<Item> OfGroup(int group) {
  std::vector<Item> out;
  for (const Item& i : Items())
    if (i.group == group) out.push_back(i);
  return out;
}

// An upright basis of 20 pixels a unit: the field's world bounds are
// x -14..14, y -24..25, and world (x, y) is chart (20 x, -20 y).
class AxesTest : public InstrumentsTest {
 protected:
  // The task the chart draws: that basis and these mode flags, nothing else.
  static void SetTask(uint8_t mode_flags) {
    lesson::TaskRecord record;
    record.bytes[lesson::offset::kXUnitDx] = 20;
    record.bytes[lesson::offset::kYUnitDy] = static_cast<uint8_t>(-20);
    record.bytes[lesson::offset::kModeFlags] = mode_flags;
    seaview::SetTask(lesson::TaskOfRecord(record));
  }

  void SetUp() override {
    InstrumentsTest::SetUp();
    SetTask(lesson::flag::kAxesAid);
    ComputeFieldBounds();
    SetChartViewport();
  }
};

TEST_F(AxesTest, AxesCrossTheWholeFieldThroughThePoint) {
  PlaceAxes(3, -2, false, 0, 0);
  // Along world y from y -24 to 25, then along world x from x -14 to 14; the
  // second field of `style` holds AlongX.
  const std::vector<Item> expected = {{9, 'A', 60, 480, 0, -980, 13, 1, 0}, {9, 'A', -280, 40, 560, 0, 13, 1, 1}};
  EXPECT_EQ(Items(), expected);
  // Placing them again replaces them; by itself it draws nothing.
  const std::vector<uint8_t> screen = seatest::VisiblePage();
  PlaceAxes(4, -2, false, 0, 0);
  EXPECT_EQ(OfGroup(9).size(), 2u);
  EXPECT_EQ(OfGroup(9)[0].x, 80);
  EXPECT_EQ(seatest::VisiblePage(), screen);
}

TEST_F(AxesTest, APendingLinesGuideThenTheThickLineWithDots) {
  PlaceAxes(1, 0, true, 0, 0);
  const std::vector<Item> guide1 = {{10, 'S', 0, 0, 20, 0, 4, 1, 1}};
  EXPECT_EQ(OfGroup(10), guide1);
  PlaceAxes(2, 0, true, 0, 0);
  const std::vector<Item> guide2 = {{10, 'S', 0, 0, 40, 0, 4, 1, 1}};
  EXPECT_EQ(OfGroup(10), guide2);

  DrawUserLine(2, 0, 0, 0);
  EXPECT_TRUE(OfGroup(10).empty());
  const std::vector<Item> line = {{6, 'S', 0, 0, 40, 0, 4, 3, 0}, {6, 'P', 40, 0, 0, 0, 4, 3, 0},
                                  {6, 'P', 0, 0, 0, 0, 4, 3, 0}};
  EXPECT_EQ(OfGroup(6), line);
  EXPECT_EQ(OfGroup(9).size(), 2u) << "the axes stay";

  // The view was redrawn: chart (px, py) is screen (px + 320, py + 240). The
  // line is three rows thick (the axis along x runs over its middle row)...
  for (int x = 322; x <= 338; ++x) {
    EXPECT_EQ(ScreenPixel(x, 239), 4) << x;
    EXPECT_EQ(ScreenPixel(x, 241), 4) << x;
    EXPECT_EQ(ScreenPixel(x, 240), 13) << x;
  }
  // ...and ends in a dot at each end, reaching 3 pixels beyond them.
  EXPECT_EQ(ScreenPixel(317, 239), 4);
  EXPECT_EQ(ScreenPixel(363, 239), 4);
  EXPECT_NE(ScreenPixel(317, 236), 4);
}

TEST_F(AxesTest, ALineOfLengthZeroHasOneDot) {
  PlaceAxes(-3, 2, false, 0, 0);
  DrawUserLine(-3, 2, -3, 2);
  const std::vector<Item> line = {{6, 'S', -60, -40, 0, 0, 4, 3, 0}, {6, 'P', -60, -40, 0, 0, 4, 3, 0}};
  EXPECT_EQ(OfGroup(6), line);
}

TEST_F(AxesTest, ErasingThePupilsLinesLeavesAPendingGuide) {
  PlaceAxes(0, 0, false, 0, 0);
  DrawUserLine(0, 0, 0, 0);  // a first line, of length zero
  PlaceAxes(0, 1, true, 0, 0);
  DeleteGroups(MakeGroupSet({kUserLineGroup}));
  EXPECT_TRUE(OfGroup(6).empty());
  const std::vector<Item> guide = {{10, 'S', 0, -20, 0, 20, 4, 1, 1}};
  EXPECT_EQ(OfGroup(10), guide);
  DrawUserLine(0, 1, 0, 0);
  const std::vector<Item> line = {{6, 'S', 0, -20, 0, 20, 4, 3, 0}, {6, 'P', 0, -20, 0, 0, 4, 3, 0},
                                  {6, 'P', 0, 0, 0, 0, 4, 3, 0}};
  EXPECT_EQ(OfGroup(6), line);
}

}  // namespace
