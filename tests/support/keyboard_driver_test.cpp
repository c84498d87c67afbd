// The keyboard driver: keystrokes from scan code bytes through its tables,
// modifier and caps states, the dropped auto-repeat, the 16-entry queue, the
// key services and the BIOS flag bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/keyboard_port.h"
#include "support/keyboard_driver.h"

namespace kb = platform::keyboard;

namespace {

kb::Registers Call(uint16_t ax, uint16_t cx = 0) {
  kb::Registers r;
  r.ax = ax;
  r.cx = cx;
  kb::CallKeyServices(r);
  return r;
}

// Bytes written as hex, separated by blanks, each sent as the keyboard does.
void Send(const std::string& bytes) {
  std::istringstream in(bytes);
  unsigned byte = 0;
  while (in >> std::hex >> byte) kb::DeliverScanCode(static_cast<uint8_t>(byte));
}

// Every queued key, read until the key test reports none.
std::vector<uint16_t> DrainKeys() {
  std::vector<uint16_t> keys;
  while (!Call(0x0100).zero_flag) keys.push_back(Call(0x0000).ax);
  return keys;
}

class KeyboardDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    support::InitKeyboardState();
    support::InstallKeyboard();
  }
  void TearDown() override { support::RemoveKeyboard(); }
};

}  // namespace

TEST_F(KeyboardDriver, ScanCodesBecomeKeysThroughTheTables) {
  struct Case {
    const char* what;
    const char* bytes;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"held A is one key, a new press another", "1E 1E 1E 9E 1E 9E", {0x1E41, 0x1E41}},
      {"Tab", "0F 8F", {0x0F09}},
      {"Shift+Tab", "2A 0F 8F AA", {0x0F00}},
      {"right Shift+Tab", "36 0F 8F B6", {0x0F00}},
      {"Tab after Shift is released", "2A AA 0F 8F", {0x0F09}},
      {"Alt+Z", "38 2C AC B8", {0x2C00}},
      {"Ctrl+Z", "1D 2C AC 9D", {}},
      {"Ctrl+Alt+Q", "1D 38 10 90 B8 9D", {}},
      {"Alt+Q", "38 10 90 B8", {0x1000}},
      {"Shift+Z", "2A 2C AC AA", {0x2C5A}},
      {"caps Z", "3A BA 2C AC", {0x2C5A}},
      {"caps Shift+Alt+Z", "3A BA 2A 38 2C", {0x2C00}},
      {"caps toggled twice, Q", "3A BA 3A BA 10", {0x1051}},
      {"held Caps Lock toggles once, Shift+Tab", "3A 3A 3A BA 2A 0F", {0x0F00}},
      {"a digit is no key", "02 82 0B 8B", {}},
      {"grey Up after its E0h prefix", "E0 48 E0 C8", {0x4800}},
      {"E1h is skipped too", "E1 1C 9C", {0x1C0D}},
      {"F1, F10, F11, F12", "3B BB 44 C4 57 D7 58 D8", {0x3B00, 0x4400, 0x8500, 0x8600}},
      {"keypad + and space", "4E CE 39 B9", {0x4E2B, 0x3920}},
      {"characters keep their case with shift", "2A 1E 1F 2D 35 AA", {0x1E41, 0x1F53, 0x2D58, 0x352F}},
      {"a release of a key never pressed", "9E 1E", {0x1E41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::InitKeyboardState();
    support::InstallKeyboard();
    Send(c.bytes);
    EXPECT_EQ(DrainKeys(), c.keys);
  }
}

TEST_F(KeyboardDriver, QueueHoldsSixteenKeys) {
  // 17 different keys pressed and released: the 17th is lost whole.
  Send("1E 9E 1F 9F 2D AD 35 B5 27 A7 28 A8 34 B4 39 B9 01 81 0F 8F 1C 9C 52 D2 53 D3 47 C7 0E 8E 4E CE");
  Send("3B BB");
  EXPECT_EQ(Call(0x0100).ax, 0x1E41);  // the test leaves the oldest in place
  EXPECT_EQ(Call(0x1100).ax, 0x1E41);
  EXPECT_EQ(Call(0x1000).ax, 0x1E41);  // one read makes room for one more
  Send("3B BB 3C BC");
  const std::vector<uint16_t> keys = DrainKeys();
  ASSERT_EQ(keys.size(), 16u);
  EXPECT_EQ(keys.front(), 0x1F53);
  EXPECT_EQ(keys[14], 0x4E2B);
  EXPECT_EQ(keys.back(), 0x3B00);
}

TEST_F(KeyboardDriver, KeyServicesOnAnEmptyQueueAndTheOtherFunctions) {
  // Read with an empty queue: AX 0 at once. Test: zero flag, AX unchanged.
  kb::Registers r = Call(0x0000);
  EXPECT_EQ(r.ax, 0);
  r = Call(0x0155);
  EXPECT_TRUE(r.zero_flag);
  EXPECT_EQ(r.ax, 0x0155);

  // Store a key: a character (CL, 0, CH) and one without (0, CH, CH).
  r = Call(0x0500, 0x1E41);
  EXPECT_EQ(r.ax, 0x0500);
  Call(0x0500, 0x4800);
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{0x1E41, 0x4800}));

  // Shift flags in AL, extended flags in AH; CX is kept; unknown functions
  // change nothing.
  Send("1D 2A");
  r = Call(0x0200, 0x1234);
  EXPECT_EQ(r.ax, 0x0206);
  EXPECT_EQ(r.cx, 0x1234);
  EXPECT_FALSE(r.zero_flag);
  EXPECT_EQ(Call(0x1200).ax, 0x0106);
  EXPECT_EQ(Call(0x0377).ax, 0x0377);
}

