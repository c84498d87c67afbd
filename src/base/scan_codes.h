// The keyboard's scan codes (set 1) of the keys the program knows: the make
// code a key sends when it is pressed; its release sends the make code + 80h,
// and the grey cursor and editing keys send E0h first. The hosts produce
// them, the keyboard driver decodes them, and a key without a character
// reaches the program as its scan code (the key code scan * 256).
#pragma once

#include <cstdint>

namespace base::scan {

inline constexpr uint8_t kReleaseBit = 0x80;
inline constexpr uint8_t kExtendedPrefix = 0xE0;

inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t k1 = 0x02;  // the digits 1..9 follow in order, then 0
inline constexpr uint8_t k0 = 0x0B;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kCtrl = 0x1D;
inline constexpr uint8_t kA = 0x1E;
inline constexpr uint8_t kS = 0x1F;
inline constexpr uint8_t kSemicolon = 0x27;
inline constexpr uint8_t kApostrophe = 0x28;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kZ = 0x2C;
inline constexpr uint8_t kX = 0x2D;
inline constexpr uint8_t kFullStop = 0x34;
inline constexpr uint8_t kSlash = 0x35;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kAlt = 0x38;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 follow in order
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;

// The extended codes of keys whose code is not their scan code.
inline constexpr uint8_t kF11Code = 0x85;
inline constexpr uint8_t kF12Code = 0x86;

}  // namespace base::scan
