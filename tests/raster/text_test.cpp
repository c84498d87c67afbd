// Text: where a text lands, opaque and transparent cells, the font state
// (selection, preparation on first use), the one-time conversion of the large
// font, and the coverage of the built-in glyph art.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/fonts.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace vga = platform::vga;

namespace {

// A video line is 80 bytes of eight pixels, with the leftmost pixel in bit 7. Pixel (10, 2) is
// read at offset 2 * 80 + 1 = 161, bit 5. The address is absolute, so the page offset set for
// drawing plays no part.
int Pixel(int x, int y) { return vga::PixelColour(static_cast<uint16_t>(y * 80 + x / 8), 7 - x % 8); }

// Copies all four planes whole, past the visible lines too, so comparing two snapshots catches a
// stray write anywhere in video memory.
std::vector<uint8_t> Memory() {
  std::vector<uint8_t> m;
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < vga::kPlaneBytes; ++a) m.push_back(vga::ReadPlane(p, static_cast<uint16_t>(a)));
  return m;
}

// The pixels of video lines 0..lines-1 whose colour is `colour`.
std::set<std::pair<int, int>> PixelsOf(int colour, int lines) {
  std::set<std::pair<int, int>> found;
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 640; ++x)
      if (Pixel(x, y) == colour) found.insert({x, y});
  return found;
}

// Both corners belong to the rectangle: Rect(8, 3, 23, 18) is 16 by 16 pixels.
std::set<std::pair<int, int>> Rect(int x1, int y1, int x2, int y2) {
  std::set<std::pair<int, int>> r;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) r.insert({x, y});
  return r;
}

// The index counts 16-bit words, low byte first. In a font header word 0 is the layout marker, 1
// the width, 2 the height and 3 the bytes of one glyph.
int Word(const uint8_t* record, int index) { return record[2 * index] | (record[2 * index + 1] << 8); }

// Font 3 lives in a writable record that GlyphInk can read correctly only once the fonts are
// prepared, so a test must select a font or draw before it compares pixels.
const uint8_t* Record(int font) {
  return font == 1 ? raster::kFont1Record : font == 2 ? raster::kFont2Record : raster::g_font3_record;
}

// Whether pixel (i, j) of a glyph's cell is ink, read from a record in
// drawing layout.
bool GlyphInk(const uint8_t* record, uint8_t code, int i, int j) {
  const int height = Word(record, 2);
  const uint8_t* glyph = record + raster::kFontHeaderBytes + code * Word(record, 3);
  // Drawing layout stores a whole 8-pixel column from top to bottom before the next one. With
  // height 16, pixel (9, 3) is in byte 1 * 16 + 3 = 19, at bit 6.
  const uint8_t byte = glyph[(i / 8) * height + j];
  return (byte >> (7 - i % 8)) & 1;
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    vga::SetGraphicsMode();
    raster::InitRasterScreen();
  }
  void TearDown() override { raster::InitRasterScreen(); }
};

TEST_F(Text, BlankCellIsPaintedWhenOpaqueAndLeftAloneWhenTransparent) {
  for (int font = 1; font <= 3; ++font) {
    vga::SetGraphicsMode();
    raster::FillBox(0, 0, 639, 40, 6);
    raster::SelectFont(static_cast<uint8_t>(font), true);
    const int w = raster::FontWidth(), h = raster::FontHeight();
    // The high four bits of the attribute are the background and the low four the ink: 0x1F is ink
    // 15 on 1. Both differ from the fill colour 6, so whatever the text paints can be told from
    // the box.
    raster::DrawText(16, 8, " ", 0x1F);
    EXPECT_EQ(PixelsOf(1, 41), Rect(16, 8, 16 + w - 1, 8 + h - 1)) << "font " << font;
    EXPECT_EQ(PixelsOf(15, 41).size(), 0u) << "font " << font;

    raster::SelectFont(static_cast<uint8_t>(font), false);
    const std::vector<uint8_t> before = Memory();
    raster::DrawText(16, 8, " ", 0x1F);
    EXPECT_EQ(Memory(), before) << "font " << font;
  }
}

