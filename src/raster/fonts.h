// The three built-in font records and the conversion of a record from row
// layout to drawing layout.
//
// A record is kept exactly as the program holds it: the layout marker word,
// the glyph width, the glyph height and the bytes per glyph (little-endian
// words), then the glyphs of codes 0..255 in code order. The records
// themselves are compiled from the glyph art in assets/fonts/ at build time;
// fonts 1 and 2 come in drawing layout, font 3 in row layout, and the text
// code converts font 3 the first time it prepares the fonts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster {

inline constexpr std::size_t kFontHeaderBytes = 8;
// The marker word as the records are built in (bytes AA 55) and as a record
// reads once it has been converted to drawing layout.
inline constexpr uint16_t kRowLayoutMarker = 0x55AA;
inline constexpr uint16_t kDrawingLayoutMarker = 0xAA55;

inline constexpr std::size_t kFont1RecordBytes = kFontHeaderBytes + 256 * 8;
inline constexpr std::size_t kFont2RecordBytes = kFontHeaderBytes + 256 * 16;
inline constexpr std::size_t kFont3RecordBytes = kFontHeaderBytes + 256 * 32;

// Generated from assets/fonts/font1.txt (8 x 8), font2.txt (8 x 16) and
// font3.txt (16 x 16). Font 3 is writable because its one-time conversion
// happens in place.
extern const uint8_t kFont1Record[kFont1RecordBytes];
extern const uint8_t kFont2Record[kFont2RecordBytes];
extern uint8_t g_font3_record[kFont3RecordBytes];

// Converts a 16-pixel record from row layout (one little-endian word per row,
// bit 15 the leftmost pixel) to drawing layout (the left column's bytes for
// all rows, then the right column's) and marks it AA55h. A record already
// marked AA55h is left as it is. `record` holds the header and 256 glyphs of
// the record's own bytes per glyph.
void ConvertToDrawingLayout(uint8_t* record);

// Whether the glyph art must give code `code` of font `font` (1..3) some ink
// (true), must leave it blank (false for 00h, 20h and FFh), or leaves it to the
// artist (also false). Used by the font sheet and its checks.
bool GlyphMustShow(int font, uint8_t code);
bool GlyphMustBeBlank(uint8_t code);

// Marks the fonts as not prepared; part of InitRasterScreen.
void ResetFontState();

}  // namespace raster
