// Runs, outlines, boxes, sprites at every bit offset and planar rows, checked
// pixel by pixel against what each must touch and what it must leave alone.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/screen.h"

namespace vga = platform::vga;

namespace {

// The colour of pixel (x, y) of video line y (drawing origin 0).
int Pixel(int x, int y) { return vga::PixelColour(static_cast<uint16_t>(y * 80 + x / 8), 7 - x % 8); }

// Video line y starts at byte y * 80 and the leftmost pixel of a byte is its top bit, so x = 13
// gives byte 1 and mask 0x04. The masked write leaves the other seven pixels of the byte as they
// were.
void SetPixel(int x, int y, int colour) {
  vga::SetMasked(static_cast<uint16_t>(y * 80 + x / 8), static_cast<uint8_t>(0x80 >> (x % 8)), colour);
}

// The pixels of lines 0..lines-1 that are not colour 0.
std::set<std::pair<int, int>> LitPixels(int lines) {
  // A pixel drawn in colour 0 can't be told from an untouched one, so tests that use this set draw
  // in other colours.
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 640; ++x)
      if (Pixel(x, y) != 0) lit.insert({x, y});
  return lit;
}

// Both corners are inclusive, and the set is empty when x1 > x2 or y1 > y2.
std::set<std::pair<int, int>> Rect(int x1, int y1, int x2, int y2) {
  std::set<std::pair<int, int>> r;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) r.insert({x, y});
  return r;
}

// All four planes in full, one after the other, so comparing two copies also catches stray writes
// outside the visible picture.
std::vector<uint8_t> Memory() {
  std::vector<uint8_t> m;
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < vga::kPlaneBytes; ++a) m.push_back(vga::ReadPlane(p, static_cast<uint16_t>(a)));
  return m;
}

// Each test starts with blank video memory and the drawing origin at 0. Pixel and SetPixel ignore
// that origin, so a test that moves it must add the shift itself.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    vga::SetGraphicsMode();
    raster::InitRasterScreen();
  }
  // Puts the origin back to 0 after a test that moved it, so that later tests aren't shifted.
  void TearDown() override { raster::InitRasterScreen(); }
};

TEST_F(Draw, HLineSetsExactlyItsPixels) {
  struct Case {
    int16_t x, length;
    int first, last;  // expected pixels of line 1; first > last: none
  };
  // The last pixel is x + length - 1: {3, 30} ends at 32. The cases cover runs inside one byte,
  // runs across a byte border, a full line, and zero and negative lengths, which draw nothing.
  const Case cases[] = {
      {5, 1, 5, 5}, {6, 4, 6, 9}, {0, 640, 0, 639}, {8, 8, 8, 15}, {7, 2, 7, 8}, {3, 30, 3, 32},
      {5, 0, 1, 0}, {5, -3, 1, 0},
  };
  for (const Case& c : cases) {
    vga::SetGraphicsMode();
    raster::HLine(c.x, 1, c.length, 0x1F);  // only the low 4 bits count
    std::set<std::pair<int, int>> expected;
    if (c.first <= c.last) expected = Rect(c.first, 1, c.last, 1);
    EXPECT_EQ(LitPixels(3), expected) << "x " << c.x << " length " << c.length;
    if (c.first <= c.last) {
      EXPECT_EQ(Pixel(c.first, 1), 15);
    }
  }
}

TEST_F(Draw, RunsKeepTheOtherPixelsOfTheirEdgeBytes) {
  raster::HLine(0, 0, 16, 5);
  // Colours 5 (0101) and 10 (1010) differ in all four planes, so the second run must clear bits as
  // well as set them, and only for pixels 6 to 9 of the two bytes it shares with the first.
  raster::HLine(6, 0, 4, 10);
  raster::VLine(3, 0, 1, 12);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(x, 0), x == 3 ? 12 : (x >= 6 && x <= 9) ? 10 : 5) << x;
}

TEST_F(Draw, VLineSetsOneColumnOfPixels) {
  raster::VLine(13, 2, 4, 7);
  EXPECT_EQ(LitPixels(10), Rect(13, 2, 13, 5));
  EXPECT_EQ(Pixel(13, 3), 7);
  vga::SetGraphicsMode();
  raster::VLine(13, 2, 0, 7);
  raster::VLine(13, 2, -1, 7);
  EXPECT_TRUE(LitPixels(10).empty());
}

