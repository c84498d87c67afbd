// Text in the three built-in bitmap fonts: 1 is 8 x 8, 2 is 8 x 16, 3 is 16 x 16.
// Texts are code page 866 byte strings placed on whole bytes; the colour byte's
// low nibble is the ink, its high nibble the background of opaque text.
#pragma once

#include <cstdint>
#include <string_view>

namespace raster {

void SelectFont(uint8_t font, bool opaque);
void DrawText(int16_t x, int16_t y, std::string_view text, uint8_t colour);

// The current font's glyph width in pixels (8 or 16) and height in rows.
int FontWidth();
int FontHeight();
// Whether the fonts have been prepared since InitRasterScreen.
bool FontsPrepared();

}  // namespace raster
