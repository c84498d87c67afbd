// The screen model: the drawing origin, the display start and the retrace,
// screen-to-screen copies and the saving and restoring of screen areas.
//
// Every address is worked out in int and taken as a 16-bit offset, so that
// whatever the arguments, each access lands inside the adapter's planes.
#include "raster/screen.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/host.h"
#include "platform/vga.h"
#include "raster/fonts.h"

namespace raster {

namespace {

constexpr int kBytesPerLine = platform::vga::kBytesPerLine;

uint16_t g_draw_page_offset = 0;

inline uint16_t Address(int value) { return static_cast<uint16_t>(value); }

// The byte column of pixel x: the floor of x / 8, so that a pixel left of 0
// belongs to the byte before, as it does on the adapter.
inline int ByteColumn(int x) { return x >> 3; }

}  // namespace

uint16_t& DrawPageOffset() { return g_draw_page_offset; }

void InitRasterScreen() {
  g_draw_page_offset = 0;
  ResetFontState();
}

void WaitVerticalRetrace() { platform::CurrentHost().WaitFrame(); }

void SetDisplayStart(uint16_t offset) { platform::vga::SetDisplayStart(offset); }

void ShowPage(uint16_t offset) {
  // Setting the start between two frames and then waiting for the next one is
  // what makes the new page appear whole, and the caller resumes at a frame
  // boundary.
  platform::vga::SetDisplayStart(offset);
  WaitVerticalRetrace();
}

void CopyArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dest_x, int16_t dest_y) {
  const int width = ByteColumn(x2) - ByteColumn(x1) + 1;
  const int lines = y2 - y1 + 1;
  // Top line first, each from left to right: a destination above its source
  // (the copy of the visible screen into the work area) reads every source
  // byte before it is overwritten.
  for (int line = 0; line < lines; ++line) {
    const int source = (y1 + line) * kBytesPerLine + ByteColumn(x1);
    const int destination = (dest_y + line) * kBytesPerLine + ByteColumn(dest_x);
    platform::vga::CopyLatchedRun(Address(destination), Address(source), width);
  }
}

AreaBlock SaveArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int left = x1, right = x2, top = y1, bottom = y2;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const uint32_t width = static_cast<uint32_t>(ByteColumn(right) - ByteColumn(left) + 1);
  const uint32_t height = static_cast<uint32_t>(bottom - top + 1);
  // The size is compared in 32 bits before anything is allocated, so that a
  // rectangle too large for a block costs nothing. The width byte of the
  // block cannot describe more than 255 bytes; such a rectangle is refused
  // rather than saved with a width it would be restored with wrongly.
  const uint32_t size = width * height * 4 + 3;
  if (size > kMaxBlockBytes || width > 255) return nullptr;

  auto block = std::make_unique<AreaBlockData>();
  block->bytes.resize(size);
  uint8_t* out = block->bytes.data();
  *out++ = static_cast<uint8_t>(width);
  *out++ = static_cast<uint8_t>(height & 0xFF);
  *out++ = static_cast<uint8_t>(height >> 8);
  const int start = top * kBytesPerLine + ByteColumn(left) + g_draw_page_offset;
  for (int plane = 0; plane < 4; ++plane) {
    for (uint32_t line = 0; line < height; ++line) {
      platform::vga::ReadRun(plane, Address(start + static_cast<int>(line) * kBytesPerLine), out,
                             static_cast<int>(width));
      out += width;
    }
  }
  return block;
}

void RestoreArea(const AreaBlock& block, int16_t x, int16_t y) {
  if (!block || block->bytes.size() < 3) return;
  const int width = block->Width();
  const int height = block->Height();
  // A block whose header promises more bytes than it holds did not come from
  // SaveArea; it is ignored rather than read past its end.
  if (block->bytes.size() < static_cast<std::size_t>(width) * height * 4 + 3) return;
  const uint8_t* in = block->bytes.data() + 3;
  const int start = y * kBytesPerLine + ByteColumn(x) + g_draw_page_offset;
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < height; ++line) {
      platform::vga::WriteRun(plane, Address(start + line * kBytesPerLine), in, width);
      in += width;
    }
  }
}

void FreeArea(AreaBlock& block) { block.reset(); }

namespace {

// Where a part of a block lies: its first line and byte column within the
// block, how many of each, and the drawing address of its first byte.
struct BlockPart {
  int first_line = 0, lines = 0, first_byte = 0, bytes = 0, address = 0;
};

bool FindPart(const AreaBlock& block, int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
              BlockPart& part) {
  if (!block || block->bytes.size() < 3) return false;
  const int width = block->Width();
  const int height = block->Height();
  if (block->bytes.size() < static_cast<std::size_t>(width) * height * 4 + 3) return false;
  const int column = ByteColumn(x);
  const int left = std::max(ByteColumn(std::min(x1, x2)) - column, 0);
  const int right = std::min(ByteColumn(std::max(x1, x2)) - column, width - 1);
  const int top = std::max(std::min(y1, y2) - y, 0);
  const int bottom = std::min(std::max(y1, y2) - y, height - 1);
  if (left > right || top > bottom) return false;
  part = {top, bottom - top + 1, left, right - left + 1, (y + top) * kBytesPerLine + column + left + g_draw_page_offset};
  return true;
}

}  // namespace

void RestoreAreaPart(const AreaBlock& block, int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  BlockPart part;
  if (!FindPart(block, x, y, x1, y1, x2, y2, part)) return;
  const int width = block->Width();
  const int height = block->Height();
  for (int plane = 0; plane < 4; ++plane) {
    const uint8_t* in = block->bytes.data() + 3 + (plane * height + part.first_line) * width + part.first_byte;
    for (int line = 0; line < part.lines; ++line, in += width)
      platform::vga::WriteRun(plane, Address(part.address + line * kBytesPerLine), in, part.bytes);
  }
}

void SaveAreaPart(AreaBlock& block, int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  BlockPart part;
  if (!FindPart(block, x, y, x1, y1, x2, y2, part)) return;
  const int width = block->Width();
  const int height = block->Height();
  for (int plane = 0; plane < 4; ++plane) {
    uint8_t* out = block->bytes.data() + 3 + (plane * height + part.first_line) * width + part.first_byte;
    for (int line = 0; line < part.lines; ++line, out += width)
      platform::vga::ReadRun(plane, Address(part.address + line * kBytesPerLine), out, part.bytes);
  }
}

}  // namespace raster
