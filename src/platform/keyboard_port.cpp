// The keyboard's side of the machine: the installed keyboard interrupt
// handler that every byte from the keyboard goes to, the installed keyboard
// services, and the two BIOS keyboard flag bytes.
#include "platform/keyboard_port.h"

namespace platform::keyboard {

namespace {
InterruptHandler g_interrupt = nullptr;
ServiceHandler g_services = nullptr;
FocusLostHandler g_focus_lost = nullptr;
uint8_t g_flags1 = 0;
uint8_t g_flags2 = 0;
}  // namespace

InterruptHandler SetInterruptHandler(InterruptHandler handler) {
  InterruptHandler previous = g_interrupt;
  g_interrupt = handler;
  return previous;
}

// Without a handler the byte is lost, as a keyboard byte is that nobody reads.
void DeliverScanCode(uint8_t byte) {
  if (g_interrupt != nullptr) g_interrupt(byte);
}

FocusLostHandler SetFocusLostHandler(FocusLostHandler handler) {
  FocusLostHandler previous = g_focus_lost;
  g_focus_lost = handler;
  return previous;
}

void DeliverFocusLost() {
  if (g_focus_lost != nullptr) g_focus_lost();
}

ServiceHandler SetServiceHandler(ServiceHandler handler) {
  ServiceHandler previous = g_services;
  g_services = handler;
  return previous;
}

void CallKeyServices(Registers& registers) {
  if (g_services != nullptr) {
    g_services(registers);
    return;
  }
  registers.ax = 0;
  registers.zero_flag = true;
}

uint8_t& BiosFlags1() { return g_flags1; }
uint8_t& BiosFlags2() { return g_flags2; }

}  // namespace platform::keyboard