TEST_F(Text, GlyphPixelsTakeInkAndTheRestBackgroundOrScreen) {
  // 0x9F and 0xE4 are negative where plain char is signed, so they also show that the glyph index
  // is taken from an unsigned code.
  const uint8_t codes[] = {0x41, 0x9F, 0xE4, 0x10};
  for (int font = 1; font <= 3; ++font) {
    for (bool opaque : {true, false}) {
      vga::SetGraphicsMode();
      raster::FillBox(0, 0, 639, 40, 6);
      raster::SelectFont(static_cast<uint8_t>(font), opaque);
      const int w = raster::FontWidth(), h = raster::FontHeight();
      // The array has no terminating zero, so the length must be passed. 0x2D gives ink 13 on
      // background 2.
      raster::DrawText(8, 4, std::string(reinterpret_cast<const char*>(codes), 4), 0x2D);
      for (int c = 0; c < 4; ++c)
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < w; ++i) {
            const bool ink = GlyphInk(Record(font), codes[c], i, j);
            ASSERT_EQ(Pixel(8 + c * w + i, 4 + j), ink ? 13 : opaque ? 2 : 6)
                << "font " << font << " code " << int(codes[c]) << " at " << i << "," << j;
          }
      EXPECT_EQ(Pixel(7, 4), 6);
      EXPECT_EQ(Pixel(8 + 4 * w, 4), 6);
      EXPECT_EQ(Pixel(8, 4 + h), 6);
    }
  }
}

TEST_F(Text, TextStartsOnTheByteOfItsX) {
  raster::SelectFont(2, true);
  raster::DrawText(0, 3, "A ", 0x1F);
  const std::vector<uint8_t> at_zero = Memory();
  for (int16_t x : {3, 5, 7}) {
    vga::SetGraphicsMode();
    // 3, 5 and 7 all give byte 0 when divided by 8, so the memory must match the text drawn at 0
    // exactly.
    raster::DrawText(x, 3, "A ", 0x1F);
    EXPECT_EQ(Memory(), at_zero) << "x " << x;
  }
  vga::SetGraphicsMode();
  raster::DrawText(8, 3, "  ", 0x1F);
  EXPECT_EQ(PixelsOf(1, 30), Rect(8, 3, 23, 18));
}

TEST_F(Text, TextPastTheRightEdgeGoesOnInTheNextLineAndOriginApplies) {
  raster::SelectFont(2, true);
  raster::DrawText(632, 0, "  ", 0x1F);
  std::set<std::pair<int, int>> expected = Rect(632, 0, 639, 15);
  expected.merge(Rect(0, 1, 7, 16));
  EXPECT_EQ(PixelsOf(1, 20), expected);

  vga::SetGraphicsMode();
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  raster::SelectFont(3, true);
  raster::DrawText(16, 0, " ", 0x1F);
  // The offset is shared by all later drawing, so it is put back at once; the checks below read
  // absolute lines.
  raster::DrawPageOffset() = 0;
  // Looks one line and one pixel beyond each side of the cell, where the screen must still be 0.
  for (int y = 329; y <= 346; ++y)
    for (int x : {15, 16, 31, 32}) EXPECT_EQ(Pixel(x, y), (y >= 330 && y <= 345 && x >= 16 && x <= 31) ? 1 : 0);
}

TEST_F(Text, FontSelectionAndPreparation) {
  // An empty text does nothing at all, not even the preparation.
  raster::DrawText(0, 0, "", 0x1F);
  EXPECT_FALSE(raster::FontsPrepared());
  EXPECT_EQ(Memory(), std::vector<uint8_t>(4 * 65536, 0));

  raster::SelectFont(3, false);
  EXPECT_TRUE(raster::FontsPrepared());
  EXPECT_EQ(raster::FontWidth(), 16);
  raster::SelectFont(5, true);  // not a font: font 3 stays, opaque goes on
  EXPECT_EQ(raster::FontWidth(), 16);
  // A blank shows up only when opaque, so the painted cell proves that the refused selection still
  // changed the mode.
  raster::DrawText(0, 0, " ", 0x1F);
  EXPECT_EQ(PixelsOf(1, 20), Rect(0, 0, 15, 15));
  raster::SelectFont(1, false);
  EXPECT_EQ(raster::FontWidth(), 8);
  EXPECT_EQ(raster::FontHeight(), 8);

  // Preparing again after a restart makes font 2 current and transparent.
  raster::SelectFont(3, true);
  raster::InitRasterScreen();
  vga::SetGraphicsMode();
  // Here the drawing itself triggers the preparation. Font 3 and opaque, chosen before the
  // restart, must not survive it.
  raster::DrawText(0, 0, " ", 0x1F);
  EXPECT_TRUE(raster::FontsPrepared());
  EXPECT_EQ(raster::FontWidth(), 8);
  EXPECT_EQ(raster::FontHeight(), 16);
  EXPECT_EQ(PixelsOf(1, 20).size(), 0u);
}

