// The video adapter's memory, registers and the conversion of the visible
// picture into colours.
#include "platform/vga.h"

#include <bit>
#include <cstring>

namespace platform::vga {

namespace detail {
Adapter g_adapter;
}  // namespace detail

namespace {


// The adapter's standard first 64 DAC entries: bits 0-2 give the strong blue,
// green and red, bits 3-5 the weak ones (42 and 21 of 63).
DacEntry StandardDac(int entry) {
  auto level = [entry](int strong, int weak) {
    return static_cast<uint8_t>(((entry >> strong) & 1) * 42 + ((entry >> weak) & 1) * 21);
  };
  if (entry >= 64) return {};
  return {level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace

void SetGraphicsMode() {
  std::memset(detail::g_adapter.planes, 0, sizeof detail::g_adapter.planes);
  detail::g_adapter.display_start = 0;
  static constexpr uint8_t kStandard[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  std::memcpy(detail::g_adapter.palette, kStandard, sizeof kStandard);
  for (int i = 0; i < 256; ++i) detail::g_adapter.dac[i] = StandardDac(i);
  ++detail::g_adapter.changes;
}

// The registers count a change only when their value does change, so that
// a host is not asked to show a frame that looks as the last one did (a fade
// of a picture that is already black writes the same colours again).
void SetDisplayStart(uint16_t offset) {
  if (detail::g_adapter.display_start == offset) return;
  detail::g_adapter.display_start = offset;
  ++detail::g_adapter.changes;
}

uint16_t DisplayStart() { return detail::g_adapter.display_start; }

uint8_t PaletteRegister(int index) { return detail::g_adapter.palette[index & 15]; }

void SetPaletteRegister(int index, uint8_t dac_entry) {
  if (detail::g_adapter.palette[index & 15] == dac_entry) return;
  detail::g_adapter.palette[index & 15] = dac_entry;
  ++detail::g_adapter.changes;
}

DacEntry ReadDac(int entry) { return detail::g_adapter.dac[entry & 255]; }

void WriteDac(int entry, DacEntry colour) {
  const DacEntry value{static_cast<uint8_t>(colour.red & 63), static_cast<uint8_t>(colour.green & 63),
                       static_cast<uint8_t>(colour.blue & 63)};
  DacEntry& held = detail::g_adapter.dac[entry & 255];
  if (held.red == value.red && held.green == value.green && held.blue == value.blue) return;
  held = value;
  ++detail::g_adapter.changes;
}

namespace {

// For a byte of each plane, the eight colour numbers of its pixels, leftmost
// first, packed as nibbles: spreads each plane's bits to bit p of each nibble.
inline uint32_t Spread(uint8_t b) {
  // Bit 7 (leftmost) goes to nibble 0.
  uint32_t x = 0;
  for (int i = 0; i < 8; ++i) x |= static_cast<uint32_t>((b >> (7 - i)) & 1) << (4 * i);
  return x;
}

struct SpreadTable {
  uint32_t v[256];
  SpreadTable() {
    for (int i = 0; i < 256; ++i) v[i] = Spread(static_cast<uint8_t>(i));
  }
};

const SpreadTable& Spreads() {
  static const SpreadTable table;
  return table;
}

// The eight pixels of one byte column as nibbles, leftmost in the lowest.
inline uint32_t Nibbles(uint16_t address) {
  const uint32_t* s = Spreads().v;
  return s[detail::g_adapter.planes[0][address]] | (s[detail::g_adapter.planes[1][address]] << 1) |
         (s[detail::g_adapter.planes[2][address]] << 2) | (s[detail::g_adapter.planes[3][address]] << 3);
}

}  // namespace

void RenderIndexed(uint8_t* out) {
  uint16_t address = detail::g_adapter.display_start;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kBytesPerLine; ++x, ++address) {
      uint32_t n = Nibbles(address);
      for (int i = 0; i < 8; ++i, n >>= 4) *out++ = static_cast<uint8_t>(n & 15);
    }
  }
}

std::array<uint32_t, 16> ColourTable() {
  std::array<uint32_t, 16> table{};
  for (int c = 0; c < 16; ++c) {
    const DacEntry e = detail::g_adapter.dac[detail::g_adapter.palette[c]];
    auto eight = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    table[c] = (eight(e.red) << 16) | (eight(e.green) << 8) | eight(e.blue);
  }
  return table;
}

void RenderRgb(uint32_t* out, int pitch) { RenderWithColours(ColourTable(), out, pitch); }

void RenderWithColours(const std::array<uint32_t, 16>& colours, uint32_t* out, int pitch) {
  // Two pixels at a time: the colours of every pair of colour numbers, the
  // left one first in memory, so that a byte column is four stores.
  std::array<uint64_t, 256> pairs{};
  for (unsigned n = 0; n < 256; ++n) {
    const uint32_t left = colours[n & 15], right = colours[n >> 4];
    const uint64_t pair = std::endian::native == std::endian::little ? (uint64_t{right} << 32) | left
                                                                     : (uint64_t{left} << 32) | right;
    pairs[n] = pair;
  }
  uint16_t address = detail::g_adapter.display_start;
  for (int y = 0; y < kScreenHeight; ++y) {
    uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < kBytesPerLine; ++x, ++address, row += 8) {
      const uint32_t n = Nibbles(address);
      for (int i = 0; i < 4; ++i) std::memcpy(row + 2 * i, &pairs[(n >> (8 * i)) & 0xff], sizeof(uint64_t));
    }
  }
}

uint64_t ChangeCount() { return detail::g_adapter.changes; }

}  // namespace platform::vga
