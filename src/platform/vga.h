// The video adapter in its 640 x 480, 16-colour planar mode.
//
// Four bit planes of 65 536 bytes; a byte address is 16 bits wide and wraps,
// so every write lands inside video memory whatever its arguments. Bit 7 of a
// byte is the leftmost of its eight pixels. The colour of a pixel is the 4-bit
// number whose bit k is its bit in plane k. The adapter shows 480 lines of 80
// bytes from the display start, each colour through its palette register and
// the DAC (256 entries of three 6-bit intensities).
//
// The write operations are those that the adapter's write modes gave the
// raster layer: a masked byte set to one colour in all planes, a byte replaced
// in one plane, a byte copied in all four planes at once through the latches.
#pragma once

#include <array>
#include <cstdint>

namespace platform::vga {

inline constexpr int kPlaneBytes = 65536;
inline constexpr int kBytesPerLine = 80;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Sets the 640 x 480 16-colour mode: video memory cleared, display start 0,
// the standard palette registers (0, 1, 2, 3, 4, 5, 20, 7, 56..63) and the
// adapter's standard DAC colours.
void SetGraphicsMode();

// One byte of one plane.
uint8_t ReadPlane(int plane, uint16_t address);
void WritePlane(int plane, uint16_t address, uint8_t value);

// The pixels of `mask` in the byte at `address` take `colour` (low 4 bits) in
// all four planes; the other pixels keep theirs.
void SetMasked(uint16_t address, uint8_t mask, uint8_t colour);

// The byte at `source` copied to `destination` in all four planes at once.
void CopyLatched(uint16_t destination, uint16_t source);

// The colour (0..15) of pixel `bit` (7 = leftmost) of the byte at `address`.
uint8_t PixelColour(uint16_t address, int bit);

void SetDisplayStart(uint16_t offset);
uint16_t DisplayStart();

uint8_t PaletteRegister(int index);
void SetPaletteRegister(int index, uint8_t dac_entry);

struct DacEntry {
  uint8_t red = 0, green = 0, blue = 0;  // 6-bit intensities 0..63
};
DacEntry ReadDac(int entry);
void WriteDac(int entry, DacEntry colour);

// The visible picture: 640 x 480 colour numbers 0..15, one byte each.
void RenderIndexed(uint8_t* out);
// The 16 colours of the visible picture as 8-bit RGB (palette register, then
// DAC, each 6-bit intensity v becoming (v << 2) | (v >> 4)).
std::array<uint32_t, 16> ColourTable();  // 0x00RRGGBB
// The visible picture as 640 x 480 pixels of 0x00RRGGBB (the layout that a
// 32-bit XRGB texture takes), `pitch` pixels per line.
void RenderRgb(uint32_t* out, int pitch = kScreenWidth);

// Grows by one with every change to what the adapter could show (video
// memory, display start, palette registers, DAC), so that a host shows a
// frame only when the picture may have changed.
uint64_t ChangeCount();

}  // namespace platform::vga
