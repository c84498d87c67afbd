// The browser host's keyboard: physical key positions (KeyboardEvent.code)
// as the bytes a PC keyboard sends, and the routing of key events between the
// keyboard driver and the page's own keys (Alt+Enter for the full screen).
//
// The page hands over the event's code, which names where the key lies
// ("KeyQ" is the key right of Tab whatever the layout), so a pupil with a
// Russian or a Latin layout presses the same keys and the program sees the
// same scan codes, as with the window host. Everything here is plain
// computation, tested without a browser.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace platform::web_keys {

// The PC key (scan code set 1) at a physical position.
struct PcKey {
  uint8_t make = 0;   // the make code; 0 when the position sends nothing
  bool grey = false;  // the key sends E0h before each of its codes
  bool Sends() const { return make != 0; }
};

// The key at a KeyboardEvent.code. Positions that a PC keyboard of the old
// kind did not have send nothing. "Equal", the '+' right of 0, is the
// keypad '+' (4Eh), as in the window: laptops seldom have a keypad.
PcKey PcKeyAt(std::string_view code);

// The bytes of one press (the make code) or one release (make + 80h), E0h
// first for a grey key. count 0: nothing to send.
struct ScanBytes {
  std::array<uint8_t, 2> bytes{};
  uint8_t count = 0;
};
ScanBytes PressBytes(PcKey key);
ScanBytes ReleaseBytes(PcKey key);

// What the page itself does for a key event.
enum class HostAction { kNone, kToggleFullScreen };

struct KeyOutcome {
  ScanBytes bytes;  // for the keyboard driver
  HostAction action = HostAction::kNone;
};

// Routes key events: the page's own keys never reach the driver (neither
// their press nor their release), the browser's auto-repeat reaches it as
// repeated make codes (the driver drops them, as the real one did), and a
// release reaches it only for a key whose press it got.
class KeyRouter {
 public:
  KeyOutcome Press(std::string_view code, bool repeat);
  KeyOutcome Release(std::string_view code);
  // The page lost the keyboard: every key counts as released. The driver's
  // own state is released separately (the keyboard port tells it).
  void Forget();

  bool AltHeld() const;

 private:
  static constexpr size_t kHeldSlots = 128;
  std::bitset<kHeldSlots> held_;       // presses that reached the driver, by position in the table
  std::bitset<kHeldSlots> host_held_;  // presses the page kept for itself
};

}  // namespace platform::web_keys
