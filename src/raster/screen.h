// The screen model: drawing addresses, the two drawing origins, the display
// start, screen-to-screen copies and saved screen areas.
//
// Pixel (x, y) of a drawing operation lies in byte y * 80 + x / 8 +
// DrawPageOffset of each plane, taken as a 16-bit offset. With DrawPageOffset 0
// drawing addresses video lines 0..818 (lines 0..329 are the off-screen work
// area); with 26400 it addresses the visible screen once the display starts at
// line 330.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vga.h"

namespace raster {

// The screen in drawing rows: columns 0..kScreenRight, rows 0..kScreenBottom.
inline constexpr int16_t kScreenWidth = platform::vga::kScreenWidth;    // 640
inline constexpr int16_t kScreenHeight = platform::vga::kScreenHeight;  // 480
inline constexpr int16_t kScreenRight = kScreenWidth - 1;               // 639
inline constexpr int16_t kScreenBottom = kScreenHeight - 1;             // 479
// The video lines: the off-screen work area first, then the visible screen,
// whose row y is video line kScreenFirstLine + y once the display starts there.
inline constexpr int16_t kWorkAreaLines = 330;
inline constexpr int16_t kScreenFirstLine = kWorkAreaLines;                                     // 330
inline constexpr int16_t kScreenLastLine = kScreenFirstLine + kScreenBottom;                    // 809
inline constexpr uint16_t kScreenPageOffset = kScreenFirstLine * platform::vga::kBytesPerLine;  // 26400
inline constexpr uint32_t kMaxBlockBytes = 65520;

// The byte offset added to every drawing address; callers set it directly.
uint16_t& DrawPageOffset();

// Resets the layer: bytes per line 80, DrawPageOffset 0, fonts not prepared.
void InitRasterScreen();

void WaitVerticalRetrace();
void SetDisplayStart(uint16_t offset);
void ShowPage(uint16_t offset);

// A saved screen rectangle, in the layout the program keeps it: byte 0 the
// width in bytes W, bytes 1-2 the height H, then the H rows of W bytes of
// plane 0, of plane 1, of plane 2 and of plane 3.
struct AreaBlockData {
  std::vector<uint8_t> bytes;
  int Width() const { return bytes[0]; }
  int Height() const { return bytes[1] | (bytes[2] << 8); }
};
using AreaBlock = std::unique_ptr<AreaBlockData>;

// Copies the byte-widened rectangle (absolute video lines, DrawPageOffset not
// added) so that its top-left byte lands at byte column dest_x / 8 of line
// dest_y; all four planes at once, top line first, each left to right.
void CopyArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dest_x, int16_t dest_y);
// Saves the byte-widened rectangle (corners in any order); none when its block
// would exceed 65 520 bytes.
AreaBlock SaveArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Puts a block back with its top-left byte at byte column x / 8 of drawing line
// y. No block: nothing happens.
void RestoreArea(const AreaBlock& block, int16_t x, int16_t y);
// Releases the block (it becomes none).
void FreeArea(AreaBlock& block);

// A part of a block: the bytes of those lines and byte columns of the block
// that fall within the byte-widened drawing rectangle (x1, y1)-(x2, y2), with
// the block's top-left byte at byte column x / 8 of drawing line y, as
// RestoreArea puts it. RestoreAreaPart writes that part onto the screen and
// leaves the rest alone; SaveAreaPart reads the same part of the screen back
// into the block. No block, or a rectangle beside it: nothing happens.
void RestoreAreaPart(const AreaBlock& block, int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void SaveAreaPart(AreaBlock& block, int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace raster
