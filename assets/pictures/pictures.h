// The pictures of the resource file as the painter makes them, and the
// colours they are shown in.
#pragma once

#include <array>
#include <cstdint>

#include "canvas.h"
#include "resources/default_palette.h"

namespace pictures {

using Palette = std::array<std::array<uint8_t, 3>, 16>;

// The program's standard sixteen colours (8-bit red, green, blue), in which
// the sprite sheet and the field pictures are shown: they are drawn without
// a palette of their own, so their PNGs carry these colours to look right.
inline constexpr Palette kStandardColours = resources::kDefaultPalette;

// The title picture's own colours, which the opening screen fades in to.
const Palette& PreviewColours();

// The title picture, 640 x 480.
Canvas PaintPreview();
// The sheet of the nine sprites, 240 x 80, colour 0 the transparent background.
Canvas PaintSpriteSheet();
// The whole field, 544 x 960, as sea or as squared paper; it is cut into
// three pictures of 320 rows.
Canvas PaintSeaField();
Canvas PaintPaperField();

}  // namespace pictures
