// Text in the three built-in fonts: the font state of the layer, the
// preparation of the fonts on first use, and the drawing of a text.
//
// A glyph column is eight pixels wide and lies on a whole byte of video
// memory, so each row of a column is one masked write: the ink pixels take
// the ink colour, and in opaque mode the whole byte first takes the
// background colour.
#include "raster/text.h"

#include <algorithm>
#include <cstddef>

#include "platform/vga.h"
#include "raster/fonts.h"
#include "raster/screen.h"

namespace raster {

namespace {

constexpr int kBytesPerLine = platform::vga::kBytesPerLine;
// Texts are the program's short strings: at most 255 characters.
constexpr std::size_t kMaxTextLength = 255;

struct TextState {
  const uint8_t* fonts[3] = {nullptr, nullptr, nullptr};
  const uint8_t* current = nullptr;
  bool opaque = false;
  bool prepared = false;
};

TextState g_text;

inline int Word(const uint8_t* record, int index) { return record[2 * index] | (record[2 * index + 1] << 8); }

void PrepareFonts() {
  g_text.fonts[0] = kFont1Record;
  g_text.fonts[1] = kFont2Record;
  // Font 3 is built in by rows; it is turned into columns once, so that each
  // draw reads a column's bytes one after another. A record that is already
  // converted (a second preparation after InitRasterScreen) stays as it is.
  ConvertToDrawingLayout(g_font3_record);
  g_text.fonts[2] = g_font3_record;
  g_text.prepared = true;
  g_text.current = g_text.fonts[1];
  g_text.opaque = false;
}

void DrawColumn(int address, const uint8_t* rows, int height, uint8_t ink, uint8_t background) {
  for (int j = 0; j < height; ++j) {
    const auto at = static_cast<uint16_t>(address + j * kBytesPerLine);
    if (g_text.opaque) platform::vga::SetMasked(at, 0xFF, background);
    if (rows[j] != 0) platform::vga::SetMasked(at, rows[j], ink);
  }
}

}  // namespace

void ResetFontState() { g_text.prepared = false; }

void SelectFont(uint8_t font, bool opaque) {
  if (!g_text.prepared) PrepareFonts();
  if (font >= 1 && font <= 3) g_text.current = g_text.fonts[font - 1];
  g_text.opaque = opaque;
}

void DrawText(int16_t x, int16_t y, std::string_view text, uint8_t colour) {
  if (text.empty()) return;
  if (!g_text.prepared) PrepareFonts();
  const uint8_t* font = g_text.current;
  const int width = Word(font, 1);
  const int height = Word(font, 2);
  const int bytes_per_glyph = Word(font, 3);
  const uint8_t ink = colour & 15;
  const uint8_t background = colour >> 4;
  // x is taken as unsigned, as the text's start byte always has been.
  int address = y * kBytesPerLine + static_cast<uint16_t>(x) / 8 + DrawPageOffset();
  const std::size_t length = std::min(text.size(), kMaxTextLength);
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t code = static_cast<uint8_t>(text[i]);
    const uint8_t* glyph = font + kFontHeaderBytes + static_cast<std::size_t>(code) * bytes_per_glyph;
    DrawColumn(address, glyph, height, ink, background);
    if (width > 8) DrawColumn(address + 1, glyph + height, height, ink, background);
    address += width > 8 ? 2 : 1;
  }
}

// Before the fonts are prepared, the font that preparing them makes current.
int FontWidth() { return Word(g_text.prepared ? g_text.current : kFont2Record, 1); }
int FontHeight() { return Word(g_text.prepared ? g_text.current : kFont2Record, 2); }
bool FontsPrepared() { return g_text.prepared; }

}  // namespace raster
