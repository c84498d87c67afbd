// The coordinate tapes read from the screen: the box, the seven numbers of the
// scale in their fields, the two marker triangles over the centre number, the
// stars of numbers too wide for a field, and the scale text near the ends of
// the tape's numbers.
#include <ostream>
#include <string>

#include "instrument_fixture.h"
#include "instruments/coordinate_tape.h"

namespace {

using namespace instruments;
using insttest::AllIn;
using insttest::InstrumentsTest;
using insttest::LiveScreen;
using insttest::TextAt;
using seatest::ScreenPixel;

constexpr int kTop = 25;  // screen row of video line 355
constexpr int kBottom = 56;

struct TapeCase {
  Tape tape;
  int x;
  int value;
  std::string text;  // the whole scale, 28 characters
  int tip;           // strip column of the marker tips
};

void PrintTo(const TapeCase& c, std::ostream* os) { *os << "tape at x " << c.x << ", value " << c.value; }

// The strip's pixel (sx, sy) as it stands in the box of the tape at x.
uint8_t StripPixel(int x, int sx, int sy) { return ScreenPixel(x + 8 + sx, kTop + 1 + sy); }

// The strip of the box at x for this scale: the text in black on green, the
// two triangles in yellow with their tips at `tip`, green everywhere else.
void ExpectStrip(int x, const std::string& text, int tip) {
  ASSERT_EQ(text.size(), 28u);
  // The last character is a blank and falls outside the strip.
  EXPECT_TRUE(TextAt(LiveScreen(), x + 8, kTop + 1 + 8, text.substr(0, 27), 2, 0, 6));
  const int p = tip - 4;
  for (int sy : {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29}) {
    const int i = sy < 15 ? sy : 29 - sy;
    for (int sx = 0; sx < kStripWidth; ++sx) {
      const bool marker = i <= 4 && sx >= p + i && sx <= p + 8 - i;
      ASSERT_EQ(StripPixel(x, sx, sy), marker ? 13 : 6) << "strip " << sx << "," << sy;
    }
  }
  EXPECT_EQ(StripPixel(x, tip, 4), 13);
  EXPECT_EQ(StripPixel(x, tip, 25), 13);
}

void ExpectBox(int x) {
  const auto px = LiveScreen();
  EXPECT_TRUE(AllIn(px, x, kTop, x + 231, kTop, 13));
  EXPECT_TRUE(AllIn(px, x, kBottom, x + 231, kBottom, 13));
  EXPECT_TRUE(AllIn(px, x, kTop, x, kBottom, 13));
  EXPECT_TRUE(AllIn(px, x + 231, kTop, x + 231, kBottom, 13));
  // The strip stands 7 pixels inside the frame on either side.
  EXPECT_TRUE(AllIn(px, x + 1, kTop + 1, x + 7, kBottom - 1, 6));
  EXPECT_TRUE(AllIn(px, x + 224, kTop + 1, x + 230, kBottom - 1, 6));
  // Nothing outside.
  EXPECT_TRUE(AllIn(px, x, kTop - 1, x + 231, kTop - 1, 0));
  EXPECT_TRUE(AllIn(px, x, kBottom + 1, x + 231, kBottom + 1, 0));
  if (x > 0) {
    EXPECT_TRUE(AllIn(px, x - 1, kTop, x - 1, kBottom, 0));
  }
  if (x + 232 < 640) {
    EXPECT_TRUE(AllIn(px, x + 232, kTop, x + 232, kBottom, 0));
  }
}

class TapeTest : public InstrumentsTest, public ::testing::WithParamInterface<TapeCase> {};

TEST_P(TapeTest, SevenNumbersInTheirFieldsUnderTheMarker) {
  const TapeCase c = GetParam();
  InitTape(c.tape, static_cast<int16_t>(c.x), 355);
  SetTapeValue(c.tape, static_cast<int16_t>(c.value));
  EXPECT_EQ(TapeScaleText(static_cast<int16_t>(c.value)), c.text);
  EXPECT_EQ(TapeState(c.tape).value, c.value);
  const int x = c.x - c.x % 8;
  ASSERT_EQ(TapeState(c.tape).x, x);
  ExpectBox(x);
  ExpectStrip(x, c.text, c.tip);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TapeTest,
    ::testing::Values(TapeCase{Tape::kX, 0, 5, " 2   3   4   5   6   7   8  ", 107},
                      TapeCase{Tape::kY, 408, 12, " 9   10  11  12  13  14  15 ", 111},
                      TapeCase{Tape::kX, 0, -5, " -8  -7  -6  -5  -4  -3  -2 ", 111},
                      TapeCase{Tape::kY, 408, -100, "*** *** *** *** -99 -98 -97 ", 107},
                      TapeCase{Tape::kX, 0, 0, " -3  -2  -1  0   1   2   3  ", 107},
                      // The neighbours of 127 are counted on, not wrapped round.
                      TapeCase{Tape::kY, 408, 127, "124 125 126 127 128 129 130 ", 107},
                      TapeCase{Tape::kX, 0, 99, " 96  97  98  99 100 101 102 ", 111},
                      TapeCase{Tape::kY, 408, -128, "*** *** *** *** *** *** *** ", 107},
                      // Any x goes onto its byte column.
                      TapeCase{Tape::kY, 413, 1, " -2  -1  0   1   2   3   4  ", 107}));

TEST_F(InstrumentsTest, TapeScaleTextAtTheEndsOfSixteenBits) {
  EXPECT_EQ(TapeScaleText(32767), "*** *** *** *** *** *** *** ");
  EXPECT_EQ(TapeScaleText(-32768), "*** *** *** *** *** *** *** ");
  EXPECT_EQ(TapeScaleText(-9), "-12 -11 -10  -9  -8  -7  -6 ");
  EXPECT_EQ(TapeScaleText(997), "994 995 996 997 998 999 *** ");
}

TEST_F(InstrumentsTest, NewValueRecomposesTheStripAndLeavesTheBox) {
  InitTape(Tape::kX, 0, 355);
  SetTapeValue(Tape::kX, -100);
  // Paint over the frame: the box is drawn once, with the first value.
  raster::FillBox(0, 355, 231, 355, 9);
  SetTapeValue(Tape::kX, 12);
  ExpectStrip(0, " 9   10  11  12  13  14  15 ", 111);
  EXPECT_TRUE(AllIn(LiveScreen(), 0, kTop, 231, kTop, 9));
  // The other tape is not touched, and placing a tape again draws its box again.
  EXPECT_TRUE(AllIn(LiveScreen(), 408, kTop, 639, kBottom, 0));
  InitTape(Tape::kX, 0, 355);
  SetTapeValue(Tape::kX, 5);
  ExpectBox(0);
  ExpectStrip(0, " 2   3   4   5   6   7   8  ", 107);
}

}  // namespace
