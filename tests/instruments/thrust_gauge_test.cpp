// The thrust gauges read from the screen: the box, caption, zero line, axis
// and ticks for several ranges and disabled sets, the forward and reverse
// bars, the starting level of a task, and the steps over disabled levels.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "instrument_fixture.h"
#include "instruments/thrust_gauge.h"

namespace {

using namespace instruments;
using namespace base::literals;
using insttest::AllIn;
using insttest::InstrumentsTest;
using insttest::LiveScreen;
using insttest::TextAt;
using seatest::ScreenPixel;

constexpr uint32_t kNone = 0;
// The set with levels `levels` disabled.
uint32_t Off(std::initializer_list<int> levels) {
  uint32_t set = 0;
  for (int l : levels) set |= 1u << (l + 8);
  return set;
}
constexpr uint32_t kAllOff = 0x1FFFF;  // -8..+8

constexpr int kGaugeTop = 79;  // screen row of video line 409

// The screen row of the tick (and the bar's end) of level l.
int TickRow(int n, int l) { return kGaugeTop + 24 + 16 * (n - l); }

struct ScaleCase {
  Engine engine;
  int x_given;
  int box_left;
  int range;
  uint32_t disabled;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << (c.engine == Engine::kLeft ? "left" : "right") << " gauge at x " << c.x_given << ", range " << c.range
      << ", disabled " << std::hex << c.disabled << std::dec;
}

class GaugeScaleTest : public InstrumentsTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(GaugeScaleTest, BoxCaptionZeroLineAxisAndTicksOfTheEnabledLevels) {
  const ScaleCase c = GetParam();
  InitGauge(c.engine, static_cast<int16_t>(c.x_given), 409, static_cast<uint8_t>(c.range), c.disabled);
  const auto px = LiveScreen();
  const int x = c.box_left, top = kGaugeTop, n = c.range;
  const int bottom = top + 32 * n + 30;
  ASSERT_EQ(Gauge(c.engine).x, x);

  // The frame, and nothing outside it.
  EXPECT_TRUE(AllIn(px, x, top, x + 35, top, 15));
  EXPECT_TRUE(AllIn(px, x, bottom, x + 35, bottom, 15));
  EXPECT_TRUE(AllIn(px, x, top, x, bottom, 15));
  EXPECT_TRUE(AllIn(px, x + 35, top, x + 35, bottom, 15));
  EXPECT_TRUE(AllIn(px, x - 1, top - 1, x + 36, top - 1, 0));
  EXPECT_TRUE(AllIn(px, x - 1, bottom + 1, x + 36, bottom + 1, 0));
  EXPECT_TRUE(AllIn(px, x - 1, top, x - 1, bottom, 0));
  EXPECT_TRUE(AllIn(px, x + 36, top, x + 36, bottom, 0));

  // Caption over the fill, its underline, the fill down to the axis.
  EXPECT_TRUE(TextAt(px, x + 2, top + 2, "Тяга"_cp, 2, 15, 6));
  EXPECT_TRUE(AllIn(px, x + 1, top + 1, x + 1, top + 17, 6));
  EXPECT_TRUE(AllIn(px, x, top + 18, x + 35, top + 18, 15));
  EXPECT_TRUE(AllIn(px, x + 1, top + 19, x + 34, top + 23, 6));
  // The zero line, whether or not level 0 may be chosen.
  EXPECT_TRUE(AllIn(px, x, top + 24 + 16 * n, x + 35, top + 24 + 16 * n, 15));
  // The axis: two columns, 32 rows per level of range.
  if (n > 0) {
    EXPECT_TRUE(AllIn(px, x + 17, top + 24, x + 18, top + 24 + 32 * n - 1, 15));
  }
  EXPECT_TRUE(AllIn(px, x + 1, top + 25 + 32 * n, x + 34, bottom - 1, 6));

