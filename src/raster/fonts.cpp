// The layout conversion of a 16-pixel font record and the character set that
// the glyph art of each font covers.
#include "raster/fonts.h"

#include <vector>

namespace raster {

namespace {

inline uint16_t Word(const uint8_t* record, int index) {
  return static_cast<uint16_t>(record[2 * index] | (record[2 * index + 1] << 8));
}

}  // namespace

void ConvertToDrawingLayout(uint8_t* record) {
  if (Word(record, 0) == kDrawingLayoutMarker) return;
  const int height = Word(record, 2);
  const int bytes_per_glyph = Word(record, 3);
  // Only a record of two columns has rows to take apart; anything else would
  // be read past its glyphs.
  if (2 * height > bytes_per_glyph) return;
  uint8_t* glyphs = record + kFontHeaderBytes;
  const std::size_t area = static_cast<std::size_t>(256) * bytes_per_glyph;
  const std::vector<uint8_t> stored(glyphs, glyphs + area);
  for (int g = 0; g < 256; ++g) {
    const uint8_t* from = stored.data() + static_cast<std::size_t>(g) * bytes_per_glyph;
    uint8_t* to = glyphs + static_cast<std::size_t>(g) * bytes_per_glyph;
    for (int j = 0; j < height; ++j) {
      // A row word is little-endian with bit 15 leftmost: its high byte (the
      // second) is the left column, its low byte the right one.
      to[j] = from[2 * j + 1];
      to[height + j] = from[2 * j];
    }
  }
  record[0] = static_cast<uint8_t>(kDrawingLayoutMarker & 0xFF);
  record[1] = static_cast<uint8_t>(kDrawingLayoutMarker >> 8);
}

bool GlyphMustBeBlank(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

bool GlyphMustShow(int font, uint8_t code) {
  // What every font holds: Latin letters, digits and punctuation, the
  // Cyrillic alphabet, the shades and box-drawing characters, and the
  // triangles and arrows of the menus.
  if ((code >= 0x21 && code <= 0x7E) || (code >= 0x80 && code <= 0xEF)) return true;
  if (code == 0x10 || code == 0x11 || code == 0x18 || code == 0x19) return true;
  if (font == 3) {
    // The large face holds further Cyrillic letters below 20h, and Ё, ё and
    // the numero sign in the last row.
    return (code >= 0x01 && code <= 0x1F) || code == 0xF0 || code == 0xF1 || code == 0xFC;
  }
  // The small faces carry the mathematical symbols at F0h..FEh.
  return code >= 0xF0 && code <= 0xFE;
}

}  // namespace raster