TEST_F(Draw, FrameAndFillBoxTakeCornersInAnyOrder) {
  // With all corners equal the four sides fall on a single pixel.
  raster::Frame(10, 10, 10, 10, 15);
  EXPECT_EQ(LitPixels(20), Rect(10, 10, 10, 10));

  vga::SetGraphicsMode();
  raster::Frame(10, 1, 20, 5, 15);
  const std::vector<uint8_t> ordered = Memory();
  std::set<std::pair<int, int>> outline = Rect(10, 1, 20, 5);
  // Taking out the inner rectangle leaves an outline one pixel thick.
  for (const auto& inner : Rect(11, 2, 19, 4)) outline.erase(inner);
  EXPECT_EQ(LitPixels(10), outline);
  for (auto [x1, y1, x2, y2] : {std::array<int16_t, 4>{20, 5, 10, 1}, {20, 1, 10, 5}, {10, 5, 20, 1}}) {
    vga::SetGraphicsMode();
    raster::Frame(x1, y1, x2, y2, 15);
    EXPECT_EQ(Memory(), ordered) << x1 << "," << y1 << " " << x2 << "," << y2;
  }

  vga::SetGraphicsMode();
  raster::FillBox(30, 7, 3, 7, 9);  // one line
  EXPECT_EQ(LitPixels(10), Rect(3, 7, 30, 7));
  vga::SetGraphicsMode();
  raster::FillBox(30, 8, 3, 2, 9);
  EXPECT_EQ(LitPixels(10), Rect(3, 2, 30, 8));
}

TEST_F(Draw, FramedBoxFillsThenOutlines) {
  raster::FramedBox(2, 1, 12, 6, 14, 3);
  for (const auto& [x, y] : Rect(0, 0, 20, 8)) {
    const bool inside = x >= 2 && x <= 12 && y >= 1 && y <= 6;
    const bool edge = inside && (x == 2 || x == 12 || y == 1 || y == 6);
    EXPECT_EQ(Pixel(x, y), edge ? 14 : inside ? 3 : 0) << x << "," << y;
  }
}

// A 13 x 3 shape with holes of the transparent colour 0 and all 15 inks.
int ShapeColour(int i, int j) { return (i + 2 * j) % 4 == 0 ? 0 : 1 + (i * 3 + j * 5) % 15; }

