// The chart's line drawing: which pixels a line sets for each style and
// thickness, clipping at the viewport's edges, and where the current
// position ends up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "platform/bgi.h"
#include "platform/vga.h"

namespace bgi = platform::bgi;
namespace vga = platform::vga;

namespace {

uint8_t Pixel(int x, int y) {
  return vga::PixelColour(static_cast<uint16_t>(y * 80 + x / 8), 7 - (x & 7));
}

// Pixels x0..x0+n-1 of absolute line y as '#' (colour set) and '.' (colour 0).
std::string Row(int y, int x0, int n) {
  std::string s;
  for (int x = x0; x < x0 + n; ++x) s += Pixel(x, y) != 0 ? '#' : '.';
  return s;
}

std::string Column(int x, int y0, int n) {
  std::string s;
  for (int y = y0; y < y0 + n; ++y) s += Pixel(x, y) != 0 ? '#' : '.';
  return s;
}

int CountSet() {
  int n = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) n += Pixel(x, y) != 0;
  return n;
}

class Bgi : public ::testing::Test {
 protected:
  void SetUp() override {
    vga::SetGraphicsMode();
    bgi::SetViewPort(0, 0, 639, 479, true);
    bgi::SetColor(14);
    bgi::SetLineStyle(bgi::kSolidLine, 0, bgi::kNormWidth);
  }
};

}  // namespace