TEST(FontLayout, RowLayoutRecordIsConvertedOnce) {
  std::vector<uint8_t> record(raster::kFont3RecordBytes, 0);
  const uint8_t header[8] = {0xAA, 0x55, 16, 0, 16, 0, 32, 0};
  std::memcpy(record.data(), header, 8);
  // Glyph 41h: row j has pixel j and pixel 15 - j, plus a dot at column 9 of row 3.
  uint8_t* glyph = record.data() + 8 + 0x41 * 32;
  for (int j = 0; j < 16; ++j) {
    // Bit 15 is the leftmost pixel. Row 3 is 0x1000 | 0x0008 | 0x0040 = 0x1048. The dot breaks the
    // symmetry of the cross, so a mirrored glyph would not pass.
    uint16_t word = static_cast<uint16_t>((0x8000 >> j) | (1 << j) | (j == 3 ? 0x0040 : 0));
    // Row layout puts the right half of a row first: row 3 is stored as 48h, 10h. After conversion
    // 10h belongs in byte 3 and 48h in byte 16 + 3 = 19.
    glyph[2 * j] = static_cast<uint8_t>(word & 0xFF);
    glyph[2 * j + 1] = static_cast<uint8_t>(word >> 8);
  }
  raster::ConvertToDrawingLayout(record.data());
  EXPECT_EQ(Word(record.data(), 0), raster::kDrawingLayoutMarker);
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(GlyphInk(record.data(), 0x41, i, j), i == j || i == 15 - j || (j == 3 && i == 9)) << i << "," << j;
  const std::vector<uint8_t> once = record;
  raster::ConvertToDrawingLayout(record.data());
  EXPECT_EQ(record, once);
}

TEST_F(Text, BuiltInLargeFontIsConvertedOnlyOnce) {
  EXPECT_EQ(Word(raster::kFont1Record, 0), raster::kRowLayoutMarker);
  raster::SelectFont(3, false);
  // The record is global and an earlier test may already have converted it, so nothing is assumed
  // about its layout before the selection.
  EXPECT_EQ(Word(raster::g_font3_record, 0), raster::kDrawingLayoutMarker);
  const std::vector<uint8_t> converted(raster::g_font3_record, raster::g_font3_record + raster::kFont3RecordBytes);
  raster::InitRasterScreen();
  raster::SelectFont(3, false);
  EXPECT_EQ(std::vector<uint8_t>(raster::g_font3_record, raster::g_font3_record + raster::kFont3RecordBytes),
            converted);
  // Fonts 1 and 2 are built in drawing layout and never converted.
  EXPECT_EQ(Word(raster::kFont1Record, 0), raster::kRowLayoutMarker);
  EXPECT_EQ(Word(raster::kFont2Record, 0), raster::kRowLayoutMarker);
}

TEST(FontArt, EveryFontCoversItsCharacterSet) {
  struct Shape {
    int width, height, bytes;
  };
  const Shape shapes[] = {{8, 8, 8}, {8, 16, 16}, {16, 16, 32}};
  for (int font = 1; font <= 3; ++font) {
    const uint8_t* record = Record(font);
    const Shape& s = shapes[font - 1];
    EXPECT_EQ(Word(record, 1), s.width);
    EXPECT_EQ(Word(record, 2), s.height);
    EXPECT_EQ(Word(record, 3), s.bytes);
    std::string missing, stray;
    for (int code = 0; code < 256; ++code) {
      // Conversion only moves bytes within a glyph, so the search for ink works in either layout
      // and this test needs no prepared fonts.
      const uint8_t* glyph = record + raster::kFontHeaderBytes + code * s.bytes;
      bool ink = false;
      for (int b = 0; b < s.bytes; ++b) ink = ink || glyph[b] != 0;
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", code);
      if (raster::GlyphMustShow(font, static_cast<uint8_t>(code)) && !ink) missing += hex;
      if (raster::GlyphMustBeBlank(static_cast<uint8_t>(code)) && ink) stray += hex;
    }
    EXPECT_EQ(missing, "") << "font " << font << ": glyphs without ink";
    EXPECT_EQ(stray, "") << "font " << font << ": glyphs that must be blank";
  }
}

}  // namespace
