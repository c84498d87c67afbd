// The scancode table of the window host and the routing of key events.
#include "window/window_host_keys.h"

namespace platform::window_keys {

namespace {

constexpr uint8_t kGreyPrefix = 0xE0;
constexpr uint8_t kRelease = 0x80;

constexpr PcKey Plain(uint8_t make) { return PcKey{make, false}; }
constexpr PcKey Grey(uint8_t make) { return PcKey{make, true}; }

bool InRange(SDL_Scancode scancode) { return scancode >= 0 && scancode < SDL_NUM_SCANCODES; }

bool IsEnter(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER; }

}  // namespace

PcKey PcKeyAt(SDL_Scancode scancode) {
  switch (scancode) {
    // The main block, row by row as the keys lie on the keyboard.
    case SDL_SCANCODE_ESCAPE: return Plain(0x01);
    case SDL_SCANCODE_1: return Plain(0x02);
    case SDL_SCANCODE_2: return Plain(0x03);
    case SDL_SCANCODE_3: return Plain(0x04);
    case SDL_SCANCODE_4: return Plain(0x05);
    case SDL_SCANCODE_5: return Plain(0x06);
    case SDL_SCANCODE_6: return Plain(0x07);
    case SDL_SCANCODE_7: return Plain(0x08);
    case SDL_SCANCODE_8: return Plain(0x09);
    case SDL_SCANCODE_9: return Plain(0x0A);
    case SDL_SCANCODE_0: return Plain(0x0B);
    case SDL_SCANCODE_MINUS: return Plain(0x0C);
    case SDL_SCANCODE_EQUALS: return Plain(0x4E);  // acts as the keypad '+'
    case SDL_SCANCODE_BACKSPACE: return Plain(0x0E);
    case SDL_SCANCODE_TAB: return Plain(0x0F);
    case SDL_SCANCODE_Q: return Plain(0x10);
    case SDL_SCANCODE_W: return Plain(0x11);
    case SDL_SCANCODE_E: return Plain(0x12);
    case SDL_SCANCODE_R: return Plain(0x13);
    case SDL_SCANCODE_T: return Plain(0x14);
    case SDL_SCANCODE_Y: return Plain(0x15);
    case SDL_SCANCODE_U: return Plain(0x16);
    case SDL_SCANCODE_I: return Plain(0x17);
    case SDL_SCANCODE_O: return Plain(0x18);
    case SDL_SCANCODE_P: return Plain(0x19);
    case SDL_SCANCODE_LEFTBRACKET: return Plain(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET: return Plain(0x1B);
    case SDL_SCANCODE_RETURN: return Plain(0x1C);
    case SDL_SCANCODE_LCTRL: return Plain(0x1D);
    case SDL_SCANCODE_A: return Plain(0x1E);
    case SDL_SCANCODE_S: return Plain(0x1F);
    case SDL_SCANCODE_D: return Plain(0x20);
    case SDL_SCANCODE_F: return Plain(0x21);
    case SDL_SCANCODE_G: return Plain(0x22);
    case SDL_SCANCODE_H: return Plain(0x23);
    case SDL_SCANCODE_J: return Plain(0x24);
    case SDL_SCANCODE_K: return Plain(0x25);
    case SDL_SCANCODE_L: return Plain(0x26);
    case SDL_SCANCODE_SEMICOLON: return Plain(0x27);
    case SDL_SCANCODE_APOSTROPHE: return Plain(0x28);
    case SDL_SCANCODE_GRAVE: return Plain(0x29);
    case SDL_SCANCODE_LSHIFT: return Plain(0x2A);
    // The key left of Enter on ISO keyboards lies where the backslash of
    // the old keyboards was, and sends the same code.
    case SDL_SCANCODE_BACKSLASH: return Plain(0x2B);
    case SDL_SCANCODE_NONUSHASH: return Plain(0x2B);
    case SDL_SCANCODE_Z: return Plain(0x2C);
    case SDL_SCANCODE_X: return Plain(0x2D);
    case SDL_SCANCODE_C: return Plain(0x2E);
    case SDL_SCANCODE_V: return Plain(0x2F);
    case SDL_SCANCODE_B: return Plain(0x30);
    case SDL_SCANCODE_N: return Plain(0x31);
    case SDL_SCANCODE_M: return Plain(0x32);
    case SDL_SCANCODE_COMMA: return Plain(0x33);
    case SDL_SCANCODE_PERIOD: return Plain(0x34);
    case SDL_SCANCODE_SLASH: return Plain(0x35);
    case SDL_SCANCODE_RSHIFT: return Plain(0x36);
    case SDL_SCANCODE_LALT: return Plain(0x38);
    case SDL_SCANCODE_SPACE: return Plain(0x39);
    case SDL_SCANCODE_CAPSLOCK: return Plain(0x3A);
    case SDL_SCANCODE_NONUSBACKSLASH: return Plain(0x56);  // the 102nd key, left of Z

    // Function keys.
    case SDL_SCANCODE_F1: return Plain(0x3B);
    case SDL_SCANCODE_F2: return Plain(0x3C);
    case SDL_SCANCODE_F3: return Plain(0x3D);
    case SDL_SCANCODE_F4: return Plain(0x3E);
    case SDL_SCANCODE_F5: return Plain(0x3F);
    case SDL_SCANCODE_F6: return Plain(0x40);
    case SDL_SCANCODE_F7: return Plain(0x41);
    case SDL_SCANCODE_F8: return Plain(0x42);
    case SDL_SCANCODE_F9: return Plain(0x43);
    case SDL_SCANCODE_F10: return Plain(0x44);
    case SDL_SCANCODE_F11: return Plain(0x57);
    case SDL_SCANCODE_F12: return Plain(0x58);
    case SDL_SCANCODE_NUMLOCKCLEAR: return Plain(0x45);
    case SDL_SCANCODE_SCROLLLOCK: return Plain(0x46);

    // The numeric keypad sends its own codes, which double as the cursor
    // keys' codes without the prefix (the driver takes both alike).
    case SDL_SCANCODE_KP_MULTIPLY: return Plain(0x37);
    case SDL_SCANCODE_KP_7: return Plain(0x47);
    case SDL_SCANCODE_KP_8: return Plain(0x48);
    case SDL_SCANCODE_KP_9: return Plain(0x49);
    case SDL_SCANCODE_KP_MINUS: return Plain(0x4A);
    case SDL_SCANCODE_KP_4: return Plain(0x4B);
    case SDL_SCANCODE_KP_5: return Plain(0x4C);
    case SDL_SCANCODE_KP_6: return Plain(0x4D);
    case SDL_SCANCODE_KP_PLUS: return Plain(0x4E);
    case SDL_SCANCODE_KP_1: return Plain(0x4F);
    case SDL_SCANCODE_KP_2: return Plain(0x50);
    case SDL_SCANCODE_KP_3: return Plain(0x51);
    case SDL_SCANCODE_KP_0: return Plain(0x52);
    case SDL_SCANCODE_KP_PERIOD: return Plain(0x53);

    // The grey keys of the enhanced keyboard: the same codes as their
    // keypad or main-block twins, with E0h before them.
    case SDL_SCANCODE_KP_ENTER: return Grey(0x1C);
    case SDL_SCANCODE_RCTRL: return Grey(0x1D);
    case SDL_SCANCODE_KP_DIVIDE: return Grey(0x35);
    case SDL_SCANCODE_RALT: return Grey(0x38);
    case SDL_SCANCODE_HOME: return Grey(0x47);
    case SDL_SCANCODE_UP: return Grey(0x48);
    case SDL_SCANCODE_PAGEUP: return Grey(0x49);
    case SDL_SCANCODE_LEFT: return Grey(0x4B);
    case SDL_SCANCODE_RIGHT: return Grey(0x4D);
    case SDL_SCANCODE_END: return Grey(0x4F);
    case SDL_SCANCODE_DOWN: return Grey(0x50);
    case SDL_SCANCODE_PAGEDOWN: return Grey(0x51);
    case SDL_SCANCODE_INSERT: return Grey(0x52);
    case SDL_SCANCODE_DELETE: return Grey(0x53);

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
