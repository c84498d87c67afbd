// The window host's scancodes as the table of keys has them, and the
// routing of key events.
#include "window/window_host_keys.h"

#include "base/key_table.h"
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
  // The table's positions by their scancode, which is their USB usage.
  static const std::array<PcKey, SDL_NUM_SCANCODES> kByScancode = [] {
    std::array<PcKey, SDL_NUM_SCANCODES> table{};
    for (const base::keys::Key& k : base::keys::Table()) table[k.usb] = k.grey ? Grey(k.scan) : Plain(k.scan);
    return table;
  }();
  return InRange(scancode) ? kByScancode[scancode] : PcKey{};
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
  if (scancode == SDL_SCANCODE_F9 && take_repeat_ && !AltHeld() && !held_[SDL_SCANCODE_LCTRL] &&
      !held_[SDL_SCANCODE_RCTRL] && !held_[SDL_SCANCODE_LSHIFT] && !held_[SDL_SCANCODE_RSHIFT]) {
    host_held_[scancode] = true;
    outcome.action = HostAction::kRepeatDescription;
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
