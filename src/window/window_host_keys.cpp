// The scancode table of the window host and the routing of key events.
#include "window/window_host_keys.h"

#include "base/scan_codes.h"

namespace platform::window_keys {

namespace scan = base::scan;

namespace {

constexpr uint8_t kGreyPrefix = scan::kExtendedPrefix;
constexpr uint8_t kRelease = scan::kReleaseBit;

constexpr PcKey Plain(uint8_t make) { return PcKey{make, false}; }
constexpr PcKey Grey(uint8_t make) { return PcKey{make, true}; }

bool InRange(SDL_Scancode scancode) { return scancode >= 0 && scancode < SDL_NUM_SCANCODES; }

bool IsEnter(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER; }

}  // namespace

PcKey PcKeyAt(SDL_Scancode scancode) {
  switch (scancode) {
    // The main block, row by row as the keys lie on the keyboard.
    case SDL_SCANCODE_ESCAPE: return Plain(scan::kEsc);
    case SDL_SCANCODE_1: return Plain(scan::k1);
    case SDL_SCANCODE_2: return Plain(scan::k2);
    case SDL_SCANCODE_3: return Plain(scan::k3);
    case SDL_SCANCODE_4: return Plain(scan::k4);
    case SDL_SCANCODE_5: return Plain(scan::k5);
    case SDL_SCANCODE_6: return Plain(scan::k6);
    case SDL_SCANCODE_7: return Plain(scan::k7);
    case SDL_SCANCODE_8: return Plain(scan::k8);
    case SDL_SCANCODE_9: return Plain(scan::k9);
    case SDL_SCANCODE_0: return Plain(scan::k0);
    case SDL_SCANCODE_MINUS: return Plain(scan::kMinus);
    case SDL_SCANCODE_EQUALS: return Plain(scan::kKeypadPlus);  // acts as the keypad '+'
    case SDL_SCANCODE_BACKSPACE: return Plain(scan::kBackspace);
    case SDL_SCANCODE_TAB: return Plain(scan::kTab);
    case SDL_SCANCODE_Q: return Plain(scan::kQ);
    case SDL_SCANCODE_W: return Plain(scan::kW);
    case SDL_SCANCODE_E: return Plain(scan::kE);
    case SDL_SCANCODE_R: return Plain(scan::kR);
    case SDL_SCANCODE_T: return Plain(scan::kT);
    case SDL_SCANCODE_Y: return Plain(scan::kY);
    case SDL_SCANCODE_U: return Plain(scan::kU);
    case SDL_SCANCODE_I: return Plain(scan::kI);
    case SDL_SCANCODE_O: return Plain(scan::kO);
    case SDL_SCANCODE_P: return Plain(scan::kP);
    case SDL_SCANCODE_LEFTBRACKET: return Plain(scan::kLeftBracket);
    case SDL_SCANCODE_RIGHTBRACKET: return Plain(scan::kRightBracket);
    case SDL_SCANCODE_RETURN: return Plain(scan::kEnter);
    case SDL_SCANCODE_LCTRL: return Plain(scan::kCtrl);
    case SDL_SCANCODE_A: return Plain(scan::kA);
    case SDL_SCANCODE_S: return Plain(scan::kS);
    case SDL_SCANCODE_D: return Plain(scan::kD);
    case SDL_SCANCODE_F: return Plain(scan::kF);
    case SDL_SCANCODE_G: return Plain(scan::kG);
    case SDL_SCANCODE_H: return Plain(scan::kH);
    case SDL_SCANCODE_J: return Plain(scan::kJ);
    case SDL_SCANCODE_K: return Plain(scan::kK);
    case SDL_SCANCODE_L: return Plain(scan::kL);
    case SDL_SCANCODE_SEMICOLON: return Plain(scan::kSemicolon);
    case SDL_SCANCODE_APOSTROPHE: return Plain(scan::kApostrophe);
    case SDL_SCANCODE_GRAVE: return Plain(scan::kBackquote);
    case SDL_SCANCODE_LSHIFT: return Plain(scan::kLeftShift);
    // The key left of Enter on ISO keyboards lies where the backslash of
    // the old keyboards was, and sends the same code.
    case SDL_SCANCODE_BACKSLASH: return Plain(scan::kBackslash);
    case SDL_SCANCODE_NONUSHASH: return Plain(scan::kBackslash);
    case SDL_SCANCODE_Z: return Plain(scan::kZ);
    case SDL_SCANCODE_X: return Plain(scan::kX);
    case SDL_SCANCODE_C: return Plain(scan::kC);
    case SDL_SCANCODE_V: return Plain(scan::kV);
    case SDL_SCANCODE_B: return Plain(scan::kB);
    case SDL_SCANCODE_N: return Plain(scan::kN);
    case SDL_SCANCODE_M: return Plain(scan::kM);
    case SDL_SCANCODE_COMMA: return Plain(scan::kComma);
    case SDL_SCANCODE_PERIOD: return Plain(scan::kFullStop);
    case SDL_SCANCODE_SLASH: return Plain(scan::kSlash);
    case SDL_SCANCODE_RSHIFT: return Plain(scan::kRightShift);
    case SDL_SCANCODE_LALT: return Plain(scan::kAlt);
    case SDL_SCANCODE_SPACE: return Plain(scan::kSpace);
    case SDL_SCANCODE_CAPSLOCK: return Plain(scan::kCapsLock);
    case SDL_SCANCODE_NONUSBACKSLASH: return Plain(scan::kExtraBackslash);  // the 102nd key, left of Z

    // Function keys.
    case SDL_SCANCODE_F1: return Plain(scan::kF1);
    case SDL_SCANCODE_F2: return Plain(scan::kF2);
    case SDL_SCANCODE_F3: return Plain(scan::kF3);
    case SDL_SCANCODE_F4: return Plain(scan::kF4);
    case SDL_SCANCODE_F5: return Plain(scan::kF5);
    case SDL_SCANCODE_F6: return Plain(scan::kF6);
    case SDL_SCANCODE_F7: return Plain(scan::kF7);
    case SDL_SCANCODE_F8: return Plain(scan::kF8);
    case SDL_SCANCODE_F9: return Plain(scan::kF9);
    case SDL_SCANCODE_F10: return Plain(scan::kF10);
    case SDL_SCANCODE_F11: return Plain(scan::kF11);
    case SDL_SCANCODE_F12: return Plain(scan::kF12);
    case SDL_SCANCODE_NUMLOCKCLEAR: return Plain(scan::kNumLock);
    case SDL_SCANCODE_SCROLLLOCK: return Plain(scan::kScrollLock);

    // The numeric keypad sends its own codes, which double as the cursor
    // keys' codes without the prefix (the driver takes both alike).
    case SDL_SCANCODE_KP_MULTIPLY: return Plain(scan::kKeypadMultiply);
    case SDL_SCANCODE_KP_7: return Plain(scan::kHome);
    case SDL_SCANCODE_KP_8: return Plain(scan::kUp);
    case SDL_SCANCODE_KP_9: return Plain(scan::kPageUp);
    case SDL_SCANCODE_KP_MINUS: return Plain(scan::kKeypadMinus);
    case SDL_SCANCODE_KP_4: return Plain(scan::kLeft);
    case SDL_SCANCODE_KP_5: return Plain(scan::kKeypad5);
    case SDL_SCANCODE_KP_6: return Plain(scan::kRight);
    case SDL_SCANCODE_KP_PLUS: return Plain(scan::kKeypadPlus);
    case SDL_SCANCODE_KP_1: return Plain(scan::kEnd);
    case SDL_SCANCODE_KP_2: return Plain(scan::kDown);
    case SDL_SCANCODE_KP_3: return Plain(scan::kPageDown);
    case SDL_SCANCODE_KP_0: return Plain(scan::kInsert);
    case SDL_SCANCODE_KP_PERIOD: return Plain(scan::kDelete);

    // The grey keys of the enhanced keyboard: the same codes as their
    // keypad or main-block twins, with E0h before them.
    case SDL_SCANCODE_KP_ENTER: return Grey(scan::kEnter);
    case SDL_SCANCODE_RCTRL: return Grey(scan::kCtrl);
    case SDL_SCANCODE_KP_DIVIDE: return Grey(scan::kSlash);
    case SDL_SCANCODE_RALT: return Grey(scan::kAlt);
    case SDL_SCANCODE_HOME: return Grey(scan::kHome);
    case SDL_SCANCODE_UP: return Grey(scan::kUp);
    case SDL_SCANCODE_PAGEUP: return Grey(scan::kPageUp);
    case SDL_SCANCODE_LEFT: return Grey(scan::kLeft);
    case SDL_SCANCODE_RIGHT: return Grey(scan::kRight);
    case SDL_SCANCODE_END: return Grey(scan::kEnd);
    case SDL_SCANCODE_DOWN: return Grey(scan::kDown);
    case SDL_SCANCODE_PAGEDOWN: return Grey(scan::kPageDown);
    case SDL_SCANCODE_INSERT: return Grey(scan::kInsert);
    case SDL_SCANCODE_DELETE: return Grey(scan::kDelete);

    default: return PcKey{};
  }
}

ScanBytes PressBytes(PcKey key) {
  ScanBytes out;
  if (!key.Sends()) return out;
  if (key.grey) out.bytes[out.count++] = kGreyPrefix;
  out.bytes[out.count++] = key.make;
  return out;
}

ScanBytes ReleaseBytes(PcKey key) {
  ScanBytes out;
  if (!key.Sends()) return out;
  if (key.grey) out.bytes[out.count++] = kGreyPrefix;
  out.bytes[out.count++] = static_cast<uint8_t>(key.make | kRelease);
  return out;
}

bool KeyRouter::AltHeld() const { return held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT]; }

