// The keyboard's side of the machine: the keyboard interrupt, the keyboard
// services and the BIOS keyboard flag bytes.
//
// A host hands every byte the keyboard sends (scan code set 1: make code on a
// press, make code + 80h on a release, E0h before the grey keys) to
// DeliverScanCode, which calls the installed interrupt handler, as the
// keyboard interrupt did. The key services are the BIOS keyboard interface:
// AH selects the function, the answer comes back in AX and the zero flag.
// The program's own keyboard driver installs both handlers.
#pragma once

#include <cstdint>

namespace platform::keyboard {

using InterruptHandler = void (*)(uint8_t scan_code);
// Installs a keyboard interrupt handler; returns the one it replaces.
InterruptHandler SetInterruptHandler(InterruptHandler handler);
// Called by the host for every byte the keyboard sends.
void DeliverScanCode(uint8_t byte);

// The keyboard no longer reaches the program (the window lost the focus):
// every key held now is released elsewhere, so whoever keeps key states
// must forget them. The keyboard driver installs this handler too.
using FocusLostHandler = void (*)();
FocusLostHandler SetFocusLostHandler(FocusLostHandler handler);
// Called by the host when the keyboard focus goes.
void DeliverFocusLost();

struct Registers {
  uint16_t ax = 0;
  uint16_t cx = 0;
  bool zero_flag = false;
};
using ServiceHandler = void (*)(Registers& registers);
// Installs the keyboard services; returns the handler it replaces.
ServiceHandler SetServiceHandler(ServiceHandler handler);
// Calls the keyboard services (with none installed, AX comes back 0 and the
// zero flag set: no key).
void CallKeyServices(Registers& registers);

// The BIOS keyboard flag bytes 0040:0017 and 0040:0018.
uint8_t& BiosFlags1();
uint8_t& BiosFlags2();

}  // namespace platform::keyboard
