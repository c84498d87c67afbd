// Run-time conversions between code page 866 and UTF-8.
#include "base/cp866.h"

namespace base {

namespace {
// Three bytes are the longest form needed, as the code points in kCp866High stay below 0x10000;
// 0x0410 becomes D0 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string ToUtf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char ch : cp866) {
    // Unsigned, so that bytes from 80h up give a table index of 0..127.
    const auto b = static_cast<unsigned char>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : kCp866High[b - 0x80]);
  }
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // DecodeUtf8 moves i on by at least one byte, which ends the loop even on malformed input.
  for (std::size_t i = 0; i < utf8.size();) {
    const int b = Cp866FromCodePoint(DecodeUtf8(utf8, i));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace base