  for (int l = -n; l <= n; ++l) {
    if (l == 0) continue;
    const int row = TickRow(n, l);
    SCOPED_TRACE("level " + std::to_string(l));
    const bool enabled = !LevelDisabled(c.disabled, l);
    EXPECT_TRUE(AllIn(px, x + 15, row, x + 16, row, enabled ? 15 : 6));
    EXPECT_TRUE(AllIn(px, x + 19, row, x + 20, row, enabled ? 15 : 6));
    EXPECT_EQ(ScreenPixel(x + 14, row), 6);
    EXPECT_EQ(ScreenPixel(x + 21, row), 6);
  }
  // Level 0 (or the nearest enabled level) shows no bar here: both columns empty.
  if (Level(c.engine) == 0 && n > 0) {
    EXPECT_TRUE(AllIn(px, x + 22, top + 24, x + 30, top + 23 + 16 * n, 6));
    EXPECT_TRUE(AllIn(px, x + 5, top + 25 + 16 * n, x + 13, top + 24 + 32 * n, 6));
  }
}

INSTANTIATE_TEST_SUITE_P(
    RangesAndSets, GaugeScaleTest,
    ::testing::Values(ScaleCase{Engine::kLeft, 8, 6, 0, kNone}, ScaleCase{Engine::kLeft, 8, 6, 3, kNone},
                      ScaleCase{Engine::kRight, 600, 598, 3, Off({2, -1, 0})},
                      ScaleCase{Engine::kLeft, 8, 6, 8, Off({8, 5, 1, -3, -8})},
                      ScaleCase{Engine::kRight, 600, 598, 8, kNone},
                      // Any x goes onto its byte column, two pixels left.
                      ScaleCase{Engine::kLeft, 13, 6, 2, kNone}));

TEST_F(InstrumentsTest, RangeZeroIsABoxOf31RowsWithAWholeZeroLine) {
  InitGauge(Engine::kLeft, 8, 409, 0, kNone);
  const auto px = LiveScreen();
  EXPECT_TRUE(AllIn(px, 6, kGaugeTop + 30, 41, kGaugeTop + 30, 15));
  EXPECT_TRUE(AllIn(px, 6, kGaugeTop + 31, 41, kGaugeTop + 31, 0));
  // The bar columns are empty: the zero line is whole across the box.
  EXPECT_EQ(Level(Engine::kLeft), 0);
  EXPECT_TRUE(AllIn(px, 6, kGaugeTop + 24, 41, kGaugeTop + 24, 15));
  EXPECT_TRUE(AllIn(px, 7, kGaugeTop + 23, 40, kGaugeTop + 23, 6));
  EXPECT_TRUE(AllIn(px, 7, kGaugeTop + 25, 40, kGaugeTop + 29, 6));
}

// What the two bar columns show for level l of range n.
void ExpectBars(int x, int n, int l) {
  const auto px = LiveScreen();
  const int zero = kGaugeTop + 24 + 16 * n;
  for (int row = kGaugeTop + 24; row < zero; ++row) {
    const uint8_t want = l > 0 && row >= TickRow(n, l) ? 11 : 6;
    ASSERT_TRUE(AllIn(px, x + 22, row, x + 30, row, want)) << "upper row " << row;
  }
  for (int row = zero + 1; row <= zero + 16 * n; ++row) {
    const uint8_t want = l < 0 && row <= TickRow(n, l) ? 4 : 6;
    ASSERT_TRUE(AllIn(px, x + 5, row, x + 13, row, want)) << "lower row " << row;
  }
  // The bars are 9 pixels wide and leave the zero line and the fill beside them.
  EXPECT_TRUE(AllIn(px, x + 21, kGaugeTop + 24, x + 21, zero - 1, 6));
  EXPECT_TRUE(AllIn(px, x + 31, kGaugeTop + 24, x + 34, zero - 1, 6));
  EXPECT_TRUE(AllIn(px, x + 31, zero + 1, x + 34, zero + 16 * n, 6));
  EXPECT_TRUE(AllIn(px, x + 1, kGaugeTop + 24, x + 4, zero - 1, 6));
  EXPECT_TRUE(AllIn(px, x + 1, zero + 1, x + 4, zero + 16 * n, 6));
  EXPECT_TRUE(AllIn(px, x + 14, zero + 1, x + 14, zero + 16 * n, 6));
  EXPECT_TRUE(AllIn(px, x, zero, x + 35, zero, 15));
}

TEST_F(InstrumentsTest, ForwardBarGrowsUpAndReverseBarDownSixteenRowsPerLevel) {
  InitGauge(Engine::kRight, 600, 409, 3, kNone);
  for (int l : {3, -2, 0, 1, -3, 2}) {
    SCOPED_TRACE("level " + std::to_string(l));
    ASSERT_TRUE(SetLevel(Engine::kRight, static_cast<int8_t>(l)));
    ExpectBars(598, 3, l);
  }
}

TEST_F(InstrumentsTest, ReverseBarOfLevelMinusEightStopsSixRowsAboveTheFrame) {
  InitGauge(Engine::kLeft, 8, 409, 8, kNone);
  SetLevel(Engine::kLeft, -8);
  ExpectBars(6, 8, -8);
  EXPECT_EQ(ScreenPixel(6 + 9, kGaugeTop + 280), 4);
  EXPECT_EQ(ScreenPixel(6 + 9, kGaugeTop + 281), 6);
  EXPECT_EQ(ScreenPixel(6 + 9, kGaugeTop + 286), 15);
}

TEST_F(InstrumentsTest, BarsAreRedrawnAfterTheRetraceAndNothingElseIsTouched) {
  InitGauge(Engine::kLeft, 8, 409, 3, kNone);
  SetLevel(Engine::kLeft, 1);
  // Something of the scale, painted over, must stay: a level change redraws
  // only the two bar columns.
  raster::FillBox(6, 409, 41, 409 + 17, 9);
  const std::vector<uint8_t> before = seatest::VisiblePage();
  int frames_seen = 0;
  bool untouched_at_wait = false;
  host_.on_frame = [&] {
    ++frames_seen;
    untouched_at_wait = seatest::VisiblePage() == before;
  };
  ASSERT_TRUE(SetLevel(Engine::kLeft, 2));
  host_.on_frame = nullptr;
  EXPECT_EQ(frames_seen, 1);
  EXPECT_TRUE(untouched_at_wait) << "the bars changed before the wait for the retrace";
  ExpectBars(6, 3, 2);
  const std::vector<uint8_t> after = seatest::VisiblePage();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    const int a = static_cast<int>(i % (480 * 80));
    const int row = a / 80, column = a % 80;
    // Byte columns 3 and 4 hold x 24..39; the changed rows are those of level 2.
    ASSERT_TRUE(row >= TickRow(3, 2) && row < TickRow(3, 1) && column >= 3 && column <= 4)
        << "row " << row << ", byte column " << column;
  }
}

