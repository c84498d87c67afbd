// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "support/keyboard_driver.h"
namespace support {
void InitKeyboardState() {}
void InstallKeyboard() {}
void RemoveKeyboard() {}
bool KeyboardInstalled() { return false; }
void HandleScanCode(uint8_t) {}
void ReleaseAllKeys() {}
}
