// Lines, boxes, sprites and planar rows. All take drawing coordinates
// (DrawPageOffset applies) and do not clip; colours are the low 4 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace raster {

void HLine(int16_t x, int16_t y, int16_t length, uint8_t colour);
void VLine(int16_t x, int16_t y, int16_t length, uint8_t colour);
void Frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void FramedBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t frame_colour, uint8_t fill_colour);

// A captured sprite, in the layout the program keeps it: words W (bytes per
// line), H, hotX, hotY, then H lines of five runs of W bytes (planes 0..3 and
// the mask, 1 = opaque).
struct SpriteBlockData {
  std::vector<uint8_t> bytes;
  int Word(int index) const { return bytes[2 * index] | (bytes[2 * index + 1] << 8); }
  int Width() const { return Word(0); }
  int Height() const { return Word(1); }
  int HotX() const { return Word(2); }
  int HotY() const { return Word(3); }
};
using SpriteBlock = std::unique_ptr<SpriteBlockData>;

SpriteBlock CaptureSprite(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t hot_x, uint8_t hot_y,
                          uint8_t transparent_colour);
// Draws the sprite with its hot spot on (x, y). No sprite: nothing happens.
void PutSprite(const SpriteBlockData* sprite, int16_t x, int16_t y);

// Writes `rows` lines of `bytes_per_row` screen bytes from byte column
// `byte_column` of drawing line y; the source holds four plane bytes per
// screen byte. Returns the source just after the last byte used.
const uint8_t* PutPlanarRows(int16_t byte_column, int16_t y, int16_t bytes_per_row, int16_t rows,
                             const uint8_t* source);

}  // namespace raster
