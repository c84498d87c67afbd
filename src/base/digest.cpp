// FNV-1a, 64 bits: the offset basis and the prime of its definition.
#include "base/digest.h"

namespace base {

uint64_t Fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string DigestText(uint64_t digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, digest >>= 4) text[static_cast<std::size_t>(i)] = kDigits[digest & 15];
  return text;
}

}  // namespace base
