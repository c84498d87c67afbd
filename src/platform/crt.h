// The screen and keyboard unit: key test, key read and delay.
//
// KeyPressed and ReadKey read through the keyboard services (so from the
// program's own keyboard driver). ReadKey returns the character of a key, or 0
// for a key without one, whose scan code the next ReadKey returns.
#pragma once

#include <cstdint>

namespace platform::crt {

// Resets the unit's own state (the pending scan code of an extended key, the
// count of key tests).
void InitCrt();
bool KeyPressed();
// Waits for a key through the host when none is waiting.
char ReadKey();
// Reads and drops every key waiting now (a box that must not be closed by a
// key typed before it showed). The keys dropped are not taken: the
// key_taken hook (platform/host.h) never hears of them.
void DiscardWaitingKeys();

// The key tests since the previous key taken (the headless host answers the
// test that a recording names).
unsigned KeyTestsSinceTake();
void Delay(unsigned milliseconds);

// The BIOS display combination code: 8 (VGA colour) when the host can show the
// screen, 0 (none) otherwise.
uint8_t DisplayCombinationCode();

// BIOS video mode 3: the 80 x 25 colour text screen (the window closes).
void SetTextMode();

}  // namespace platform::crt