KeyOutcome KeyRouter::Press(SDL_Scancode scancode, bool repeat) {
  KeyOutcome outcome;
  if (!InRange(scancode)) return outcome;
  // A host key stays the host's until it is released: its repeats do
  // nothing, so that holding Alt+Enter does not flicker the screen.
  if (host_held_[scancode]) return outcome;
  if (scancode == SDL_SCANCODE_PRINTSCREEN) {
    host_held_[scancode] = true;
    outcome.action = HostAction::kScreenshot;
    return outcome;
  }
  if (IsEnter(scancode) && AltHeld() && !held_[scancode]) {
    host_held_[scancode] = true;
    outcome.action = HostAction::kToggleFullScreen;
    return outcome;
  }
  const PcKey key = PcKeyAt(scancode);
  if (!key.Sends()) return outcome;
  // A repeat of a key whose press the driver never got (it was pressed
  // before the window had the keyboard) would reach the driver as a fresh
  // keystroke; the key is taken only when it is pressed anew.
  if (repeat && !held_[scancode]) return outcome;
  held_[scancode] = true;
  outcome.bytes = PressBytes(key);
  return outcome;
}

KeyOutcome KeyRouter::Release(SDL_Scancode scancode) {
  KeyOutcome outcome;
  if (!InRange(scancode)) return outcome;
  if (host_held_[scancode]) {
    host_held_[scancode] = false;
    return outcome;
  }
  if (!held_[scancode]) return outcome;
  held_[scancode] = false;
  outcome.bytes = ReleaseBytes(PcKeyAt(scancode));
  return outcome;
}

void KeyRouter::Forget() {
  held_.reset();
  host_held_.reset();
}

}  // namespace platform::window_keys
