// The window host's keyboard: the scancode table, the keys as the keyboard
// driver reads them when they come from their physical positions, and the
// routing of repeats, releases, host keys and the loss of focus.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/key_table.h"
#include "platform/keyboard_port.h"
#include "web/web_keys.h"
#include "window/window_host_keys.h"
#include "support/keyboard_driver.h"

namespace kb = platform::keyboard;
namespace wk = platform::window_keys;

namespace {

// Copies just the first `count` bytes, the ones to be sent; the rest of the fixed array has no
// meaning. A key that sends nothing gives an empty vector, which compares equal to {} in the
// tables below.
std::vector<uint8_t> Bytes(const wk::ScanBytes& b) { return std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + b.count); }

// Empties the driver's key buffer in order. Each pass first looks with AH = 1, which leaves the
// key where it is, and reads with AH = 0 only when one is there, because the BIOS read service
// waits when the buffer is empty.
std::vector<uint16_t> DrainKeys() {
  std::vector<uint16_t> keys;
  for (;;) {
    kb::Registers test;
    test.ax = 0x0100;
    kb::CallKeyServices(test);
    if (test.zero_flag) break;
    kb::Registers read;
    read.ax = 0x0000;
    kb::CallKeyServices(read);
    keys.push_back(read.ax);
  }
  return keys;
}

}  // namespace

TEST(WindowKeys, ScancodesGiveTheBytesOfThePcKeyAtTheirPosition) {
  struct Case {
    SDL_Scancode scancode;
    std::vector<uint8_t> press;
    std::vector<uint8_t> release;
  };
  // A release is the make code with bit 7 set: A is 1E down and 9E up. For a grey key the bit is
  // set in the second byte only, so Home goes from E0 47 to E0 C7. Rows with two empty lists are
  // keys that must stay silent both ways.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Q, {0x10}, {0x90}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_APOSTROPHE, {0x28}, {0xA8}},
      {SDL_SCANCODE_SLASH, {0x35}, {0xB5}},
      {SDL_SCANCODE_SEMICOLON, {0x27}, {0xA7}},
      {SDL_SCANCODE_PERIOD, {0x34}, {0xB4}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_TAB, {0x0F}, {0x8F}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
      {SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      // The '+' right of 0 is the keypad '+'.
      {SDL_SCANCODE_EQUALS, {0x4E}, {0xCE}},
      {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      // The grey keys carry E0h before both codes.
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      // The host's own key and keys the old keyboard did not have.
      {SDL_SCANCODE_PRINTSCREEN, {}, {}},
      {SDL_SCANCODE_AUDIOPLAY, {}, {}},
      {SDL_SCANCODE_UNKNOWN, {}, {}},
  };
  for (const Case& c : cases) {
    const wk::PcKey key = wk::PcKeyAt(c.scancode);
    EXPECT_EQ(Bytes(wk::PressBytes(key)), c.press) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(Bytes(wk::ReleaseBytes(key)), c.release) << SDL_GetScancodeName(c.scancode);
  }
}

// The window's scancodes are the table of keys' positions: each of its rows
// sends its key at its scancode, every other scancode sends nothing, the
// browser's code of the same row sends the same bytes, and where SDL's own
// name of the scancode spells the key as the browser's code does (letters,
// digits, function keys, most named keys), the two agree on the position.
TEST(WindowKeys, TheTableOfKeysDecidesEveryScancodeAsItDoesEveryBrowserCode) {
  namespace web = platform::web_keys;
  // The rows of the table turned round, indexed by scancode. SDL numbers its scancodes after the
  // USB keyboard usages, so a row's `usb` value serves directly as the index; nullptr marks a
  // scancode without a row.
  std::vector<const base::keys::Key*> at(SDL_NUM_SCANCODES, nullptr);
  for (const base::keys::Key& k : base::keys::Table()) at[k.usb] = &k;
  // Counts the rows whose names were really compared, so that the name check cannot pass by having
  // matched nothing.
  size_t named_alike = 0;
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    const auto scancode = static_cast<SDL_Scancode>(i);
    const wk::PcKey key = wk::PcKeyAt(scancode);
    SCOPED_TRACE(SDL_GetScancodeName(scancode));
    if (at[i] == nullptr) {
      // Checking the gaps as well as the rows means that a key added to the host's lookup but not
      // to the table fails here.
      EXPECT_FALSE(key.Sends()) << i;
      continue;
    }
    EXPECT_EQ(key.make, at[i]->scan);
    EXPECT_EQ(key.grey, at[i]->grey);
    // A row without a browser code has nothing to compare on the browser's side; its make code and
    // grey flag were checked above.
    if (at[i]->code.empty()) continue;
    const web::ScanBytes page = web::PressBytes(web::PcKeyAt(at[i]->code));
    // The browser's side has a ScanBytes type of its own, which Bytes does not take, so its first
    // `count` bytes are copied here in the same way.
    EXPECT_EQ(Bytes(wk::PressBytes(key)), std::vector<uint8_t>(page.bytes.begin(), page.bytes.begin() + page.count));
    std::string code(at[i]->code);
    bool alike = code.size() <= 3 && code[0] == 'F';  // F1..F12
    // Twelve names that SDL and the browser spell the same, letter for letter. Keys that the two
    // name differently are left out and not counted.
    for (const char* same : {"Escape", "Backspace", "Tab", "Space", "CapsLock", "ScrollLock", "Home", "End", "PageUp",
                             "PageDown", "Insert", "Delete"}) {
      alike = alike || code == same;
    }
    for (const char* prefix : {"Key", "Digit", "Arrow"}) {
      // Cuts the browser's prefix away to leave SDL's name: KeyA becomes A, Digit1 becomes 1,
      // ArrowUp becomes Up. rfind from position 0 can match only at the start, so it asks whether
      // the code begins with the prefix.
      if (code.rfind(prefix, 0) == 0) code.erase(0, std::string(prefix).size()), alike = true;
    }
    if (alike) {
      EXPECT_EQ(code, SDL_GetScancodeName(scancode));
      ++named_alike;
    }
  }
  // 26 letters, 10 digits, 12 function keys, 4 arrows and the 12 names listed above make 64. A row
  // that is lost, or whose browser code no longer fits these patterns, lowers the count.
  EXPECT_EQ(named_alike, 26u + 10u + 12u + 4u + 12u);
  // Scancodes beyond SDL's range send nothing either.
  EXPECT_FALSE(wk::PcKeyAt(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)).Sends());
  // The enum can hold values outside the table, so the lookup has to check both ends of the range
  // before it uses the scancode as an index.
  EXPECT_FALSE(wk::PcKeyAt(static_cast<SDL_Scancode>(-1)).Sends());
}

