// The sixteen colours of the screen by name: the palette indices 0..15 as the
// program's built-in palette shows them (the wait screen and every task
// screen). Drawing code names a colour by what the pupil sees; a picture that
// brings its own palette may show the same index otherwise.
#pragma once

#include <cstdint>

namespace base::colour {

inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kDarkBlue = 1;
inline constexpr uint8_t kBlue = 2;
inline constexpr uint8_t kSkyBlue = 3;
inline constexpr uint8_t kCyan = 4;
inline constexpr uint8_t kLightGreen = 5;
inline constexpr uint8_t kGreen = 6;
inline constexpr uint8_t kDarkGrey = 7;
inline constexpr uint8_t kGrey = 8;
inline constexpr uint8_t kViolet = 9;
inline constexpr uint8_t kDarkRed = 10;
inline constexpr uint8_t kRed = 11;
inline constexpr uint8_t kOrange = 12;
inline constexpr uint8_t kYellow = 13;
inline constexpr uint8_t kLightYellow = 14;
inline constexpr uint8_t kWhite = 15;

// A text colour byte: ink in the low nibble, background in the high one.
constexpr uint8_t OnBackground(uint8_t ink, uint8_t background) {
  return static_cast<uint8_t>((ink & 0x0F) | ((background & 0x0F) << 4));
}

}  // namespace base::colour