TEST_F(Bgi, PatternsRunAlongTheMajorAxisAndRestartWithEachLine) {
  struct Case {
    int style;
    const char* first20;
  };
  const Case cases[] = {
      {bgi::kSolidLine, "####################"},
      {bgi::kDottedLine, "##..##..##..##..##.."},
      {bgi::kCenterLine, "######...####...####"},
      {bgi::kDashedLine, "#####...#####...####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    vga::SetGraphicsMode();
    bgi::SetLineStyle(c.style, 0, bgi::kNormWidth);
    bgi::MoveTo(8, 10);
    bgi::LineRel(19, 0);  // 20 pixels
    EXPECT_EQ(Row(10, 8, 20), c.first20);
    // A second line starts the pattern afresh.
    bgi::MoveTo(8, 20);
    bgi::LineRel(3, 0);
    bgi::MoveRel(1, 0);
    bgi::LineRel(3, 0);
    const std::string four = std::string(c.first20).substr(0, 4);
    EXPECT_EQ(Row(20, 8, 8), four + four);
  }
  // A steep dashed line counts its pattern along y.
  vga::SetGraphicsMode();
  bgi::SetLineStyle(bgi::kDashedLine, 0, bgi::kNormWidth);
  bgi::MoveTo(30, 40);
  bgi::LineRel(0, 11);
  EXPECT_EQ(Column(30, 40, 12), "#####...####");
  // The user pattern is taken as given.
  vga::SetGraphicsMode();
  bgi::SetLineStyle(bgi::kUserBitLine, 0xA000, bgi::kNormWidth);
  bgi::MoveTo(0, 0);
  bgi::LineRel(7, 0);
  EXPECT_EQ(Row(0, 0, 8), "#.#.....");
}

TEST_F(Bgi, BresenhamLineHasBothEndsAndOnePixelPerStep) {
  bgi::MoveTo(100, 100);
  bgi::LineRel(10, 3);
  EXPECT_EQ(CountSet(), 11);
  EXPECT_NE(Pixel(100, 100), 0);
  EXPECT_NE(Pixel(110, 103), 0);
  for (int x = 100; x <= 110; ++x) {
    int in_column = 0;
    for (int y = 99; y <= 104; ++y) in_column += Pixel(x, y) != 0;
    EXPECT_EQ(in_column, 1) << x;
  }
  // A line of length zero is one pixel in the line's colour.
  vga::SetGraphicsMode();
  bgi::SetColor(9);
  bgi::MoveTo(5, 6);
  bgi::LineRel(0, 0);
  EXPECT_EQ(CountSet(), 1);
  EXPECT_EQ(Pixel(5, 6), 9);
}

TEST_F(Bgi, ThickLinesAreThreeParallelLinesAcrossTheMajorAxis) {
  // Flat line: rows y-1, y, y+1, the dashes of all three together, no caps.
  bgi::SetLineStyle(bgi::kDashedLine, 0, bgi::kThickWidth);
  bgi::MoveTo(16, 50);
  bgi::LineRel(11, 0);
  for (int y = 49; y <= 51; ++y) EXPECT_EQ(Row(y, 14, 16), "..#####...####..") << y;
  EXPECT_EQ(Row(48, 14, 16), std::string(16, '.'));
  EXPECT_EQ(Row(52, 14, 16), std::string(16, '.'));

  // Steep line: columns x-1, x, x+1.
  vga::SetGraphicsMode();
  bgi::SetLineStyle(bgi::kSolidLine, 0, bgi::kThickWidth);
  bgi::MoveTo(200, 60);
  bgi::LineRel(0, -4);
  EXPECT_EQ(Row(58, 198, 5), ".###.");
  EXPECT_EQ(Column(200, 55, 7), ".#####.");
  EXPECT_EQ(CountSet(), 15);

  // A diagonal counts as flat (|dx| >= |dy|).
  vga::SetGraphicsMode();
  bgi::MoveTo(300, 300);
  bgi::LineRel(2, 2);
  EXPECT_EQ(Row(299, 299, 5), ".#...");
  EXPECT_EQ(Row(301, 299, 5), ".###.");
  EXPECT_EQ(Row(303, 299, 5), "...#.");
}

TEST_F(Bgi, ClippingKeepsExactlyThePixelsInsideTheViewport) {
  // The chart's viewport, with its origin away from the screen's corner.
  bgi::SetViewPort(40, 20, 49, 29, true);
  bgi::MoveTo(-5, 3);
  bgi::LineRel(20, 0);  // viewport x -5..15, inside 0..9
  EXPECT_EQ(Row(23, 30, 30), "..........##########..........");
  EXPECT_EQ(bgi::GetX(), 15);
  EXPECT_EQ(bgi::GetY(), 3);

  // A thick line along the top edge keeps only the rows inside.
  vga::SetGraphicsMode();
  bgi::SetLineStyle(bgi::kSolidLine, 0, bgi::kThickWidth);
  bgi::MoveTo(2, 0);
  bgi::LineRel(3, 0);
  EXPECT_EQ(Row(19, 40, 10), "..........");
  EXPECT_EQ(Row(20, 40, 10), "..####....");
  EXPECT_EQ(Row(21, 40, 10), "..####....");

  // A line wholly outside sets nothing, and the current position still goes
  // to its mathematical end; the next line starts there.
  vga::SetGraphicsMode();
  bgi::SetLineStyle(bgi::kSolidLine, 0, bgi::kNormWidth);
  bgi::MoveTo(-30, -30);
  bgi::LineRel(-10, 50);
  EXPECT_EQ(CountSet(), 0);
  EXPECT_EQ(bgi::GetX(), -40);
  EXPECT_EQ(bgi::GetY(), 20);
  bgi::MoveRel(45, -15);  // (5, 5)
  bgi::LineRel(0, 0);
  EXPECT_EQ(CountSet(), 1);
  EXPECT_NE(Pixel(45, 25), 0);

  // Without clipping the same line reaches past the viewport, but never
  // past the edge of the 640-pixel line.
  vga::SetGraphicsMode();
  bgi::SetViewPort(630, 0, 639, 9, false);
  bgi::MoveTo(0, 0);
  bgi::LineRel(15, 0);
  EXPECT_EQ(CountSet(), 10);
  EXPECT_EQ(Pixel(0, 1), 0);
}

TEST_F(Bgi, LinesDrawIntoVideoLinesFromZero) {
  // The viewport's rows are absolute video lines, whatever the display start.
  vga::SetDisplayStart(26400);
  bgi::SetViewPort(0, 0, 543, 319, true);
  bgi::MoveTo(8, 319);
  bgi::LineRel(7, 0);
  EXPECT_EQ(vga::ReadPlane(1, 319 * 80 + 1), 0xFF);
  EXPECT_EQ(vga::ReadPlane(0, 319 * 80 + 1), 0x00);
  bgi::MoveTo(8, 320);  // just below the chart: clipped
  bgi::LineRel(7, 0);
  EXPECT_EQ(vga::ReadPlane(1, 320 * 80 + 1), 0x00);
}

TEST_F(Bgi, ClearDeviceFillsTheScreenLinesWithTheBackground) {
  vga::WritePlane(0, 480 * 80, 0x55);  // below the screen lines: kept
  bgi::SetBkColor(3);
  bgi::MoveTo(7, 7);
  bgi::ClearDevice();
  EXPECT_EQ(Pixel(0, 0), 3);
  EXPECT_EQ(Pixel(639, 479), 3);
  EXPECT_EQ(vga::ReadPlane(0, 480 * 80), 0x55);
  EXPECT_EQ(bgi::GetX(), 0);
  EXPECT_EQ(bgi::GetY(), 0);
}

namespace {

// The pixels of a line as the drawing rule states them, walked step by step
// over its whole length with each pixel clipped on its own: the reference
// that the drawing, which walks only the steps that can show, must match
// byte for byte.
struct Viewport {
  int left, top, right, bottom;
  bool clip;
};

std::vector<uint8_t> ReferenceLine(const Viewport& v, int x1, int y1, int x2, int y2, uint16_t pattern, bool thick) {
  std::vector<uint8_t> plane(65536, 0);
  const int width = v.right - v.left, height = v.bottom - v.top;
  auto put = [&](int x, int y) {
    if (v.clip && (static_cast<unsigned>(x) > static_cast<unsigned>(width) ||
                   static_cast<unsigned>(y) > static_cast<unsigned>(height)))
      return;
    const int sx = v.left + x;
    if (sx < 0 || sx >= 640) return;
    plane[static_cast<uint16_t>((v.top + y) * 80 + (sx >> 3))] |= static_cast<uint8_t>(0x80 >> (sx & 7));
  };
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool along_x = dx >= dy;
  const int major = along_x ? dx : dy, minor = along_x ? dy : dx;
  int x = x1, y = y1, error = major / 2;
  for (int i = 0; i <= major; ++i) {
    if ((pattern >> (15 - (i & 15))) & 1) {
      put(x, y);
      if (thick) {
        if (along_x) {
          put(x, y - 1), put(x, y + 1);
        } else {
          put(x - 1, y), put(x + 1, y);
        }
      }
    }
    error -= minor;
    if (error < 0) {
      error += major;
      along_x ? y += sy : x += sx;
    }
    along_x ? x += sx : y += sy;
  }
  return plane;
}

}  // namespace

TEST_F(Bgi, LongLinesFromFarOffTheViewportSetTheSamePixelsAsAWalkOverTheirWholeLength) {
  const Viewport chart{48, 80, 591, 399, true};
  const Viewport corner{630, 470, 639, 479, false};
  const Viewport inverted{100, 100, 90, 90, true};
  struct Line {
    Viewport view;
    int x1, y1, x2, y2;
  };
  const Line lines[] = {
      {chart, -20000, -7000, 20000, 9000},   // shallow, through the chart from far off
      {chart, 19000, 30000, -3000, -15000},  // steep, backwards
      {chart, -9000, 160, 9000, 160},        // level across
      {chart, 272, -30000, 272, 30000},      // upright across
      {chart, -500, 500, 800, -700},         // a diagonal
      {chart, 543, 319, 30000, 20000},       // from the last pixel away
      {chart, -30000, 10, -29990, 10},       // wholly left
      {corner, -20000, 5, 20000, 3},         // no clipping: only the screen line bounds it
      {corner, 5, -30000, 2, 30000},         // no clipping, upright: wraps through video memory
      {inverted, -2000, -1500, 2500, 1700},  // right of left and below top: every pixel kept
  };
  for (const Line& l : lines) {
    for (const bool thick : {false, true}) {
      for (const uint16_t pattern : {uint16_t{0xFFFF}, uint16_t{0xF8F8}, uint16_t{0x8001}}) {
        SCOPED_TRACE(::testing::Message() << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ") thick "
                                          << thick << " pattern " << pattern);
        vga::SetGraphicsMode();
        bgi::SetColor(15);
        bgi::SetViewPort(l.view.left, l.view.top, l.view.right, l.view.bottom, l.view.clip);
        bgi::SetLineStyle(bgi::kUserBitLine, pattern, thick ? bgi::kThickWidth : bgi::kNormWidth);
        bgi::MoveTo(l.x1, l.y1);
        bgi::LineRel(l.x2 - l.x1, l.y2 - l.y1);
        const std::vector<uint8_t> expected = ReferenceLine(l.view, l.x1, l.y1, l.x2, l.y2, pattern, thick);
        int differing = 0;
        for (int address = 0; address < 65536; ++address)
          differing += vga::ReadPlane(0, static_cast<uint16_t>(address)) != expected[address];
        EXPECT_EQ(differing, 0);
      }
    }
  }
}

TEST_F(Bgi, AClipRectangleKeepsExactlyTheLinesPixelsInsideIt) {
  const Viewport chart{48, 80, 591, 399, true};
  std::mt19937 rng(7);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  for (int n = 0; n < 300; ++n) {
    const int x1 = pick(-100, 650), y1 = pick(-100, 420);
    const int reach = n % 3 == 0 ? 400 : 12;
    const int x2 = x1 + pick(-reach, reach), y2 = y1 + pick(-reach, reach);
    const bool thick = pick(0, 1) != 0;
    const uint16_t pattern = n % 4 == 0 ? uint16_t{0xF8F8} : uint16_t{0xFFFF};
    const int left = pick(-5, 540), top = pick(-5, 316);
    const int right = left + pick(0, 60), bottom = top + pick(0, 60);
    SCOPED_TRACE(::testing::Message() << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") thick " << thick
                                      << " rect " << left << "," << top << "-" << right << "," << bottom);
    vga::SetGraphicsMode();
    bgi::SetViewPort(chart.left, chart.top, chart.right, chart.bottom, chart.clip);
    bgi::SetClipRect(left, top, right, bottom);
    bgi::SetColor(15);
    bgi::SetLineStyle(bgi::kUserBitLine, pattern, thick ? bgi::kThickWidth : bgi::kNormWidth);
    bgi::MoveTo(x1, y1);
    bgi::LineRel(x2 - x1, y2 - y1);
    const std::vector<uint8_t> whole = ReferenceLine(chart, x1, y1, x2, y2, pattern, thick);
    // The rectangle's pixels of each byte of a line.
    uint8_t columns[80] = {};
    for (int x = std::max(chart.left + left, 0); x <= std::min(chart.left + right, 639); ++x)
      columns[x / 8] = static_cast<uint8_t>(columns[x / 8] | (0x80 >> (x % 8)));
    int differing = 0;
    for (int address = 0; address < 65536; ++address) {
      const int vy = address / 80 - chart.top;
      const uint8_t expected = vy >= top && vy <= bottom ? whole[static_cast<std::size_t>(address)] & columns[address % 80] : 0;
      differing += vga::ReadPlane(0, static_cast<uint16_t>(address)) != expected;
    }
    EXPECT_EQ(differing, 0);
  }
  // Cleared, and with any new viewport, the whole viewport clips again.
  bgi::ClearClipRect();
  bgi::MoveTo(0, 0);
  bgi::LineRel(543, 0);
  EXPECT_EQ(Row(80, 48, 544), std::string(544, '#'));
}

TEST_F(Bgi, ADiamondSetsThePixelsOfItsFourSides) {
  std::mt19937 rng(11);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  auto planes = [] {
    std::vector<uint8_t> all(4 * 65536);
    for (int p = 0; p < 4; ++p) vga::ReadRun(p, 0, all.data() + p * 65536, 65536);
    return all;
  };
  for (int n = 0; n < 400; ++n) {
    const int size = n < 30 ? n % 15 : pick(0, 14);
    const bool thick = pick(0, 1) != 0;
    const uint16_t pattern = n % 7 == 0 ? uint16_t{0xCCCC} : uint16_t{0xFFFF};
    const bool clip = n % 5 != 0;
    // Near the viewport's edges and the screen's, and near the ends of the
    // position's 16 bits.
    int x = pick(-20, 560), y = pick(-20, 340);
    if (n % 11 == 0) x = 32767 - pick(0, 20), y = -32768 + pick(0, 20);
    const bool rect = n % 3 == 0;
    const int rl = pick(0, 540), rt = pick(0, 316), rr = rl + pick(0, 40), rb = rt + pick(0, 40);
    const int colour = pick(1, 15);
    SCOPED_TRACE(::testing::Message() << "size " << size << " thick " << thick << " at " << x << "," << y << " clip "
                                      << clip << " rect " << rect);
    auto draw = [&](bool as_diamond) {
      vga::SetGraphicsMode();
      for (int a = 0; a < 65536; a += 97) vga::SetMasked(static_cast<uint16_t>(a), 0x5A, static_cast<uint8_t>(a % 13));
      bgi::SetViewPort(48, 80, 591, 399, clip);
      if (rect) bgi::SetClipRect(rl, rt, rr, rb);
      bgi::SetColor(colour);
      bgi::SetLineStyle(bgi::kUserBitLine, pattern, thick ? bgi::kThickWidth : bgi::kNormWidth);
      bgi::MoveTo(x, y);
      if (as_diamond) {
        bgi::Diamond(size);
      } else {
        bgi::LineRel(size, size);
        bgi::LineRel(-size, size);
        bgi::LineRel(-size, -size);
        bgi::LineRel(size, -size);
      }
      return std::make_tuple(planes(), bgi::GetX(), bgi::GetY());
    };
    EXPECT_TRUE(draw(true) == draw(false));
  }
}
