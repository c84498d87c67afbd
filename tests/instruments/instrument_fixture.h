// Shared fixture of the instrument tests: the sea-view fixture (a fresh video
// adapter and sea view, a host that counts frames) with fresh instruments, and
// a check that a text stands on the screen exactly as a font draws it, read
// from the glyphs of the built-in font records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "../seaview/sea_fixture.h"
#include "instruments/instruments.h"
#include "raster/fonts.h"
#include "raster/screen.h"

namespace insttest {

// Colour of pixel (x, y) in some picture.
using PixelReader = std::function<uint8_t(int x, int y)>;

inline PixelReader LiveScreen() {
  return [](int x, int y) { return seatest::ScreenPixel(x, y); };
}
inline PixelReader LiveVideo() {
  return [](int x, int line) { return seatest::VideoPixel(x, line); };
}

// Whether pixel (col, row) of the glyph of `code` in font 1, 2 or 3 is ink.
inline bool GlyphInk(int font, uint8_t code, int col, int row) {
  if (font == 1) return (raster::kFont1Record[raster::kFontHeaderBytes + code * 8 + row] >> (7 - col)) & 1;
  if (font == 2) return (raster::kFont2Record[raster::kFontHeaderBytes + code * 16 + row] >> (7 - col)) & 1;
  const uint8_t* glyph = raster::g_font3_record + raster::kFontHeaderBytes + code * 32;
  const bool drawing_layout = (raster::g_font3_record[0] | (raster::g_font3_record[1] << 8)) ==
                              raster::kDrawingLayoutMarker;
  if (drawing_layout) return col < 8 ? (glyph[row] >> (7 - col)) & 1 : (glyph[16 + row] >> (15 - col)) & 1;
  const int word = glyph[2 * row] | (glyph[2 * row + 1] << 8);
  return (word >> (15 - col)) & 1;
}

// The text stands with its first cell at (x rounded down to a byte, y): every
// ink pixel of every glyph in `ink`, every other pixel of the cells in
// `background` (the box under transparent text, or the opaque background).
inline ::testing::AssertionResult TextAt(const PixelReader& pixel, int x, int y, std::string_view text, int font,
                                         uint8_t ink, uint8_t background) {
  const int width = font == 3 ? 16 : 8;
  const int height = font == 1 ? 8 : 16;
  const int left = x - ((x % 8) + 8) % 8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t code = static_cast<uint8_t>(text[i]);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const int px = left + static_cast<int>(i) * width + col;
        const uint8_t want = GlyphInk(font, code, col, row) ? ink : background;
        const uint8_t got = pixel(px, y + row);
        if (got != want)
          return ::testing::AssertionFailure() << "character " << i << " (code " << int{code} << ") at pixel "
                                               << px << "," << y + row << ": colour " << int{got} << ", expected "
                                               << int{want};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every pixel of the rectangle (corners inclusive) in one colour.
inline ::testing::AssertionResult AllIn(const PixelReader& pixel, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (pixel(x, y) != colour)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " has colour " << int{pixel(x, y)}
                                             << ", expected " << int{colour};
  return ::testing::AssertionSuccess();
}

class InstrumentsTest : public seatest::SeaViewTest {
 protected:
  void SetUp() override {
    SeaViewTest::SetUp();
    instruments::InitInstruments();
  }
};

}  // namespace insttest
