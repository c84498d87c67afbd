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
#include <cstring>

namespace platform::vga {

inline constexpr int kPlaneBytes = 65536;
inline constexpr int kBytesPerLine = 80;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Sets the 640 x 480 16-colour mode: video memory cleared, display start 0,
// the standard palette registers (0, 1, 2, 3, 4, 5, 20, 7, 56..63) and the
// adapter's standard DAC colours.
void SetGraphicsMode();

// One DAC entry.
struct DacEntry {
  uint8_t red = 0, green = 0, blue = 0;  // 6-bit intensities 0..63
};

namespace detail {
// The adapter's state. Only this header's inline operations and vga.cpp touch
// it: the byte operations are inline because every pixel the program draws
// goes through them.
struct Adapter {
  uint8_t planes[4][kPlaneBytes]{};
  uint16_t display_start = 0;
  uint8_t palette[16]{};
  DacEntry dac[256]{};
  uint64_t changes = 0;
};
extern Adapter g_adapter;
}  // namespace detail

// One byte of one plane.
inline uint8_t ReadPlane(int plane, uint16_t address) { return detail::g_adapter.planes[plane & 3][address]; }
inline void WritePlane(int plane, uint16_t address, uint8_t value) {
  detail::g_adapter.planes[plane & 3][address] = value;
  ++detail::g_adapter.changes;
}

// The pixels of `mask` in the byte at `address` take `colour` (low 4 bits) in
// all four planes; the other pixels keep theirs.
inline void SetMasked(uint16_t address, uint8_t mask, uint8_t colour) {
  detail::Adapter& a = detail::g_adapter;
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = a.planes[p][address];
    // All ones when the colour has bit p, else all zeros.
    const auto ink = static_cast<uint8_t>(-((colour >> p) & 1));
    b = static_cast<uint8_t>((b & ~mask) | (ink & mask));
  }
  ++a.changes;
}

// The four plane bytes that a masked write puts into the planes: for many
// pixels in one colour each all ones or all zeros (SpreadColour), for a
// sprite its own bits.
struct ColourPlanes {
  uint8_t ink[4];
};
inline ColourPlanes SpreadColour(uint8_t colour) {
  ColourPlanes c{};
  for (int p = 0; p < 4; ++p) c.ink[p] = static_cast<uint8_t>(-((colour >> p) & 1));
  return c;
}
// As SetMasked with the planes' bytes given, without counting a change: a caller that
// draws many pixels counts one change with NoteChange when it is done.
inline void SetMaskedUncounted(uint16_t address, uint8_t mask, const ColourPlanes& colour) {
  detail::Adapter& a = detail::g_adapter;
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = a.planes[p][address];
    b = static_cast<uint8_t>((b & ~mask) | (colour.ink[p] & mask));
  }
}
inline void NoteChange() { ++detail::g_adapter.changes; }

// The byte at `source` copied to `destination` in all four planes at once.
inline void CopyLatched(uint16_t destination, uint16_t source) {
  detail::Adapter& a = detail::g_adapter;
  for (int p = 0; p < 4; ++p) a.planes[p][destination] = a.planes[p][source];
  ++a.changes;
}

// `count` bytes of one plane from `address` on (wrapping at 64 KiB).
inline void WriteRun(int plane, uint16_t address, const uint8_t* source, int count) {
  uint8_t* bytes = detail::g_adapter.planes[plane & 3];
  if (count > 0 && address + count <= kPlaneBytes) {
    std::memcpy(bytes + address, source, static_cast<std::size_t>(count));
  } else {
    for (int i = 0; i < count; ++i) bytes[static_cast<uint16_t>(address + i)] = source[i];
  }
  ++detail::g_adapter.changes;
}

// `count` whole bytes from `address` on (wrapping at 64 KiB) take `colour`
// (low 4 bits) in all four planes, as SetMasked with a full mask does to
// each.
inline void FillRun(uint16_t address, int count, uint8_t colour) {
  detail::Adapter& a = detail::g_adapter;
  for (int p = 0; p < 4; ++p) {
    const auto ink = static_cast<uint8_t>(-((colour >> p) & 1));
    uint8_t* bytes = a.planes[p];
    if (count > 0 && address + count <= kPlaneBytes) {
      std::memset(bytes + address, ink, static_cast<std::size_t>(count));
    } else {
      for (int i = 0; i < count; ++i) bytes[static_cast<uint16_t>(address + i)] = ink;
    }
  }
  ++a.changes;
}

// `count` bytes of one plane from `address` on (wrapping at 64 KiB) into
// `destination`.
inline void ReadRun(int plane, uint16_t address, uint8_t* destination, int count) {
  const uint8_t* bytes = detail::g_adapter.planes[plane & 3];
  if (count > 0 && address + count <= kPlaneBytes) {
    std::memcpy(destination, bytes + address, static_cast<std::size_t>(count));
  } else {
    for (int i = 0; i < count; ++i) destination[i] = bytes[static_cast<uint16_t>(address + i)];
  }
}

// `count` screen bytes from `address` on (wrapping at 64 KiB), each taken
// from four consecutive bytes of `source`: its bits in planes 0, 1, 2 and 3.
inline void WritePlanarRun(uint16_t address, const uint8_t* source, int count) {
  detail::Adapter& a = detail::g_adapter;
  for (int i = 0; i < count; ++i, source += 4) {
    const auto at = static_cast<uint16_t>(address + i);
    a.planes[0][at] = source[0];
    a.planes[1][at] = source[1];
    a.planes[2][at] = source[2];
    a.planes[3][at] = source[3];
  }
  ++a.changes;
}

// `count` bytes from `source` on copied to `destination` on, in all four
// planes, each plane from the first byte to the last (so a destination left of
// an overlapping source reads every byte before it is overwritten).
inline void CopyLatchedRun(uint16_t destination, uint16_t source, int count) {
  detail::Adapter& a = detail::g_adapter;
  // Without a wrap, and with the destination not inside the source ahead of
  // it, a block move gives the same bytes as the copy from first to last.
  const bool plain = count > 0 && destination + count <= kPlaneBytes && source + count <= kPlaneBytes &&
                     (destination <= source || destination >= source + count);
  for (int p = 0; p < 4; ++p) {
    uint8_t* bytes = a.planes[p];
    if (plain) {
      std::memmove(bytes + destination, bytes + source, static_cast<std::size_t>(count));
    } else {
      for (int i = 0; i < count; ++i)
        bytes[static_cast<uint16_t>(destination + i)] = bytes[static_cast<uint16_t>(source + i)];
    }
  }
  ++a.changes;
}

// The colour (0..15) of pixel `bit` (7 = leftmost) of the byte at `address`.
inline uint8_t PixelColour(uint16_t address, int bit) {
  const detail::Adapter& a = detail::g_adapter;
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= static_cast<uint8_t>(((a.planes[p][address] >> bit) & 1) << p);
  return c;
}

void SetDisplayStart(uint16_t offset);
uint16_t DisplayStart();

uint8_t PaletteRegister(int index);
void SetPaletteRegister(int index, uint8_t dac_entry);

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
// The visible picture as 640 x 480 pixels, each the entry of `colours` for
// its colour number, whatever the layout of the entries.
void RenderWithColours(const std::array<uint32_t, 16>& colours, uint32_t* out, int pitch = kScreenWidth);

// Grows with every write to video memory and every change of a register's
// value (display start, palette registers, DAC), so that a host shows a
// frame only when the picture may have changed.
uint64_t ChangeCount();

}  // namespace platform::vga
