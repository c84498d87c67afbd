// Pupils' names made into file names, character by character.
#include "class_server/pupil_names.h"

#include "class_server/name_folding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace class_server {
namespace {

// The code points of UTF-8 text, or nothing when it is not UTF-8 (an
// overlong form, a surrogate, a byte out of place).
std::optional<std::vector<char32_t>> Decode(std::string_view text) {
  std::vector<char32_t> out;
  // The first byte tells how many continuation bytes follow, so the step of 1 + extra is taken at
  // the foot of the loop.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    // The last continuation byte stands at i + extra and must lie inside the text: with i = 0 and
    // two bytes in all, a three-byte form gives 0 + 2 >= 2 and is refused before text[i + k] is
    // read.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (n & 0x3F);
    }
    // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. The bytes C0 AF decode
    // to 0x2F, below 0x80, so a slash spelled the long way is refused.
    static constexpr std::array<char32_t, 4> kLeast = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += 1 + extra;
  }
  return out;
}

// Does not check the range again, since its input comes from Decode. 0x418 becomes D0 98.
void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Blanks, and the folder separators, which part words as a blank would.
bool IsBlank(char32_t c) {
  return c == ' ' || c == '/' || c == '\\' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that are left out: controls, the invisible marks that turn
// text round or hide it, the byte order mark, and the characters Windows
// refuses in a name.
bool IsLeftOut(char32_t c) {
  // Tab is a control too, but PupilFileName asks IsBlank first, so a tab parts words. A line feed
  // is not among the blanks and vanishes here, joining its neighbours.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
      c == 0x00AD || (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE000 && c <= 0xF8FF))
    return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*': return true;
    default: return false;
  }
}

char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;  // А..Я
  // The small letters of this row lie 80 further on, not 32: Ё is 0x401 and ё is 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;  // Ѐ..Џ, Ё among them
  return c;
}

void Trim(std::vector<char32_t>& text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '.')) ++first;
  text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first));
}

// Where a "_" goes so that the name is no device's that Windows keeps (CON,
// NUL, COM1...): after the part before the first dot, which is what Windows
// looks at ("con.txt" and "Con. Петя.txt" are the console too). Nothing
// when the name is none.
std::optional<std::size_t> DeviceNameEnd(const std::vector<char32_t>& text) {
  std::string stem;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == '.') break;
    // Windows takes "COM¹" for "COM1" too.
    const char32_t digit = c == 0xB9 ? '1' : c == 0xB2 ? '2' : c == 0xB3 ? '3' : c;
    if (digit >= 0x80) return std::nullopt;
    stem += static_cast<char>(Lower(digit));
    if (c != ' ') end = i + 1;
  }
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return end;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9')
    return end;
  return std::nullopt;
}

// The rule of PupilFileName on text whose blanks and left-out characters
// are gone: the ends trimmed, the length cut, a device name changed.
void MakeFileName(std::vector<char32_t>& kept) {
  Trim(kept);
  if (kept.size() > kMaxNameCharacters) {
    kept.resize(kMaxNameCharacters);
    Trim(kept);
  }
  if (const auto end = DeviceNameEnd(kept)) {
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*end), '_');
    if (kept.size() > kMaxNameCharacters) {
      kept.resize(kMaxNameCharacters);
      Trim(kept);
    }
  }
}

std::string EncodeAll(const std::vector<char32_t>& text) {
  std::string out;
  for (const char32_t ch : text) Encode(ch, out);
  return out;
}

}  // namespace

std::optional<std::string> PupilFileName(std::string_view name, std::string_view class_name) {
  const auto n = Decode(name);
  const auto c = Decode(class_name);
  if (!n || !c) return std::nullopt;
  std::vector<char32_t> all = *n;
  all.push_back(' ');
  all.insert(all.end(), c->begin(), c->end());
  std::vector<char32_t> kept;
  for (const char32_t ch : all) {
    if (IsBlank(ch)) {
      if (!kept.empty() && kept.back() != ' ') kept.push_back(' ');
      continue;
    }
    if (IsLeftOut(ch)) continue;
    kept.push_back(ch);
  }
  // One spelling of every accented letter (which the left-out characters
  // no longer part from its mark), so that a name typed with combining
  // marks is the file of the name typed with composed letters.
  kept = Decode(ComposedText(EncodeAll(kept))).value_or(kept);
  MakeFileName(kept);
  if (kept.empty()) return std::nullopt;
  return EncodeAll(kept);
}

std::string NumberedFileName(std::string_view file_name, int number) {
  const std::string suffix = " (" + std::to_string(number) + ")";
  std::vector<char32_t> text = Decode(file_name).value_or(std::vector<char32_t>());
  if (text.size() + suffix.size() > kMaxNameCharacters) {
    text.resize(kMaxNameCharacters - std::min(suffix.size(), kMaxNameCharacters));
    Trim(text);
  }
  for (const char c : suffix) text.push_back(static_cast<unsigned char>(c));
  MakeFileName(text);
  return EncodeAll(text);
}

bool IsStoredPupilName(std::string_view name) {
  if (PupilFileName(name, "") == name) return true;
  const auto text = Decode(name);
  if (!text || text->empty() || name.size() > 255) return false;
  for (const char32_t c : *text)
    if ((IsBlank(c) && c != ' ') || IsLeftOut(c)) return false;
  const char32_t first = text->front(), last = text->back();
  return first != ' ' && first != '.' && last != ' ' && last != '.';
}

std::string NameKey(std::string_view file_name) {
  if (!Decode(file_name)) return std::string(file_name);
  return FoldedText(file_name);
}

}  // namespace class_server
