// The program's own keyboard driver: scan codes to keys through built-in
// tables of the 36 keys the program uses, one keystroke per press, a queue of
// 16 entries, and the keyboard services that the key test and key read call.
#pragma once

#include <cstdint>

namespace support {

// Start-up: the driver's state cleared (not installed).
void InitKeyboardState();
// Takes over the keyboard interrupt and the keyboard services.
void InstallKeyboard();
// Gives them back (run at program exit).
void RemoveKeyboard();
bool KeyboardInstalled();
// The driver's handler of one byte from the keyboard.
void HandleScanCode(uint8_t byte);
// Releases every held key and modifier (the window lost the keyboard focus).
void ReleaseAllKeys();

// What the key read gives for a press of the key with that scan code under
// those modifiers (Caps Lock off), or 0 when the press queues nothing: the
// driver's tables, without its state.
uint16_t KeyReadValue(uint8_t scan, bool shift, bool alt, bool ctrl);

}  // namespace support
