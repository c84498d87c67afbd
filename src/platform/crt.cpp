// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "platform/crt.h"
namespace platform::crt {
void InitCrt() {}
bool KeyPressed() { return false; }
char ReadKey() { return 0; }
void Delay(unsigned) {}
uint8_t DisplayCombinationCode() { return 8; }
void SetTextMode() {}
}