struct StartCase {
  const char* what;
  int range;
  uint32_t disabled;
  int level;
  bool drawn;
};

class StartingLevelTest : public InstrumentsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartingLevelTest, NearestEnabledLevelToZeroThePositiveFirst) {
  const StartCase c = GetParam();
  // An earlier task left the gauge at level 2.
  InitGauge(Engine::kLeft, 8, 409, 3, kNone);
  ASSERT_TRUE(SetLevel(Engine::kLeft, 2));
  raster::FillBox(0, 409, 47, 409 + 320, 0);
  const int frames = host_.frames;

  InitGauge(Engine::kLeft, 8, 409, static_cast<uint8_t>(c.range), c.disabled);
  EXPECT_EQ(Level(Engine::kLeft), c.level);
  EXPECT_EQ(Gauge(Engine::kLeft).scale_drawn, c.drawn);
  const auto px = LiveScreen();
  if (!c.drawn) {
    EXPECT_EQ(host_.frames, frames);
    EXPECT_TRUE(AllIn(px, 0, kGaugeTop, 47, kGaugeTop + 300, 0));
    return;
  }
  // The bar shows the starting level at once.
  const int n = c.range;
  if (c.level > 0) {
    EXPECT_EQ(ScreenPixel(6 + 26, TickRow(n, c.level)), 11);
  }
  if (c.level < 0) {
    EXPECT_EQ(ScreenPixel(6 + 9, TickRow(n, c.level)), 4);
  }
  if (c.level == 0 && n > 0) {
    EXPECT_EQ(ScreenPixel(6 + 26, TickRow(n, 1)), 6);
    EXPECT_EQ(ScreenPixel(6 + 9, TickRow(n, -1)), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartingLevelTest,
    ::testing::Values(StartCase{"none disabled", 3, kNone, 0, true},
                      StartCase{"zero disabled", 3, Off({0}), 1, true},
                      StartCase{"zero and plus one disabled", 3, Off({0, 1}), -1, true},
                      StartCase{"equal distance, positive first", 3, Off({0, 1, -1}), 2, true},
                      StartCase{"only minus two near", 3, Off({0, 1, -1, 2}), -2, true},
                      StartCase{"only the far end", 8, kAllOff & ~Off({-8}), -8, true},
                      StartCase{"bits beyond +8 count for nothing", 8, 0xFE0000, 0, true},
                      StartCase{"range zero", 0, kNone, 0, true},
                      StartCase{"range zero, zero disabled", 0, Off({0}), 0, false},
                      StartCase{"every enabled level beyond the range", 2, Off({-2, -1, 0, 1, 2}), 0, false},
                      StartCase{"every level disabled", 8, kAllOff, 0, false}),
    [](const ::testing::TestParamInfo<StartCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(InstrumentsTest, SetLevelRefusesDisabledLevelsAndLevelsBeyondTheRange) {
  InitGauge(Engine::kLeft, 8, 409, 3, Off({2}));
  EXPECT_FALSE(SetLevel(Engine::kLeft, 2));
  EXPECT_FALSE(SetLevel(Engine::kLeft, 4));
  EXPECT_FALSE(SetLevel(Engine::kLeft, -4));
  EXPECT_EQ(Level(Engine::kLeft), 0);
  EXPECT_TRUE(SetLevel(Engine::kLeft, -3));
  EXPECT_EQ(Level(Engine::kLeft), -3);
  // The other engine's gauge is its own.
  EXPECT_EQ(Level(Engine::kRight), 0);
  EXPECT_FALSE(Gauge(Engine::kRight).scale_drawn);
}

}  // namespace
