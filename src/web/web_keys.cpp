// The browser host's KeyboardEvent.codes as the table of keys has them, and
// the routing of key events.
#include "web/web_keys.h"

#include <span>

#include "base/key_table.h"
#include "base/scan_codes.h"

namespace platform::web_keys {

namespace {

namespace scan = base::scan;

constexpr PcKey Plain(uint8_t make) { return PcKey{make, false}; }
constexpr PcKey Grey(uint8_t make) { return PcKey{make, true}; }

// The positions are the table of keys' rows; a code of none of them sends
// nothing.
constexpr std::span<const base::keys::Key> kPositions = base::keys::Table();
constexpr size_t kCount = kPositions.size();

// The place of a code in the table, or kCount when the position sends nothing.
size_t IndexOf(std::string_view code) {
  if (code.empty()) return kCount;
  for (size_t i = 0; i < kCount; ++i) {
    if (kPositions[i].code == code) return i;
  }
  return kCount;
}

PcKey KeyOf(const base::keys::Key& k) { return k.grey ? Grey(k.scan) : Plain(k.scan); }

bool IsEnter(std::string_view code) { return code == "Enter" || code == "NumpadEnter"; }

}  // namespace

PcKey PcKeyAt(std::string_view code) {
  const size_t i = IndexOf(code);
  return i == kCount ? PcKey{} : KeyOf(kPositions[i]);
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
  outcome.bytes = PressBytes(KeyOf(kPositions[i]));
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
  outcome.bytes = ReleaseBytes(KeyOf(kPositions[i]));
  return outcome;
}

void KeyRouter::Forget() {
  held_.reset();
  host_held_.reset();
}

}  // namespace platform::web_keys
