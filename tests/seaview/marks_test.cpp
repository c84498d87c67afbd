// Marks: the slot rules, drawing order and saved backgrounds, and the moves
// of a mark with the slide frame by frame.
#include <vector>

#include "raster/draw.h"
#include "sea_fixture.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"

namespace {

using namespace seaview;
using seatest::ScreenPixel;
using seatest::SeaViewTest;
using seatest::SetBasis;

constexpr uint8_t kShip = 0;

class MarksTest : public SeaViewTest {
 protected:
  void SetUp() override {
    SeaViewTest::SetUp();
    // Sprites 0..8 as the start-up registers them; 0 (the ship) yellow, 7
    // (the submarine) light blue, the others grey.
    for (int i = 0; i < 9; ++i)
      RegisterSprite(seatest::SquareSprite(i == 0 ? 14 : i == 7 ? 9 : 8, 3));
    SetChartViewport();
  }

  // The chart x of the ship sprite's hot spot as it stands on the screen in
  // row `row`, found from its colour; -1000 when it is not there.
  static int ShipOnScreenX(int row) {
    for (int x = 0; x < 640; ++x)
      if (ScreenPixel(x, row) == 14) return x + 1 - kViewScreenX + ViewX();
    return -1000;
  }
};

TEST_F(MarksTest, SlotsAreFilledInOrderAndFreedByClearing) {
  AddMark(3, -128, 0);
  EXPECT_TRUE(IsMarkUsed(0));
  EXPECT_EQ(MarkAt(0).SpriteNo, 3);
  for (int i = 1; i < kMarkSlots; ++i) AddMark(5, 1, 1);
  AddMark(8, 2, 2);  // all slots used: nothing
  for (int i = 1; i < kMarkSlots; ++i) ASSERT_EQ(MarkAt(static_cast<uint8_t>(i)).SpriteNo, 5);
  ClearMarks();
  for (int i = 0; i < kMarkSlots; ++i) ASSERT_FALSE(IsMarkUsed(static_cast<uint8_t>(i)));
}

TEST_F(MarksTest, AMarkAtMinus128IsDrawnAndMovesLikeAnyOther) {
  // One chart pixel a world unit: (-128, -128) lies inside the view.
  const auto pixel_at = [](int x, int y) { return ScreenPixel(x - ViewX() + kViewScreenX, y - ViewY() + kViewScreenY); };
  AddMark(8, -128, -128);  // a base
  AddMark(kShip, 0, 0);
  ASSERT_TRUE(IsMarkUsed(0));
  EXPECT_EQ(MarkAt(1).SpriteNo, kShip) << "the base's slot is taken";
  FullRedraw();
  EXPECT_EQ(pixel_at(-128, -128), 8) << "the base is drawn";
  EXPECT_EQ(pixel_at(0, 0), 14);

  // The ship sails onto the base: drawn over it, found there, still a mark.
  MoveMarkTo(kShip, -128, -128, false, 11, kThick, kTrackGroup);
  EXPECT_TRUE(IsMarkUsed(1));
  EXPECT_EQ(pixel_at(-128, -128), 14);
  int16_t x = 0, y = 0;
  ASSERT_TRUE(FindMark(kShip, x, y));
  EXPECT_EQ(x, -128);
  EXPECT_EQ(y, -128);
  AddMark(7, 5, 5);
  EXPECT_EQ(MarkAt(2).SpriteNo, 7) << "neither mark's slot is handed out again";

  // And on from there, leaving the base in sight.
  MoveMarkTo(kShip, -100, -128, false, 11, kThick, kTrackGroup);
  EXPECT_EQ(pixel_at(-100, -128), 14);
  EXPECT_EQ(pixel_at(-128, -128), 8);
  ClearMarks();
  EXPECT_FALSE(IsMarkUsed(0));
}

TEST_F(MarksTest, FindMarkRoundsTheLowestUsedMark) {
  AddMark(2, 9, 9);
  AddMark(kShip, 0, 0);
  AddMark(kShip, 7, 7);
  SetMarkWorldPosition(1, 2.5f, -0.5f);
  int16_t x = 99, y = 99;
  EXPECT_TRUE(FindMark(kShip, x, y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
  x = y = 99;
  EXPECT_FALSE(FindMark(6, x, y));
  EXPECT_EQ(x, 99);
  EXPECT_EQ(y, 99);
  EXPECT_EQ(RaiseMark(6), kNoMark);
  MoveMarkTo(6, 1, 1, true, 4, 1, kUserLineGroup);
  EXPECT_EQ(ItemCount(), 0);
}

TEST_F(MarksTest, HidingAllPutsBackTheScreenUnderOverlappingMarks) {
  // Something to cover: a few boxes on the visible page.
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  for (int i = 0; i < 8; ++i) raster::FillBox(static_cast<int16_t>(300 + 3 * i), 230, 340, static_cast<int16_t>(232 + i), static_cast<uint8_t>(i + 1));
  raster::DrawPageOffset() = 0;
  AddMark(3, 0, 0);
  AddMark(kShip, 1, 1);  // overlaps the first
  AddMark(5, 100, 50);  // a third, apart from the others
  const std::vector<uint8_t> bare = seatest::VisiblePage();
  ShowAllMarks();
  EXPECT_TRUE(MarksShown());
  EXPECT_EQ(ScreenPixel(321, 241), 14) << "the later mark lies on top";
  const std::vector<uint8_t> marked = seatest::VisiblePage();
  EXPECT_NE(marked, bare);
  HideAllMarks();
  EXPECT_EQ(seatest::VisiblePage(), bare);
  ShowAllMarks();
  EXPECT_EQ(seatest::VisiblePage(), marked);
  ShowAllMarks();  // already shown: nothing drawn twice
  HideAllMarks();
  EXPECT_EQ(seatest::VisiblePage(), bare);
  EXPECT_EQ(raster::DrawPageOffset(), 0);
}

TEST_F(MarksTest, MarksOutsideTheViewAreNotDrawn) {
  AddMark(kShip, 0, 200);  // chart row 200, below the view
  const std::vector<uint8_t> bare = seatest::VisiblePage();
  ShowAllMarks();
  EXPECT_EQ(seatest::VisiblePage(), bare);
  EXPECT_FALSE(MarkAt(0).SavedBackground);
}

TEST_F(MarksTest, RaisingTheShipPutsItOverTheSubmarine) {
  AddMark(kShip, 0, 0);
  AddMark(7, 0, 0);
  ShowAllMarks();
  EXPECT_EQ(ScreenPixel(320, 240), 9);
  EXPECT_EQ(RaiseMark(kShip), 1);
  EXPECT_EQ(MarkAt(0).SpriteNo, 7);
  EXPECT_EQ(MarkAt(1).SpriteNo, kShip);
  EXPECT_EQ(ScreenPixel(320, 240), 14);
  HideAllMarks();
  EXPECT_NE(ScreenPixel(320, 240), 14);
  EXPECT_NE(ScreenPixel(320, 240), 9);
}

TEST_F(MarksTest, SlidesShowTheSpriteEveryThreePixels) {
  struct Case {
    int distance;
    std::vector<int> frames;  // where the sprite stands on screen at each frame
  };
  // The first frame still shows the start; the last one, MoveMark's own,
  // shows where the slide stopped before the mark is put on the end point.
  const Case cases[] = {
      {10, {0, 3, 6, 9}},
      {3, {0, 3}},
      {2, {0, 3}},  // one pixel beyond the end
      {-7, {0, -3, -6}},
      {0, {0}},  // nothing to slide
  };
  for (const Case& c : cases) {
    ClearMarks();
    DeleteGroups(GroupRange(0, 255));
    AddMark(kShip, 0, 0);
    FullRedraw();
    std::vector<int> seen;
    host_.on_frame = [&] { seen.push_back(ShipOnScreenX(240)); };
    MoveMarkTo(kShip, c.distance, 0, false, 11, kThick, kTrackGroup);
    host_.on_frame = nullptr;
    EXPECT_EQ(seen, c.frames) << c.distance;
    EXPECT_EQ(ShipOnScreenX(240), c.distance);
    EXPECT_EQ(MarkAt(0).WorldX, c.distance);
  }
}

TEST_F(MarksTest, SlideDownPastTheViewScrollsAndGoesOn) {
  SetBasis(1, 0, 0, 2);  // one world unit down is two chart rows
  AddMark(kShip, 0, 0);
  FullRedraw();
  std::vector<int> rows;
  host_.on_frame = [&] { rows.push_back(MarkAt(0).DrawY); };
  MoveMarkTo(kShip, 0, 100, false, 11, kThick, kTrackGroup);
  host_.on_frame = nullptr;
  // The ship crossed row 159 and the view went two steps down: rows 0..319.
  EXPECT_EQ(ScrollStep(), 2);
  // The slide never went back: every frame 3 rows on from the last.
  ASSERT_GE(rows.size(), 60u);
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) EXPECT_EQ(rows[k] - rows[k - 1], 3) << k;
  EXPECT_EQ(MarkAt(0).DrawY, 200);
  EXPECT_EQ(ScreenPixel(320, 200 - ViewY() + kViewScreenY), 14);
}

TEST_F(MarksTest, EveryMoveLeavesItsTrack) {
  AddMark(3, 0, 1);  // the pencil
  AddMark(kShip, 0, 0);
  MoveMarkTo(kShip, 6, -4, false, 11, kThick, kTrackGroup);
  ASSERT_EQ(ItemCount(), 2);
  const auto& leg = dynamic_cast<const SegmentItem&>(ItemAt(0));
  EXPECT_EQ(leg.StartX, 0);
  EXPECT_EQ(leg.OffsetX, 6);
  EXPECT_EQ(leg.OffsetY, -4);
  EXPECT_EQ(leg.Thickness, kThick);
  EXPECT_EQ(dynamic_cast<const PointItem&>(ItemAt(1)).Size, 3);

  // A zero move adds a zero-length segment and a diamond once; a second adds nothing.
  MoveMarkTo(kShip, 6, -4, false, 11, kThick, kTrackGroup);
  EXPECT_EQ(ItemCount(), 4);
  MoveMarkTo(kShip, 6, -4, false, 11, kThick, kTrackGroup);
  EXPECT_EQ(ItemCount(), 4);

  // The pencil jumps: no frame of a slide, a thin diamond.
  host_.frames = 0;
  MoveMarkTo(3, 1, 1, true, 4, kThin, kUserLineGroup);
  EXPECT_EQ(host_.frames, 0);
  const auto& diamond = dynamic_cast<const PointItem&>(ItemAt(ItemCount() - 1));
  EXPECT_EQ(diamond.Size, 1);
  EXPECT_EQ(diamond.CentreX, 0) << "the diamond marks where the jump started";
  EXPECT_EQ(diamond.CentreY, 1);
  EXPECT_EQ(ScreenPixel(321, 241), 8) << "the pencil stands at its new place";
}

TEST_F(MarksTest, SlidesBeyondEightBitTargetsStayBounded) {
  // A field of 272 units across: the slide's target is held at 127, the
  // mark still ends at its world position.
  AddMark(kShip, 0, 0);
  std::vector<int> columns;
  host_.on_frame = [&] { columns.push_back(MarkAt(0).DrawX); };
  MoveMarkTo(kShip, 200, 0, false, 11, kThick, kTrackGroup);
  host_.on_frame = nullptr;
  EXPECT_EQ(MarkAt(0).WorldX, 200);
  ASSERT_FALSE(columns.empty());
  EXPECT_LT(columns.size(), 100u);
  for (int x : columns) EXPECT_GT(x, 0) << "the slide heads for the target, not round the other side";
}

}  // namespace
