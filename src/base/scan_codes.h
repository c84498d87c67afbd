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

// The keys of the main block, the function keys and the keypad, by their
// place on the keyboard. The cursor and editing keys share their codes with
// the keypad's 7, 8, 9, 4, 6, 1, 2, 3, 0 and the full stop, which send them
// without the E0h prefix.
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t k1 = 0x02;
inline constexpr uint8_t k2 = 0x03;
inline constexpr uint8_t k3 = 0x04;
inline constexpr uint8_t k4 = 0x05;
inline constexpr uint8_t k5 = 0x06;
inline constexpr uint8_t k6 = 0x07;
inline constexpr uint8_t k7 = 0x08;
inline constexpr uint8_t k8 = 0x09;
inline constexpr uint8_t k9 = 0x0A;
inline constexpr uint8_t k0 = 0x0B;
inline constexpr uint8_t kMinus = 0x0C;
inline constexpr uint8_t kEquals = 0x0D;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10;
inline constexpr uint8_t kW = 0x11;
inline constexpr uint8_t kE = 0x12;
inline constexpr uint8_t kR = 0x13;
inline constexpr uint8_t kT = 0x14;
inline constexpr uint8_t kY = 0x15;
inline constexpr uint8_t kU = 0x16;
inline constexpr uint8_t kI = 0x17;
inline constexpr uint8_t kO = 0x18;
inline constexpr uint8_t kP = 0x19;
inline constexpr uint8_t kLeftBracket = 0x1A;
inline constexpr uint8_t kRightBracket = 0x1B;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kCtrl = 0x1D;
inline constexpr uint8_t kA = 0x1E;
inline constexpr uint8_t kS = 0x1F;
inline constexpr uint8_t kD = 0x20;
inline constexpr uint8_t kF = 0x21;
inline constexpr uint8_t kG = 0x22;
inline constexpr uint8_t kH = 0x23;
inline constexpr uint8_t kJ = 0x24;
inline constexpr uint8_t kK = 0x25;
inline constexpr uint8_t kL = 0x26;
inline constexpr uint8_t kSemicolon = 0x27;
inline constexpr uint8_t kApostrophe = 0x28;
inline constexpr uint8_t kBackquote = 0x29;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kBackslash = 0x2B;
inline constexpr uint8_t kZ = 0x2C;
inline constexpr uint8_t kX = 0x2D;
inline constexpr uint8_t kC = 0x2E;
inline constexpr uint8_t kV = 0x2F;
inline constexpr uint8_t kB = 0x30;
inline constexpr uint8_t kN = 0x31;
inline constexpr uint8_t kM = 0x32;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kFullStop = 0x34;
inline constexpr uint8_t kSlash = 0x35;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kKeypadMultiply = 0x37;
inline constexpr uint8_t kAlt = 0x38;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF4 = 0x3E;
inline constexpr uint8_t kF5 = 0x3F;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF9 = 0x43;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kKeypadMinus = 0x4A;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kKeypad5 = 0x4C;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kExtraBackslash = 0x56;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;

// The extended codes of keys whose code is not their scan code.
inline constexpr uint8_t kF11Code = 0x85;
inline constexpr uint8_t kF12Code = 0x86;

}  // namespace base::scan
