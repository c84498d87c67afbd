// Horizontal and vertical runs, outlines and filled boxes, the capture and
// drawing of sprites, and the writing of decoded picture rows.
//
// All of them take drawing coordinates (DrawPageOffset applies) and do not
// clip. Addresses are worked out in int and taken as 16-bit offsets, so every
// access stays inside the planes whatever the arguments; a pixel left of 0
// belongs to the byte column below it (the floor of x / 8).
#include "raster/draw.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/vga.h"
#include "raster/screen.h"

namespace raster {

namespace {

constexpr int kBytesPerLine = platform::vga::kBytesPerLine;

inline uint16_t Address(int value) { return static_cast<uint16_t>(value); }
inline int LineStart(int y) { return y * kBytesPerLine + DrawPageOffset(); }

// Corners compared as unsigned 16-bit numbers, as the outline and the box
// put them in order.
struct Ordered {
  uint16_t x1, y1, x2, y2;
};

Ordered OrderUnsigned(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Ordered r{static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), static_cast<uint16_t>(x2),
            static_cast<uint16_t>(y2)};
  if (r.x1 > r.x2) std::swap(r.x1, r.x2);
  if (r.y1 > r.y2) std::swap(r.y1, r.y2);
  return r;
}

// The length of the run from a to b inclusive, in the program's 16 bits.
inline int16_t RunLength(uint16_t a, uint16_t b) { return static_cast<int16_t>(b - a + 1); }

// The mask of a sprite's pixels in the last byte of each of its lines.
constexpr uint8_t kTailMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

}  // namespace

void HLine(int16_t x, int16_t y, int16_t length, uint8_t colour) {
  // A run of no pixels draws nothing; without this test the last column would
  // lie left of the first and the run would go on through video memory.
  if (length <= 0) return;
  const int last = x + length - 1;
  const int first_column = x >> 3;
  const int last_column = last >> 3;
  const uint8_t first_mask = static_cast<uint8_t>(0xFF >> (x & 7));
  const uint8_t last_mask = static_cast<uint8_t>(0xFF << (7 - (last & 7)));
  const int row = LineStart(y);
  if (first_column == last_column) {
    platform::vga::SetMasked(Address(row + first_column), first_mask & last_mask, colour);
    return;
  }
  platform::vga::SetMasked(Address(row + first_column), first_mask, colour);
  platform::vga::FillRun(Address(row + first_column + 1), last_column - first_column - 1, colour);
  platform::vga::SetMasked(Address(row + last_column), last_mask, colour);
}

void VLine(int16_t x, int16_t y, int16_t length, uint8_t colour) {
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  const int start = LineStart(y) + (x >> 3);
  for (int line = 0; line < length; ++line)
    platform::vga::SetMasked(Address(start + line * kBytesPerLine), mask, colour);
}

void Frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  const Ordered r = OrderUnsigned(x1, y1, x2, y2);
  const int16_t width = RunLength(r.x1, r.x2);
  const int16_t height = RunLength(r.y1, r.y2);
  HLine(static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y1), width, colour);
  VLine(static_cast<int16_t>(r.x2), static_cast<int16_t>(r.y1), height, colour);
  HLine(static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y2), width, colour);
  VLine(static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y1), height, colour);
}

void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  const Ordered r = OrderUnsigned(x1, y1, x2, y2);
  const int16_t width = RunLength(r.x1, r.x2);
  for (int y = r.y1; y <= r.y2; ++y) HLine(static_cast<int16_t>(r.x1), static_cast<int16_t>(y), width, colour);
}

void FramedBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t frame_colour, uint8_t fill_colour) {
  FillBox(x1, y1, x2, y2, fill_colour);
  Frame(x1, y1, x2, y2, frame_colour);
}

