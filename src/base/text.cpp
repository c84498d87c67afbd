// Text and number functions on code page 866 byte strings: decimal numbers,
// picture masks, padding, alignment and default file extensions.
#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace base {

namespace {

std::string Cut(std::string text) {
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  return text;
}

std::size_t FieldWidth(int width) { return width > 0 ? static_cast<std::size_t>(width) : 0; }

bool IsMaskChar(char c) {
  switch (c) {
    case '#': case '@': case '*': case '$': case '-': case '+': case ',': case '.':
      return true;
    default:
      return false;
  }
}

bool IsDigitPlace(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }
bool IsSeparator(char c) { return c == ',' || c == '.'; }
bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// The magnitude as fixed-point text with frac decimals, right-aligned with
// blanks in places characters (longer when the number needs more). Exact
// halves are rounded as the C library rounds them: to the even neighbour of
// the value's binary representation.
std::string FixedPoint(long double magnitude, int places, int frac) {
  const int size = std::snprintf(nullptr, 0, "%*.*Lf", places, frac, magnitude);
  if (size <= 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%*.*Lf", places, frac, magnitude);
  return std::string(buffer.data(), static_cast<std::size_t>(size));
}

}  // namespace

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string FormatByMask(std::string_view mask, long double value) {
  if (mask.empty()) return std::string();
  std::string s(mask);
  // Positions below are counted from 1, so that at(k) is the k-th character.
  auto at = [&s](std::size_t k) -> char& { return s[k - 1]; };
  const std::size_t n = s.size();

  const bool negative = value < 0;
  const long double magnitude = std::fabs(value);

  std::size_t first = 0;
  for (std::size_t k = 1; k <= n; ++k)
    if (IsMaskChar(at(k))) {
      first = k;
      break;
    }
  if (first == 0) return Cut(std::move(s));

  int fill_mode = 0;
  bool currency = false;
  bool floating_minus = true;
  std::size_t dp = 0;
  std::size_t last = first;
  for (std::size_t k = first; k <= n && IsMaskChar(at(k)); ++k) {
    last = k;
    switch (at(k)) {
      case '*': fill_mode = 1; break;
      case '@': fill_mode = 2; break;
      case '$': currency = true; break;
      case '+': case '-': floating_minus = false; break;
      case ',': case '.': dp = k; break;
      default: break;
    }
  }

  if (fill_mode == 2) currency = false;
  int lead = currency ? 1 : 0;

  int places = 0;
  int frac = 0;
  for (std::size_t k = first; k <= last; ++k) {
    if (!IsDigitPlace(at(k))) continue;
    ++places;
    if (dp != 0 && k > dp) ++frac;
  }
  if (frac > 0) ++places;

  if (negative && floating_minus && fill_mode == 0) {
    ++lead;
  } else {
    floating_minus = false;
  }

  const char sign_plus = negative ? '-' : '+';
  const char sign_minus = negative ? '-' : ' ';

  // A value that is not a number, or an infinite one, fits no places: it is
  // shown as an overflow rather than as letters in the digit places.
  std::string t = std::isfinite(magnitude) ? FixedPoint(magnitude, places, frac) : std::string();
  std::size_t blanks = 0;
  while (blanks < t.size() && t[blanks] == ' ') ++blanks;
  const std::size_t first_digit = blanks + 1;

  if (t.empty() || t.size() > static_cast<std::size_t>(places) || blanks < static_cast<std::size_t>(lead)) {
    for (std::size_t k = first; k <= last; ++k) {
      char& c = at(k);
      if (IsDigitPlace(c)) c = '*';
      else if (c == '+') c = sign_plus;
      else if (c == '-') c = sign_minus;
    }
    return Cut(std::move(s));
  }

  const char fill = fill_mode == 1 ? '*' : fill_mode == 2 ? '0' : ' ';
  auto t_at = [&t](std::size_t q) -> char& { return t[q - 1]; };
  if (blanks > 0) {
    std::size_t b = blanks;
    for (std::size_t q = 1; q <= b; ++q) t_at(q) = fill;
    if (currency) {
      t_at(b) = '$';
      --b;
    }
    // The minus goes left of the currency sign; the lead test above leaves
    // room for both.
    if (floating_minus && b > 0) t_at(b) = '-';
  }

  std::size_t q = t.size();
  for (std::size_t k = last; k >= first; --k) {
    char& c = at(k);
    bool digit_place = IsDigitPlace(c);
    // A group separator with nothing but fill and floating signs to its right
    // in the number becomes a place of its own, so that the fill flows over it.
    if (IsSeparator(c) && k < dp && q < first_digit) digit_place = true;
    if (digit_place) {
      if (q > 0) {
        c = t_at(q);
        --q;
        // The number's own point is skipped: the mask's separator stands there.
        if (q > 0 && t_at(q) == '.') --q;
      } else {
        c = fill;
      }
    } else if (c == '+') {
      c = sign_plus;
    } else if (c == '-') {
      c = sign_minus;
    }
    if (k == first) break;
  }
  return Cut(std::move(s));
}

std::string PadRight(std::string_view text, char ch, int width) {
  std::string out(text);
  if (out.size() < FieldWidth(width)) out.append(FieldWidth(width) - out.size(), ch);
  return Cut(std::move(out));
}

std::string PadLeft(std::string_view text, char ch, int width) {
  std::string out(text);
  if (out.size() < FieldWidth(width)) out.insert(0, FieldWidth(width) - out.size(), ch);
  return Cut(std::move(out));
}

std::string AlignRight(std::string_view text, int width) { return PadLeft(text, ' ', width); }

std::string PadCenter(std::string_view text, char ch, int width) {
  const std::size_t w = FieldWidth(width);
  if (text.size() >= w) return Cut(std::string(text));
  std::string out(w, ch);
  out.replace((w - text.size()) / 2, text.size(), text);
  return Cut(std::move(out));
}

std::string AlignCenter(std::string_view text, int width) { return PadCenter(text, ' ', width); }

bool HasExtension(std::string_view name, std::size_t* dot) {
  const std::size_t position = name.rfind('.');
  if (dot != nullptr) *dot = position;
  if (position == std::string_view::npos) return false;
  // The whole rest of the name is searched for a separator, however long:
  // names are not cut, so a folder name with a dot far up a long path must
  // not pass for an extension.
  for (std::size_t i = position + 1; i < name.size(); ++i)
    if (IsFolderSeparator(name[i])) return false;
  return true;
}

std::string DefaultExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  if (!HasExtension(name)) {
    out += '.';
    out += ext;
  }
  return out;
}

}  // namespace base
