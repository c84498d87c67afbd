// The KeyboardEvent.code table of the browser host and the routing of key
// events.
#include "web/web_keys.h"

#include "base/scan_codes.h"

namespace platform::web_keys {

namespace {

namespace scan = base::scan;

struct Position {
  std::string_view code;
  PcKey key;
};

constexpr PcKey Plain(uint8_t make) { return PcKey{make, false}; }
constexpr PcKey Grey(uint8_t make) { return PcKey{make, true}; }

// The codes by the rows of the keyboard, as the window host's table has them.
constexpr Position kPositions[] = {
    // The main block.
    {"Escape", Plain(scan::kEsc)}, {"Digit1", Plain(scan::k1)}, {"Digit2", Plain(scan::k2)}, {"Digit3", Plain(scan::k3)},
    {"Digit4", Plain(scan::k4)}, {"Digit5", Plain(scan::k5)}, {"Digit6", Plain(scan::k6)}, {"Digit7", Plain(scan::k7)},
    {"Digit8", Plain(scan::k8)}, {"Digit9", Plain(scan::k9)}, {"Digit0", Plain(scan::k0)}, {"Minus", Plain(scan::kMinus)},
    {"Equal", Plain(scan::kKeypadPlus)},  // acts as the keypad '+'
    {"Backspace", Plain(scan::kBackspace)}, {"Tab", Plain(scan::kTab)},
    {"KeyQ", Plain(scan::kQ)}, {"KeyW", Plain(scan::kW)}, {"KeyE", Plain(scan::kE)}, {"KeyR", Plain(scan::kR)},
    {"KeyT", Plain(scan::kT)}, {"KeyY", Plain(scan::kY)}, {"KeyU", Plain(scan::kU)}, {"KeyI", Plain(scan::kI)},
    {"KeyO", Plain(scan::kO)}, {"KeyP", Plain(scan::kP)}, {"BracketLeft", Plain(scan::kLeftBracket)}, {"BracketRight", Plain(scan::kRightBracket)},
    {"Enter", Plain(scan::kEnter)}, {"ControlLeft", Plain(scan::kCtrl)},
    {"KeyA", Plain(scan::kA)}, {"KeyS", Plain(scan::kS)}, {"KeyD", Plain(scan::kD)}, {"KeyF", Plain(scan::kF)},
    {"KeyG", Plain(scan::kG)}, {"KeyH", Plain(scan::kH)}, {"KeyJ", Plain(scan::kJ)}, {"KeyK", Plain(scan::kK)},
    {"KeyL", Plain(scan::kL)}, {"Semicolon", Plain(scan::kSemicolon)}, {"Quote", Plain(scan::kApostrophe)}, {"Backquote", Plain(scan::kBackquote)},
    {"ShiftLeft", Plain(scan::kLeftShift)},
    // The key left of Enter on ISO keyboards is reported as the backslash
    // too, and lies where the old keyboards had it.
    {"Backslash", Plain(scan::kBackslash)},
    {"KeyZ", Plain(scan::kZ)}, {"KeyX", Plain(scan::kX)}, {"KeyC", Plain(scan::kC)}, {"KeyV", Plain(scan::kV)},
    {"KeyB", Plain(scan::kB)}, {"KeyN", Plain(scan::kN)}, {"KeyM", Plain(scan::kM)}, {"Comma", Plain(scan::kComma)},
    {"Period", Plain(scan::kFullStop)}, {"Slash", Plain(scan::kSlash)}, {"ShiftRight", Plain(scan::kRightShift)},
    {"AltLeft", Plain(scan::kAlt)}, {"Space", Plain(scan::kSpace)}, {"CapsLock", Plain(scan::kCapsLock)},
    {"IntlBackslash", Plain(scan::kExtraBackslash)},  // the 102nd key, left of Z

    // Function keys.
    {"F1", Plain(scan::kF1)}, {"F2", Plain(scan::kF2)}, {"F3", Plain(scan::kF3)}, {"F4", Plain(scan::kF4)},
    {"F5", Plain(scan::kF5)}, {"F6", Plain(scan::kF6)}, {"F7", Plain(scan::kF7)}, {"F8", Plain(scan::kF8)},
    {"F9", Plain(scan::kF9)}, {"F10", Plain(scan::kF10)}, {"F11", Plain(scan::kF11)}, {"F12", Plain(scan::kF12)},
    {"NumLock", Plain(scan::kNumLock)}, {"ScrollLock", Plain(scan::kScrollLock)},

    // The numeric keypad: its own codes, which double as the cursor keys'
    // codes without the prefix.
    {"NumpadMultiply", Plain(scan::kKeypadMultiply)}, {"Numpad7", Plain(scan::kHome)}, {"Numpad8", Plain(scan::kUp)},
    {"Numpad9", Plain(scan::kPageUp)}, {"NumpadSubtract", Plain(scan::kKeypadMinus)}, {"Numpad4", Plain(scan::kLeft)},
    {"Numpad5", Plain(scan::kKeypad5)}, {"Numpad6", Plain(scan::kRight)}, {"NumpadAdd", Plain(scan::kKeypadPlus)},
    {"Numpad1", Plain(scan::kEnd)}, {"Numpad2", Plain(scan::kDown)}, {"Numpad3", Plain(scan::kPageDown)},
    {"Numpad0", Plain(scan::kInsert)}, {"NumpadDecimal", Plain(scan::kDelete)},

    // The grey keys of the enhanced keyboard.
    {"NumpadEnter", Grey(scan::kEnter)}, {"ControlRight", Grey(scan::kCtrl)}, {"NumpadDivide", Grey(scan::kSlash)},
    {"AltRight", Grey(scan::kAlt)}, {"Home", Grey(scan::kHome)}, {"ArrowUp", Grey(scan::kUp)}, {"PageUp", Grey(scan::kPageUp)},
    {"ArrowLeft", Grey(scan::kLeft)}, {"ArrowRight", Grey(scan::kRight)}, {"End", Grey(scan::kEnd)}, {"ArrowDown", Grey(scan::kDown)},
    {"PageDown", Grey(scan::kPageDown)}, {"Insert", Grey(scan::kInsert)}, {"Delete", Grey(scan::kDelete)},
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
  if (key.grey) out.bytes[out.count++] = scan::kExtendedPrefix;
  out.bytes[out.count++] = key.make;
  return out;
}

ScanBytes ReleaseBytes(PcKey key) {
  ScanBytes out;
  if (!key.Sends()) return out;
  if (key.grey) out.bytes[out.count++] = scan::kExtendedPrefix;
  out.bytes[out.count++] = static_cast<uint8_t>(key.make | scan::kReleaseBit);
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
