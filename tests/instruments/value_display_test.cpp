// The numeric displays: the widths their captions give, the fuel display read
// from the screen (caption bar, box, number), caption below, the texts of the
// angle and decimal kinds, and the fuel operations.
#include <memory>
#include <ostream>
#include <string>

#include "base/cp866.h"
#include "instrument_fixture.h"
#include "instruments/value_display.h"

namespace {

using namespace instruments;
using namespace base::literals;
using insttest::AllIn;
using insttest::InstrumentsTest;
using insttest::LiveScreen;
using insttest::TextAt;

enum class Kind { kInteger, kAngle, kDecimal };

std::unique_ptr<ValueDisplay> Make(Kind kind) {
  switch (kind) {
    case Kind::kInteger:
      return std::make_unique<IntegerDisplay>();
    case Kind::kAngle:
      return std::make_unique<AngleDisplay>();
    case Kind::kDecimal:
      return std::make_unique<DecimalDisplay>();
  }
  return nullptr;
}

struct WidthCase {
  Kind kind;
  std::string caption;
  int width;
  std::size_t kept;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << "kind " << static_cast<int>(c.kind) << ", caption of " << c.caption.size() << " characters";
}

class DisplayWidthTest : public InstrumentsTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(DisplayWidthTest, RoomForTheCaptionAtLeastTheKindsMinimumOfTheCaptionsParity) {
  const WidthCase c = GetParam();
  auto display = Make(c.kind);
  display->PlaceDisplay(100, 100, 15, 6, 13, c.caption, false);
  EXPECT_EQ(display->width, c.width);
  EXPECT_EQ(display->caption.size(), c.kept);
  EXPECT_EQ(display->caption, c.caption.substr(0, c.kept));
  EXPECT_FALSE(display->frame_drawn);
  // Placing draws nothing.
  EXPECT_TRUE(AllIn(LiveScreen(), 0, 0, 639, 479, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayWidthTest,
    ::testing::Values(WidthCase{Kind::kInteger, std::string("Топливо"_cp), 9, 7},
                      WidthCase{Kind::kInteger, std::string(31, 'a'), 33, 31},
                      WidthCase{Kind::kInteger, std::string(40, 'a'), 33, 31},
                      WidthCase{Kind::kInteger, "", 6, 0}, WidthCase{Kind::kInteger, "abc", 7, 3},
                      WidthCase{Kind::kInteger, "abcd", 6, 4}, WidthCase{Kind::kAngle, "", 10, 0},
                      WidthCase{Kind::kAngle, "abc", 9, 3}, WidthCase{Kind::kDecimal, "abcdefghijklmno", 17, 15},
                      WidthCase{Kind::kDecimal, "", 16, 0}));

// The fuel display: caption bar from video line 360 (screen row 30), box
// 368..386, all at x 280..351.
constexpr int kBar = 30;
constexpr int kBoxTop = 38;
constexpr int kBoxBottom = 56;

TEST_F(InstrumentsTest, FuelDisplayCaptionBarBoxAndNumber) {
  PlaceFuelDisplay(123);
  const auto px = LiveScreen();
  EXPECT_EQ(FuelDisplay().width, 9);
  EXPECT_EQ(FuelDisplay().Value(), 123);
  // The bar: its top line, then " Топливо " in black on yellow.
  EXPECT_TRUE(AllIn(px, 280, kBar, 351, kBar, 13));
  EXPECT_TRUE(TextAt(px, 280, kBar + 1, " Топливо "_cp, 1, 0, 13));
  // The box: frame in yellow, inside green; the number white on green, right
  // aligned in three large characters from x 288.
  EXPECT_TRUE(AllIn(px, 280, kBoxTop, 280, kBoxBottom, 13));
  EXPECT_TRUE(AllIn(px, 351, kBoxTop, 351, kBoxBottom, 13));
  EXPECT_TRUE(AllIn(px, 280, kBoxBottom, 351, kBoxBottom, 13));
  EXPECT_TRUE(AllIn(px, 281, kBoxTop + 1, 350, kBoxTop + 1, 6));
  EXPECT_TRUE(AllIn(px, 281, kBoxTop + 1, 287, kBoxBottom - 1, 6));
  EXPECT_TRUE(AllIn(px, 336, kBoxTop + 1, 350, kBoxBottom - 1, 6));
  EXPECT_TRUE(TextAt(px, 288, 40, "123", 3, 15, 6));
  // Nothing outside x 280..351, rows 30..56.
  EXPECT_TRUE(AllIn(px, 272, kBar - 1, 359, kBar - 1, 0));
  EXPECT_TRUE(AllIn(px, 272, kBoxBottom + 1, 359, kBoxBottom + 1, 0));
  EXPECT_TRUE(AllIn(px, 279, kBar, 279, kBoxBottom, 0));
  EXPECT_TRUE(AllIn(px, 352, kBar, 352, kBoxBottom, 0));
}

TEST_F(InstrumentsTest, FuelValueChangesRedrawOnlyTheNumber) {
  PlaceFuelDisplay(0);
  const auto px = LiveScreen();
  EXPECT_TRUE(TextAt(px, 288, 40, "  0", 3, 15, 6)) << "fuel 0 at the start shows 0";
  // Paint over the caption: the frame is not drawn again with a new value.
  raster::FillBox(280, 360, 351, 360, 9);
  SetFuel(42);
  EXPECT_TRUE(TextAt(px, 288, 40, " 42", 3, 15, 6));
  EXPECT_TRUE(AllIn(px, 280, kBar, 351, kBar, 9));
  SetFuel(41);
  EXPECT_EQ(FuelDisplay().Value(), 41);
  EXPECT_TRUE(TextAt(px, 288, 40, " 41", 3, 15, 6));
  SetFuel(-1);
  EXPECT_TRUE(TextAt(px, 288, 40, " -1", 3, 15, 6));
  // A number wider than the field is drawn whole and runs over the box.
  SetFuel(1234);
  EXPECT_TRUE(TextAt(px, 288, 40, "1234", 3, 15, 6));
  // Placing again draws the frame again with the next value.
  PlaceFuelDisplay(7);
  EXPECT_TRUE(AllIn(px, 280, kBar, 351, kBar, 13));
  EXPECT_TRUE(TextAt(px, 288, 40, "  7", 3, 15, 6));
}

TEST_F(InstrumentsTest, CaptionBelowPutsTheBoxOnTopAndTheBarUnderIt) {
  IntegerDisplay d;
  d.PlaceDisplay(45, 400, 14, 1, 12, "ab", true);
  d.SetValue(-5);
  const auto px = LiveScreen();
  // x goes onto its byte column; width 6 columns, 48 pixels: x 40..87.
  EXPECT_EQ(d.x, 40);
  const int top = 400 - 330;
  EXPECT_TRUE(AllIn(px, 40, top, 87, top, 12));
  EXPECT_TRUE(AllIn(px, 40, top, 40, top + 18, 12));
  EXPECT_TRUE(AllIn(px, 87, top, 87, top + 18, 12));
  EXPECT_TRUE(TextAt(px, 40, top + 19, "  ab  ", 1, 0, 12));
  EXPECT_TRUE(TextAt(px, 48, top + 2, "-5", 3, 14, 1)) << "(6 - 2) / 2 = 2 characters hold -5 exactly";
  EXPECT_TRUE(AllIn(px, 40, top + 27, 87, top + 27, 0));
}

struct KindTextCase {
  Kind kind;
  float value;
  std::string text;  // in the large font from x + 8
  int degree_column; // for angles: x of the degree mark; else 0
};

void PrintTo(const KindTextCase& c, std::ostream* os) {
  *os << "kind " << static_cast<int>(c.kind) << ", value " << c.value;
}

class DisplayTextTest : public InstrumentsTest, public ::testing::WithParamInterface<KindTextCase> {};

TEST_P(DisplayTextTest, EachKindShowsItsValueAsItsText) {
  const KindTextCase c = GetParam();
  auto display = Make(c.kind);
  display->PlaceDisplay(80, 400, 15, 6, 13, "", false);
  if (c.kind == Kind::kAngle) static_cast<AngleDisplay&>(*display).SetValue(c.value);
  if (c.kind == Kind::kDecimal) static_cast<DecimalDisplay&>(*display).SetValue(c.value);
  const auto px = LiveScreen();
  const int top = 400 - 330;
  EXPECT_TRUE(TextAt(px, 88, top + 10, c.text, 3, 15, 6));
  if (c.degree_column > 0) {
    EXPECT_TRUE(TextAt(px, c.degree_column, top + 10, "o", 1, 15, 6));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayTextTest,
    // No caption: an angle display is 10 columns wide, its number 4 characters.
    ::testing::Values(KindTextCase{Kind::kAngle, 370.4f, "  10", 88 + 64},
                      KindTextCase{Kind::kAngle, -90.0f, " 270", 88 + 64},
                      KindTextCase{Kind::kAngle, 359.5f, "   0", 88 + 64},  // 360 after rounding half to even
                      KindTextCase{Kind::kAngle, 2.5f, "   2", 88 + 64},
                      KindTextCase{Kind::kAngle, -0.4f, "   0", 88 + 64},
                      KindTextCase{Kind::kDecimal, 12.5f, "  12.50", 0}, KindTextCase{Kind::kDecimal, -3.25f, "  -3.25", 0},
                      KindTextCase{Kind::kDecimal, 12345.0f, "****.**", 0}));

TEST_F(InstrumentsTest, DecimalDisplayTakesItsPlacesFromItsDecimals) {
  DecimalDisplay d;
  d.decimals = 0;
  d.PlaceDisplay(80, 400, 15, 6, 13, "", false);
  EXPECT_EQ(d.width, 12);
  d.SetValue(12.3f);
  EXPECT_TRUE(TextAt(LiveScreen(), 88, 80, "  12.", 3, 15, 6)) << "\"####.\" fills five characters";
}

}  // namespace
