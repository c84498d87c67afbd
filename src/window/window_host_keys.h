// The window host's keyboard: physical key positions (SDL scancodes) as the
// bytes a PC keyboard sends, and the routing of key events between the
// keyboard driver and the host's own keys (Alt+Enter, PrintScreen).
//
// The positions, not the characters, decide: a pupil with a Russian, German or
// French layout, with the Russian/Latin switch either way, presses the same
// physical keys and the program sees the same scan codes, as it did on the old
// keyboard. Everything here is plain computation, so that a table test can
// check it without a window.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <bitset>
#include <cstdint>

namespace platform::window_keys {

// The PC key (scan code set 1) at a physical position.
struct PcKey {
  uint8_t make = 0;   // the make code; 0 when the position sends nothing
  bool grey = false;  // the key sends E0h before each of its codes
  bool Sends() const { return make != 0; }
};

// The key at an SDL scancode. Positions that the host keeps for itself
// (PrintScreen) and positions that a PC keyboard of the old kind did not have
// send nothing. The '+' right of 0 is the keypad '+' (4Eh): many laptops of
// today have no numeric keypad, and the program's line key is the keypad one.
PcKey PcKeyAt(SDL_Scancode scancode);

// The bytes of one press (the make code) or one release (make + 80h), E0h
// first for a grey key. count 0: nothing to send.
struct ScanBytes {
  std::array<uint8_t, 2> bytes{};
  uint8_t count = 0;
};
ScanBytes PressBytes(PcKey key);
ScanBytes ReleaseBytes(PcKey key);

// What the host itself does for a key event.
enum class HostAction { kNone, kToggleFullScreen, kScreenshot, kRepeatDescription };

struct KeyOutcome {
  ScanBytes bytes;  // for the keyboard driver
  HostAction action = HostAction::kNone;
};

// Routes key events: the host's own keys never reach the driver (neither
// their press nor their release), the keyboard's auto-repeat reaches it as
// repeated make codes (the driver drops them, as the real one did), and a
// release reaches it only for a key whose press it got.
class KeyRouter {
 public:
  // A press, or a repeat of a held key (SDL's key repeat).
  KeyOutcome Press(SDL_Scancode scancode, bool repeat);
  KeyOutcome Release(SDL_Scancode scancode);
  // The window lost the keyboard: every key counts as released. The driver's
  // own state is released separately (the keyboard port tells the driver that the focus went).
  void Forget();

  // True while either Alt key's press has reached the driver.
  bool AltHeld() const;
  // Whether F9 alone is the host's (the key that repeats the chart's
  // description); off by default, so that it reaches the driver.
  void TakeRepeatKey(bool take) { take_repeat_ = take; }

 private:
  std::bitset<SDL_NUM_SCANCODES> held_;       // presses that reached the driver
  std::bitset<SDL_NUM_SCANCODES> host_held_;  // presses the host kept for itself
  bool take_repeat_ = false;
};

}  // namespace platform::window_keys