// The whole road from a physical key to the key the program reads: every key
// the driver knows, pressed and released at its position, with a modifier
// where the key's meaning needs one.
TEST(WindowKeys, EveryCommandKeyReachesTheDriverAsItsKey) {
  struct Case {
    std::vector<SDL_Scancode> held;  // pressed first, released last
    SDL_Scancode key;
    uint16_t expected;  // the read key service's AX
  };
  // The high byte is the scan code and the low byte the character: A gives 1E and 41, a capital A
  // without Shift. Keys without a character have 0 there. F11 and F12 come as 85 and 86, not as
  // their make codes 57 and 58, and either Enter gives 1C0D.
  const Case cases[] = {
      {{}, SDL_SCANCODE_A, 0x1E41},           {{}, SDL_SCANCODE_Z, 0x2C5A},
      {{}, SDL_SCANCODE_APOSTROPHE, 0x2827},  {{}, SDL_SCANCODE_SLASH, 0x352F},
      {{}, SDL_SCANCODE_S, 0x1F53},           {{}, SDL_SCANCODE_X, 0x2D58},
      {{}, SDL_SCANCODE_SEMICOLON, 0x273B},   {{}, SDL_SCANCODE_PERIOD, 0x342E},
      {{}, SDL_SCANCODE_SPACE, 0x3920},       {{}, SDL_SCANCODE_RETURN, 0x1C0D},
      {{}, SDL_SCANCODE_KP_ENTER, 0x1C0D},    {{}, SDL_SCANCODE_ESCAPE, 0x011B},
      {{}, SDL_SCANCODE_TAB, 0x0F09},         {{SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_TAB, 0x0F00},
      {{}, SDL_SCANCODE_BACKSPACE, 0x0E08},   {{}, SDL_SCANCODE_EQUALS, 0x4E2B},
      {{}, SDL_SCANCODE_KP_PLUS, 0x4E2B},     {{}, SDL_SCANCODE_PAGEUP, 0x4900},
      {{}, SDL_SCANCODE_PAGEDOWN, 0x5100},    {{}, SDL_SCANCODE_HOME, 0x4700},
      {{}, SDL_SCANCODE_KP_7, 0x4700},        {{}, SDL_SCANCODE_INSERT, 0x5200},
      {{}, SDL_SCANCODE_DELETE, 0x5300},      {{}, SDL_SCANCODE_UP, 0x4800},
      {{}, SDL_SCANCODE_DOWN, 0x5000},        {{}, SDL_SCANCODE_LEFT, 0x4B00},
      {{}, SDL_SCANCODE_RIGHT, 0x4D00},       {{}, SDL_SCANCODE_F1, 0x3B00},
      {{}, SDL_SCANCODE_F2, 0x3C00},          {{}, SDL_SCANCODE_F10, 0x4400},
      {{}, SDL_SCANCODE_F11, 0x8500},         {{}, SDL_SCANCODE_F12, 0x8600},
      {{SDL_SCANCODE_LALT}, SDL_SCANCODE_Q, 0x1000},
      {{SDL_SCANCODE_RALT}, SDL_SCANCODE_Q, 0x1000},
  };
  for (const Case& c : cases) {
    // Each case starts with cleared keyboard state and a driver and router of its own, so a
    // modifier or key left over from one row cannot change the next.
    support::InitKeyboardState();
    support::InstallKeyboard();
    wk::KeyRouter router;
    // Hands the router's bytes to the driver one at a time, as a keyboard interrupt would, so an
    // E0 prefix arrives as a separate byte that the driver has to remember until the next. An
    // outcome without bytes delivers nothing.
    auto send = [](const wk::KeyOutcome& o) {
      for (uint8_t i = 0; i < o.bytes.count; ++i) kb::DeliverScanCode(o.bytes.bytes[i]);
    };
    // Modifiers go down before the key and come up after it, in reverse order, so they are held
    // for as long as the key is: Alt+Q gives 1000 only if Alt is already down when Q arrives.
    for (SDL_Scancode m : c.held) send(router.Press(m, false));
    send(router.Press(c.key, false));
    send(router.Press(c.key, true));  // the keyboard's auto-repeat is no second key
    send(router.Release(c.key));
    for (auto m = c.held.rbegin(); m != c.held.rend(); ++m) send(router.Release(*m));
    // Comparing the whole drained buffer catches extra keys as well as wrong ones. The router
    // passes the repeat on as a second make code, so it is the driver that must not make a second
    // key of it.
    EXPECT_EQ(DrainKeys(), std::vector<uint16_t>{c.expected}) << SDL_GetScancodeName(c.key);
    // The flags show that the releases arrived too; a lost break code would leave the modifier set
    // although the key itself read correctly.
    EXPECT_EQ(kb::BiosFlags1(), 0) << "a modifier stayed down after " << SDL_GetScancodeName(c.key);
    support::RemoveKeyboard();
  }
}

TEST(WindowKeys, RouterKeepsHostKeysAndForgetsKeysOnFocusLoss) {
  enum Kind { kPress, kRepeat, kRelease, kFocusLost };
  // One event and what the router must answer to it. `action` defaults to none, so only the rows
  // where the host itself has something to do name one.
  struct Step {
    Kind kind;
    SDL_Scancode scancode;
    std::vector<uint8_t> bytes;
    wk::HostAction action = wk::HostAction::kNone;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool take_repeat = false;  // a description listens for F9
  };
  // The cases pin down that a key's fate is settled when it is pressed and kept until its release.
  // Enter pressed before Alt goes on sending 1C and 9C although Alt is down by then, while Enter
  // pressed after Alt stays silent through its repeat and its release. After the focus is lost, a
  // key counts again only from a new press.
  const Case cases[] = {
      {"F9 is the driver's key while no description listens",
       {{kPress, SDL_SCANCODE_F9, {0x43}}, {kRelease, SDL_SCANCODE_F9, {0xC3}}}},
      {"F9 repeats the description once however long it is held, and never reaches the driver",
       {{kPress, SDL_SCANCODE_F9, {}, wk::HostAction::kRepeatDescription},
        {kRepeat, SDL_SCANCODE_F9, {}},
        {kRelease, SDL_SCANCODE_F9, {}}},
       true},
      {"Shift+F9 stays the driver's",
       {{kPress, SDL_SCANCODE_LSHIFT, {0x2A}},
        {kPress, SDL_SCANCODE_F9, {0x43}},
        {kRelease, SDL_SCANCODE_F9, {0xC3}},
        {kRelease, SDL_SCANCODE_LSHIFT, {0xAA}}},
       true},
      {"a held key repeats its make code",
       {{kPress, SDL_SCANCODE_A, {0x1E}}, {kRepeat, SDL_SCANCODE_A, {0x1E}}, {kRelease, SDL_SCANCODE_A, {0x9E}}}},
      {"a grey key repeats with its prefix",
       {{kPress, SDL_SCANCODE_LEFT, {0xE0, 0x4B}},
        {kRepeat, SDL_SCANCODE_LEFT, {0xE0, 0x4B}},
        {kRelease, SDL_SCANCODE_LEFT, {0xE0, 0xCB}}}},
      {"Alt+Enter toggles the full screen and never reaches the driver",
       {{kPress, SDL_SCANCODE_LALT, {0x38}},
        {kPress, SDL_SCANCODE_RETURN, {}, wk::HostAction::kToggleFullScreen},
        {kRepeat, SDL_SCANCODE_RETURN, {}},
        {kRelease, SDL_SCANCODE_RETURN, {}},
        {kRelease, SDL_SCANCODE_LALT, {0xB8}}}},
      {"right Alt with keypad Enter is Alt+Enter too",
       {{kPress, SDL_SCANCODE_RALT, {0xE0, 0x38}},
        {kPress, SDL_SCANCODE_KP_ENTER, {}, wk::HostAction::kToggleFullScreen},
        {kRelease, SDL_SCANCODE_KP_ENTER, {}},
        {kRelease, SDL_SCANCODE_RALT, {0xE0, 0xB8}}}},
      {"Enter held before Alt stays the driver's key",
       {{kPress, SDL_SCANCODE_RETURN, {0x1C}},
        {kPress, SDL_SCANCODE_LALT, {0x38}},
        {kRepeat, SDL_SCANCODE_RETURN, {0x1C}},
        {kRelease, SDL_SCANCODE_RETURN, {0x9C}},
        {kRelease, SDL_SCANCODE_LALT, {0xB8}}}},
      {"PrintScreen takes one screenshot however long it is held",
       {{kPress, SDL_SCANCODE_PRINTSCREEN, {}, wk::HostAction::kScreenshot},
        {kRepeat, SDL_SCANCODE_PRINTSCREEN, {}},
        {kRelease, SDL_SCANCODE_PRINTSCREEN, {}}}},
      {"keys held when the focus goes are not released again",
       {{kPress, SDL_SCANCODE_LSHIFT, {0x2A}},
        {kPress, SDL_SCANCODE_A, {0x1E}},
        {kFocusLost, SDL_SCANCODE_UNKNOWN, {}},
        {kRepeat, SDL_SCANCODE_A, {}},
        {kRelease, SDL_SCANCODE_A, {}},
        {kRelease, SDL_SCANCODE_LSHIFT, {}},
        {kPress, SDL_SCANCODE_A, {0x1E}}}},
      {"a release without its press sends nothing", {{kRelease, SDL_SCANCODE_Z, {}}}},
      {"out-of-range scancodes send nothing",
       {{kPress, SDL_NUM_SCANCODES, {}}, {kRelease, SDL_NUM_SCANCODES, {}}}},
  };
  for (const Case& c : cases) {
    // The router remembers which keys are down, so each case gets a new one, while the steps
    // inside a case share it and depend on their order.
    wk::KeyRouter router;
    router.TakeRepeatKey(c.take_repeat);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Made anew for each step: Forget returns nothing, so a focus loss is compared against an
      // outcome with no bytes and no action, not against what the step before left.
      wk::KeyOutcome outcome;
      switch (s.kind) {
        case kPress: outcome = router.Press(s.scancode, false); break;
        case kRepeat: outcome = router.Press(s.scancode, true); break;
        case kRelease: outcome = router.Release(s.scancode); break;
        case kFocusLost: router.Forget(); break;
      }
      // Bytes and action are checked at each step, so a key the host keeps must both ask for its
      // action and send the driver nothing. The step number counts from 0.
      EXPECT_EQ(Bytes(outcome.bytes), s.bytes) << c.what << ", step " << i;
      EXPECT_EQ(outcome.action, s.action) << c.what << ", step " << i;
    }
  }
}