TEST_F(Draw, SpriteCapturedAndDrawnAtEveryBitOffset) {
  constexpr int kWidth = 13, kHeight = 3;
  for (int from = 0; from < 8; ++from) {
    vga::SetGraphicsMode();
    // The capture starts at bit offset `from` of byte 4, so the sprite's pixels must be shifted to
    // the start of a byte.
    const int cx = 32 + from, cy = 20;
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i) SetPixel(cx + i, cy + j, ShapeColour(i, j));
    // Ink right of the sprite must not enter it.
    for (int j = 0; j < kHeight; ++j) SetPixel(cx + kWidth, cy + j, 6);
    raster::SpriteBlock sprite = raster::CaptureSprite(static_cast<int16_t>(cx), cy, kWidth, kHeight, 4, 1, 0);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Width(), 2);
    EXPECT_EQ(sprite->Height(), kHeight);
    EXPECT_EQ(sprite->HotX(), 4);
    EXPECT_EQ(sprite->HotY(), 1);
    // 13 pixels round up to 2 bytes; 2 bytes x 3 rows x 5 plus 8 leading bytes makes 38.
    ASSERT_EQ(sprite->bytes.size(), 2u * kHeight * 5 + 8);
    // Each row takes 10 bytes. The last one covers pixels 8 to 15, of which only 8 to 12 belong to
    // the sprite, so the low three bits must be clear even though ink stood right beside it.
    for (int j = 0; j < kHeight; ++j) EXPECT_EQ(sprite->bytes[8 + j * 10 + 9] & ~0xF8, 0) << "from " << from;

    for (int to = 0; to < 8; ++to) {
      // Background of colour 9, so that transparent pixels show it.
      for (int y = 0; y < 40; ++y) raster::HLine(0, static_cast<int16_t>(y), 640, 9);
      const int left = 80 + to, top = 10;
      // The position given is that of the hot spot (4, 1), so adding it here puts the sprite's
      // corner at (left, top).
      raster::PutSprite(sprite.get(), static_cast<int16_t>(left + 4), static_cast<int16_t>(top + 1));
      for (int y = 0; y < 40; ++y) {
        for (int x = 60; x < 120; ++x) {
          const int i = x - left, j = y - top;
          const bool in = i >= 0 && i < kWidth && j >= 0 && j < kHeight;
          const int expected = in && ShapeColour(i, j) != 0 ? ShapeColour(i, j) : 9;
          ASSERT_EQ(Pixel(x, y), expected) << "from " << from << " to " << to << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(Draw, SpriteDrawnBackWhereItCameFrom) {
  for (int x = 3; x < 35; ++x) SetPixel(x, 5, 1 + x % 15);
  SetPixel(10, 5, 0);
  const std::vector<uint8_t> original = Memory();
  raster::SpriteBlock sprite = raster::CaptureSprite(3, 5, 32, 1, 0, 0, 0);
  ASSERT_TRUE(sprite);
  // Blanks the line first, so the match below proves that the sprite brought the pixels back.
  // Pixel 10 was 0 and is transparent, so it is 0 again either way.
  raster::HLine(0, 5, 640, 0);
  raster::PutSprite(sprite.get(), 3, 5);
  EXPECT_EQ(Memory(), original);
  // Drawn at x = 8 the same shape lies 5 pixels further right.
  raster::HLine(0, 5, 640, 0);
  raster::PutSprite(sprite.get(), 8, 5);
  // Pixel x now shows what stood at x - 5, and the hole moves from 10 to 15.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(Pixel(x, 5), (x >= 8 && x < 40 && x != 15) ? 1 + (x - 5) % 15 : 0) << x;
}

TEST_F(Draw, SpriteSizesAndRefusals) {
  const raster::SpriteBlock big = raster::CaptureSprite(0, 0, 32, 32, 20, 27, 0);
  ASSERT_TRUE(big);
  // 4 bytes x 32 rows x 5 plus 8 is 648. For the 640-pixel sprites below, each further line adds
  // 80 x 5 = 400 bytes, which takes 163 lines to 164 across the size limit.
  EXPECT_EQ(big->bytes.size(), 648u);
  EXPECT_TRUE(raster::CaptureSprite(0, 0, 640, 163, 0, 0, 0));   // 65208 bytes
  EXPECT_FALSE(raster::CaptureSprite(0, 0, 640, 164, 0, 0, 0));  // 65608 bytes
  EXPECT_FALSE(raster::CaptureSprite(0, 0, -1, 2, 0, 0, 0));     // 65535 pixels across, 81928 bytes
}

TEST_F(Draw, TransparentSpritesDrawNothingAndColoursAbove15AreOpaque) {
  raster::FillBox(0, 0, 31, 3, 4);
  const raster::SpriteBlock clear = raster::CaptureSprite(0, 0, 32, 4, 0, 0, 4);
  // 0x14 has the same low four bits as colour 4 but must not match it, so this sprite keeps all
  // its pixels.
  const raster::SpriteBlock solid = raster::CaptureSprite(0, 0, 32, 4, 0, 0, 0x14);
  ASSERT_TRUE(clear && solid);
  vga::SetGraphicsMode();
  const std::vector<uint8_t> empty = Memory();
  raster::PutSprite(clear.get(), 5, 5);
  raster::PutSprite(nullptr, 5, 5);
  EXPECT_EQ(Memory(), empty);
  raster::PutSprite(solid.get(), 5, 5);
  EXPECT_EQ(LitPixels(12), Rect(5, 5, 36, 8));
}

TEST_F(Draw, SpriteHotSpotLeftOfTheLineStartWrapsToTheLineBefore) {
  raster::FillBox(0, 0, 7, 0, 11);
  const raster::SpriteBlock sprite = raster::CaptureSprite(0, 0, 8, 1, 5, 0, 0);
  ASSERT_TRUE(sprite);
  vga::SetGraphicsMode();
  raster::PutSprite(sprite.get(), 2, 10);  // left edge at x = -3 of line 10
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(x, 10), 11) << x;
  EXPECT_EQ(Pixel(5, 10), 0);
  for (int x = 637; x < 640; ++x) EXPECT_EQ(Pixel(x, 9), 11) << x;
}

TEST_F(Draw, PlanarRowsReplaceWholeBytes) {
  raster::FillBox(0, 0, 639, 5, 15);
  raster::DrawPageOffset() = 80;  // drawing line 0 is video line 1
  std::vector<uint8_t> source;
  // The source holds four plane bytes for each column, column by column, then line by line. Each
  // of the 24 values is different, so a swapped plane or column shows.
  for (int line = 0; line < 2; ++line)
    for (int column = 0; column < 3; ++column)
      for (int plane = 0; plane < 4; ++plane) source.push_back(static_cast<uint8_t>(line * 100 + column * 10 + plane));
  const uint8_t* end = raster::PutPlanarRows(2, 1, 3, 2, source.data());
  EXPECT_EQ(end, source.data() + source.size());
  for (int line = 0; line < 2; ++line)
    for (int column = 0; column < 3; ++column)
      for (int plane = 0; plane < 4; ++plane)
        EXPECT_EQ(vga::ReadPlane(plane, static_cast<uint16_t>((2 + line) * 80 + 2 + column)),
                  line * 100 + column * 10 + plane);
  // The neighbours stay untouched: byte 1 on the left, byte 5 on the right, and the line below.
  EXPECT_EQ(Pixel(15, 2), 15);
  EXPECT_EQ(Pixel(40, 2), 15);
  EXPECT_EQ(Pixel(16, 4), 15);
  const std::vector<uint8_t> before = Memory();
  // Zero lines use no source and write nothing.
  EXPECT_EQ(raster::PutPlanarRows(2, 1, 3, 0, source.data()), source.data());
  EXPECT_EQ(Memory(), before);
}

}  // namespace
