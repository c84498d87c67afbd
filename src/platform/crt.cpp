// The screen and keyboard unit: the key test and key read over the keyboard
// services, the delay, the display check and the switch back to text mode,
// each reaching the world through the host.
#include "platform/crt.h"

#include "platform/host.h"
#include "platform/keyboard_port.h"

namespace platform::crt {

namespace {

// The scan code of a key without a character, kept for the ReadKey after
// the one that returned 0.
uint8_t g_pending_scan = 0;
// Key tests since the last key taken; whether the last test found a key.
unsigned g_tests = 0;
bool g_test_found = false;
bool g_discarding = false;

bool TestForKey(uint16_t& ax) {
  keyboard::Registers r;
  r.ax = 0x0100;
  keyboard::CallKeyServices(r);
  ax = r.ax;
  return !r.zero_flag;
}

uint16_t ReadFromServices() {
  keyboard::Registers r;
  r.ax = 0x0000;
  keyboard::CallKeyServices(r);
  return r.ax;
}

}  // namespace

void InitCrt() {
  g_pending_scan = 0;
  g_tests = 0;
  g_test_found = false;
  g_discarding = false;
}

unsigned KeyTestsSinceTake() { return g_tests; }

bool KeyPressed() {
  // The second half of an extended key counts as a waiting key, so that a
  // loop that empties the keyboard reads both halves.
  if (g_pending_scan != 0) return true;
  if (!g_discarding) ++g_tests;
  CurrentHost().Poll();
  uint16_t ax = 0;
  const bool found = TestForKey(ax);
  if (!g_discarding) g_test_found = found;
  return found;
}

void DiscardWaitingKeys() {
  g_discarding = true;
  while (KeyPressed()) ReadKey();
  g_discarding = false;
}

char ReadKey() {
  if (g_pending_scan != 0) {
    const uint8_t scan = g_pending_scan;
    g_pending_scan = 0;
    return static_cast<char>(scan);
  }
  uint16_t ax = 0;
  bool waited = false;
  for (;;) {
    CurrentHost().Poll();
    if (TestForKey(ax)) {
      ax = ReadFromServices();
      break;
    }
    waited = true;
    CurrentHost().WaitForInput();
  }
  if (!g_discarding) {
    const unsigned tests = g_test_found && !waited ? g_tests : 0;
    g_tests = 0;
    g_test_found = false;
    if (Hooks().key_taken != nullptr) Hooks().key_taken(ax, tests);
  }
  const auto character = static_cast<uint8_t>(ax & 0xFF);
  if (character == 0) g_pending_scan = static_cast<uint8_t>(ax >> 8);
  return static_cast<char>(character);
}

void Delay(unsigned milliseconds) { CurrentHost().Delay(milliseconds); }

uint8_t DisplayCombinationCode() { return CurrentHost().DisplayPresent() ? 8 : 0; }

void SetTextMode() { CurrentHost().CloseGraphics(); }

}  // namespace platform::crt
