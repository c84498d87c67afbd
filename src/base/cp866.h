// Code page 866, the character set of every text inside the program.
//
// The program holds its texts as byte strings in code page 866, one byte per
// character, exactly as the lesson files, the protocol and the fonts use them.
// Source files are UTF-8; the literal suffix _cp converts a literal at compile
// time, so that "Ok."_cp stands for the code page 866 bytes, as a std::string_view.
// The console gets UTF-8 through ToUtf8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The Unicode code point of each byte 80h..FFh of code page 866.
inline constexpr std::array<char32_t, 128> kCp866High = {
    // 80h..9Fh: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // A0h..AFh: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // B0h..DFh: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h..EFh: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // F0h..FFh
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The code page 866 byte of a code point, or -1 when it has none.
constexpr int Cp866FromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (std::size_t i = 0; i < kCp866High.size(); ++i)
    if (kCp866High[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

// Decodes one UTF-8 sequence at s[i], advancing i; malformed input gives U+FFFD.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

// A literal converted to code page 866 at compile time.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  consteval std::size_t Cp866Length() const {
    std::string_view v(bytes, N - 1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < v.size(); ++n) DecodeUtf8(v, i);
    return n;
  }
};

// The bytes of a converted literal. It behaves as the std::string_view of its
// bytes wherever one is asked for.
template <std::size_t M>
struct Cp866Text {
  std::array<char, M + 1> bytes{};
  constexpr std::string_view view() const { return {bytes.data(), M}; }
  constexpr operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(bytes.data(), M); }
  std::string str() const { return std::string(bytes.data(), M); }
  constexpr const char* data() const { return bytes.data(); }
  constexpr std::size_t size() const { return M; }
  constexpr std::size_t length() const { return M; }
  constexpr bool empty() const { return M == 0; }
  constexpr char operator[](std::size_t i) const { return bytes[i]; }
  constexpr const char* begin() const { return bytes.data(); }
  constexpr const char* end() const { return bytes.data() + M; }
  constexpr std::string_view substr(std::size_t pos, std::size_t count = std::string_view::npos) const {
    return view().substr(pos, count);
  }
  friend constexpr bool operator==(const Cp866Text& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(const std::string& a, const Cp866Text& b) { return a + b.str(); }
  friend std::string operator+(const Cp866Text& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const Cp866Text& b) { return a + b.str(); }
  friend std::string operator+(const Cp866Text& a, const char* b) { return a.str() + b; }
};

template <Utf8Literal L>
consteval auto MakeCp866() {
  Cp866Text<L.Cp866Length()> out{};
  std::string_view v(L.bytes, sizeof(L.bytes) - 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < v.size();) {
    const int b = Cp866FromCodePoint(DecodeUtf8(v, i));
    if (b < 0) throw "character without a code page 866 byte in a literal";
    out.bytes[n++] = static_cast<char>(b);
  }
  return out;
}

// Storage for each converted literal, so that its view stays valid.
template <Utf8Literal L>
inline constexpr auto kCp866Literal = MakeCp866<L>();

namespace literals {
// "Текст"_cp: the literal as code page 866 bytes, usable as a std::string_view.
// (It returns the stored text rather than a view of it because one compiler of
// ours crashes on a literal operator template returning a view when its
// result initialises a std::string.)
template <Utf8Literal L>
constexpr const auto& operator""_cp() {
  return kCp866Literal<L>;
}
}  // namespace literals

// Code page 866 text to UTF-8, for the console and for file names shown to the user.
std::string ToUtf8(std::string_view cp866);
// UTF-8 text to code page 866; characters without a byte become '?'.
std::string FromUtf8(std::string_view utf8);

}  // namespace base