SpriteBlock CaptureSprite(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t hot_x, uint8_t hot_y,
                          uint8_t transparent_colour) {
  // Width and height are unsigned 16-bit counts of pixels, so a negative
  // argument is a very large count; the size test keeps its block in bounds.
  const uint32_t pixels_across = static_cast<uint16_t>(width);
  const uint32_t lines = static_cast<uint16_t>(height);
  const uint32_t bytes_across = pixels_across / 8 + (pixels_across % 8 > 0 ? 1 : 0);
  const uint32_t size = bytes_across * lines * 5 + 8;
  if (size >= kMaxBlockBytes) return nullptr;

  auto sprite = std::make_unique<SpriteBlockData>();
  sprite->bytes.resize(size);
  uint8_t* data = sprite->bytes.data();
  const uint16_t header[4] = {static_cast<uint16_t>(bytes_across), static_cast<uint16_t>(lines), hot_x, hot_y};
  for (int i = 0; i < 4; ++i) {
    data[2 * i] = static_cast<uint8_t>(header[i] & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>(header[i] >> 8);
  }

  const int w = static_cast<int>(bytes_across);
  const int shift = x & 7;
  const int source_column = x >> 3;
  uint8_t* out = data + 8;
  for (int line = 0; line < static_cast<int>(lines); ++line, out += 5 * w) {
    const int row = LineStart(y + line) + source_column;
    for (int plane = 0; plane < 4; ++plane) {
      for (int k = 0; k < w; ++k) {
        // The sprite's leftmost pixel becomes bit 7 of its first byte: each
        // stored byte takes the rest of screen byte k and the top of byte k + 1.
        const int here = platform::vga::ReadPlane(plane, Address(row + k));
        const int next = shift > 0 ? platform::vga::ReadPlane(plane, Address(row + k + 1)) : 0;
        out[plane * w + k] = static_cast<uint8_t>((here << shift) | (next >> (8 - shift)));
      }
    }
    uint8_t* mask = out + 4 * w;
    for (int k = 0; k < w; ++k) {
      uint8_t bits = 0;
      for (int bit = 7; bit >= 0; --bit) {
        int pixel_colour = 0;
        for (int plane = 0; plane < 4; ++plane) pixel_colour |= ((out[plane * w + k] >> bit) & 1) << plane;
        if (pixel_colour != transparent_colour) bits |= static_cast<uint8_t>(1 << bit);
      }
      mask[k] = bits;
    }
    if (w > 0) mask[w - 1] &= kTailMask[pixels_across % 8];
  }
  return sprite;
}

void PutSprite(const SpriteBlockData* sprite, int16_t x, int16_t y) {
  if (sprite == nullptr || sprite->bytes.size() < 8) return;
  const int w = sprite->Width();
  const int lines = sprite->Height();
  // A block whose header promises more lines than it holds did not come from
  // CaptureSprite; it is ignored rather than read past its end.
  if (sprite->bytes.size() < static_cast<std::size_t>(w) * lines * 5 + 8) return;
  const int left = x - sprite->HotX();
  const int top = y - sprite->HotY();
  const int shift = left & 7;  // left = 8 * column + shift, shift in 0..7
  const int column = left >> 3;
  const int touched = shift > 0 ? w + 1 : w;
  const uint8_t* in = sprite->bytes.data() + 8;
  bool drawn = false;
  for (int line = 0; line < lines; ++line, in += 5 * w) {
    const int row = LineStart(top + line) + column;
    const uint8_t* mask = in + 4 * w;
    // Each sprite byte falls into two screen bytes: its top 8 - shift bits
    // into the low part of screen byte k, its low bits into the top of k + 1.
    auto spread = [&](const uint8_t* run, int k) {
      const unsigned here = k < w ? run[k] : 0u;
      const unsigned before = k > 0 ? run[k - 1] : 0u;
      return static_cast<uint8_t>(((before << 8 | here) >> shift) & 0xFFu);
    };
    for (int k = 0; k < touched; ++k) {
      // Most bytes at a sprite's edges are transparent: the mask first.
      const uint8_t m = spread(mask, k);
      if (m == 0) continue;
      // The four planes of the byte at once: the sprite's bits where its mask
      // is set, the screen's elsewhere.
      const platform::vga::ColourPlanes ink{{spread(in, k), spread(in + w, k), spread(in + 2 * w, k), spread(in + 3 * w, k)}};
      platform::vga::SetMaskedUncounted(Address(row + k), m, ink);
      drawn = true;
    }
  }
  if (drawn) platform::vga::NoteChange();
}

const uint8_t* PutPlanarRows(int16_t byte_column, int16_t y, int16_t bytes_per_row, int16_t rows,
                             const uint8_t* source) {
  if (rows <= 0 || bytes_per_row <= 0) return source;
  for (int line = 0; line < rows; ++line) {
    const uint16_t address = Address(LineStart(y + line) + byte_column);
    platform::vga::WritePlanarRun(address, source, bytes_per_row);
    source += bytes_per_row * 4;
  }
  return source;
}

}  // namespace raster
