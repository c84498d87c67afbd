// The KeyboardEvent.code table of the browser host and the routing of key
// events.
#include "web/web_keys.h"

#include "base/scan_codes.h"

namespace platform::web_keys {

namespace {

struct Position {
  std::string_view code;
  PcKey key;
};

constexpr PcKey Plain(uint8_t make) { return PcKey{make, false}; }
constexpr PcKey Grey(uint8_t make) { return PcKey{make, true}; }

// The codes by the rows of the keyboard, as the window host's table has them.
constexpr Position kPositions[] = {
    // The main block.
    {"Escape", Plain(0x01)}, {"Digit1", Plain(0x02)}, {"Digit2", Plain(0x03)}, {"Digit3", Plain(0x04)},
    {"Digit4", Plain(0x05)}, {"Digit5", Plain(0x06)}, {"Digit6", Plain(0x07)}, {"Digit7", Plain(0x08)},
    {"Digit8", Plain(0x09)}, {"Digit9", Plain(0x0A)}, {"Digit0", Plain(0x0B)}, {"Minus", Plain(0x0C)},
    {"Equal", Plain(0x4E)},  // acts as the keypad '+'
    {"Backspace", Plain(0x0E)}, {"Tab", Plain(0x0F)},
    {"KeyQ", Plain(0x10)}, {"KeyW", Plain(0x11)}, {"KeyE", Plain(0x12)}, {"KeyR", Plain(0x13)},
    {"KeyT", Plain(0x14)}, {"KeyY", Plain(0x15)}, {"KeyU", Plain(0x16)}, {"KeyI", Plain(0x17)},
    {"KeyO", Plain(0x18)}, {"KeyP", Plain(0x19)}, {"BracketLeft", Plain(0x1A)}, {"BracketRight", Plain(0x1B)},
    {"Enter", Plain(0x1C)}, {"ControlLeft", Plain(0x1D)},
    {"KeyA", Plain(0x1E)}, {"KeyS", Plain(0x1F)}, {"KeyD", Plain(0x20)}, {"KeyF", Plain(0x21)},
    {"KeyG", Plain(0x22)}, {"KeyH", Plain(0x23)}, {"KeyJ", Plain(0x24)}, {"KeyK", Plain(0x25)},
    {"KeyL", Plain(0x26)}, {"Semicolon", Plain(0x27)}, {"Quote", Plain(0x28)}, {"Backquote", Plain(0x29)},
    {"ShiftLeft", Plain(0x2A)},
    // The key left of Enter on ISO keyboards is reported as the backslash
    // too, and lies where the old keyboards had it.
    {"Backslash", Plain(0x2B)},
    {"KeyZ", Plain(0x2C)}, {"KeyX", Plain(0x2D)}, {"KeyC", Plain(0x2E)}, {"KeyV", Plain(0x2F)},
    {"KeyB", Plain(0x30)}, {"KeyN", Plain(0x31)}, {"KeyM", Plain(0x32)}, {"Comma", Plain(0x33)},
    {"Period", Plain(0x34)}, {"Slash", Plain(0x35)}, {"ShiftRight", Plain(0x36)},
    {"AltLeft", Plain(0x38)}, {"Space", Plain(0x39)}, {"CapsLock", Plain(0x3A)},
    {"IntlBackslash", Plain(0x56)},  // the 102nd key, left of Z

    // Function keys.
    {"F1", Plain(0x3B)}, {"F2", Plain(0x3C)}, {"F3", Plain(0x3D)}, {"F4", Plain(0x3E)},
    {"F5", Plain(0x3F)}, {"F6", Plain(0x40)}, {"F7", Plain(0x41)}, {"F8", Plain(0x42)},
    {"F9", Plain(0x43)}, {"F10", Plain(0x44)}, {"F11", Plain(0x57)}, {"F12", Plain(0x58)},
    {"NumLock", Plain(0x45)}, {"ScrollLock", Plain(0x46)},

    // The numeric keypad: its own codes, which double as the cursor keys'
    // codes without the prefix.
    {"NumpadMultiply", Plain(0x37)}, {"Numpad7", Plain(0x47)}, {"Numpad8", Plain(0x48)},
    {"Numpad9", Plain(0x49)}, {"NumpadSubtract", Plain(0x4A)}, {"Numpad4", Plain(0x4B)},
    {"Numpad5", Plain(0x4C)}, {"Numpad6", Plain(0x4D)}, {"NumpadAdd", Plain(0x4E)},
    {"Numpad1", Plain(0x4F)}, {"Numpad2", Plain(0x50)}, {"Numpad3", Plain(0x51)},
    {"Numpad0", Plain(0x52)}, {"NumpadDecimal", Plain(0x53)},

    // The grey keys of the enhanced keyboard.
    {"NumpadEnter", Grey(0x1C)}, {"ControlRight", Grey(0x1D)}, {"NumpadDivide", Grey(0x35)},
    {"AltRight", Grey(0x38)}, {"Home", Grey(0x47)}, {"ArrowUp", Grey(0x48)}, {"PageUp", Grey(0x49)},
    {"ArrowLeft", Grey(0x4B)}, {"ArrowRight", Grey(0x4D)}, {"End", Grey(0x4F)}, {"ArrowDown", Grey(0x50)},
    {"PageDown", Grey(0x51)}, {"Insert", Grey(0x52)}, {"Delete", Grey(0x53)},
};

constexpr size_t kCount = sizeof kPositions / sizeof kPositions[0];

// The place of a code in the table, or kCount when the position sends nothing.
size_t IndexOf(std::string_view code) {
  for (size_t i = 0; i < kCount; ++i) {
    if (kPositions[i].code == code) return i;
  }
  return kCount;
}

bool IsEnter(std::string_view code) { return code == "Enter" || code == "NumpadEnter"; }

}  // namespace

PcKey PcKeyAt(std::string_view code) {
  const size_t i = IndexOf(code);
  return i == kCount ? PcKey{} : kPositions[i].key;
}

ScanBytes PressBytes(PcKey key) {
  ScanBytes out;
  if (!key.Sends()) return out;
  if (key.grey) out.bytes[out.count++] = base::scan::kExtendedPrefix;
  out.bytes[out.count++] = key.make;
  return out;
}

ScanBytes ReleaseBytes(PcKey key) {
  ScanBytes out;
  if (!key.Sends()) return out;
  if (key.grey) out.bytes[out.count++] = base::scan::kExtendedPrefix;
  out.bytes[out.count++] = static_cast<uint8_t>(key.make | base::scan::kReleaseBit);
  return out;
}

static_assert(kCount <= 128, "the router's sets of held keys hold 128 positions");

bool KeyRouter::AltHeld() const { return held_[IndexOf("AltLeft")] || held_[IndexOf("AltRight")]; }

KeyOutcome KeyRouter::Press(std::string_view code, bool repeat) {
  KeyOutcome outcome;
  const size_t i = IndexOf(code);
  if (i == kCount) return outcome;
  // A page key stays the page's until it is released: its repeats do
  // nothing, so that holding Alt+Enter does not flicker the screen.
  if (host_held_[i]) return outcome;
  if (IsEnter(code) && AltHeld() && !held_[i]) {
    host_held_[i] = true;
    outcome.action = HostAction::kToggleFullScreen;
    return outcome;
  }
  // A repeat of a key whose press the driver never got (it was pressed
  // before the page had the keyboard) would reach the driver as a fresh
  // keystroke; the key is taken only when it is pressed anew.
  if (repeat && !held_[i]) return outcome;
  held_[i] = true;
  outcome.bytes = PressBytes(kPositions[i].key);
  return outcome;
}

KeyOutcome KeyRouter::Release(std::string_view code) {
  KeyOutcome outcome;
  const size_t i = IndexOf(code);
  if (i == kCount) return outcome;
  if (host_held_[i]) {
    host_held_[i] = false;
    return outcome;
  }
  if (!held_[i]) return outcome;
  held_[i] = false;
  outcome.bytes = ReleaseBytes(kPositions[i].key);
  return outcome;
}

void KeyRouter::Forget() {
  held_.reset();
  host_held_.reset();
}

}  // namespace platform::web_keys