TEST_F(KeyboardDriver, BiosFlagBytesFollowTheModifiers) {
  struct Case {
    const char* bytes;
    uint8_t flags1, flags2;
  };
  const Case cases[] = {
      {"36", 0x01, 0x00},          {"2A", 0x03, 0x00},          {"1D", 0x07, 0x01},
      {"38", 0x0F, 0x03},          {"B6 AA", 0x0C, 0x03},       {"9D B8", 0x00, 0x00},
      {"3A", 0x00, 0x00},          // the toggle is not written on the press
      {"BA", 0x40, 0x00},          // but on the release
      {"3A 38", 0x08, 0x42},       // a modifier meanwhile writes the whole state
      {"B8 BA", 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Send(c.bytes);
    EXPECT_EQ(kb::BiosFlags1(), c.flags1);
    EXPECT_EQ(kb::BiosFlags2(), c.flags2);
  }
}

TEST_F(KeyboardDriver, ReleaseAllKeysForgetsHeldKeysButNotCapsLock) {
  Send("3A BA 2A 1D 1E");
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{0x1E41}));
  support::ReleaseAllKeys();
  EXPECT_EQ(kb::BiosFlags1(), 0x40);
  EXPECT_EQ(kb::BiosFlags2(), 0x00);
  // A still held A pressed again counts as a new press; Tab is unshifted.
  Send("1E 0F");
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{0x1E41, 0x0F09}));
}

TEST(KeyboardDriverInstall, TakesOverBothHandlersAndGivesThemBack) {
  static int foreign_bytes = 0;
  support::InitKeyboardState();
  kb::SetInterruptHandler([](uint8_t) { ++foreign_bytes; });
  kb::SetServiceHandler(nullptr);

  support::InstallKeyboard();
  support::InstallKeyboard();  // a second install changes nothing
  EXPECT_TRUE(support::KeyboardInstalled());
  kb::DeliverScanCode(0x1E);
  EXPECT_EQ(foreign_bytes, 0);
  EXPECT_EQ(Call(0x0000).ax, 0x1E41);

  support::RemoveKeyboard();
  EXPECT_FALSE(support::KeyboardInstalled());
  kb::DeliverScanCode(0x1E);
  EXPECT_EQ(foreign_bytes, 1);
  kb::Registers r = Call(0x0100);  // no services installed: no key
  EXPECT_TRUE(r.zero_flag);

  // Installing again starts from an empty queue and no held keys.
  support::InstallKeyboard();
  kb::DeliverScanCode(0x1E);
  EXPECT_EQ(DrainKeys(), (std::vector<uint16_t>{0x1E41}));
  support::InitKeyboardState();  // gives the handlers back as well
  EXPECT_FALSE(support::KeyboardInstalled());
  kb::DeliverScanCode(0x1E);
  EXPECT_EQ(foreign_bytes, 2);
  kb::SetInterruptHandler(nullptr);
}
