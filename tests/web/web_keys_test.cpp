// The browser host's keyboard without a browser: where the page's key codes
// land among the PC scan codes, and how the router keeps the page's own keys,
// the auto-repeat and lone releases away from the keyboard driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/web_keys.h"

namespace {

using platform::web_keys::HostAction;
using platform::web_keys::KeyOutcome;
using platform::web_keys::KeyRouter;
using platform::web_keys::PcKeyAt;
using platform::web_keys::PressBytes;
using platform::web_keys::ReleaseBytes;
using platform::web_keys::ScanBytes;

std::vector<int> Bytes(const ScanBytes& b) { return std::vector<int>(b.bytes.begin(), b.bytes.begin() + b.count); }

struct CodeCase {
  const char* code;
  std::vector<int> press;
  std::vector<int> release;
};

TEST(WebKeys, CodesSendTheScanCodesOfTheirPositions) {
  const CodeCase cases[] = {
      // The program's own keys, by where they lie.
      {"KeyA", {0x1E}, {0x9E}},         {"KeyZ", {0x2C}, {0xAC}},       {"Quote", {0x28}, {0xA8}},
      {"Slash", {0x35}, {0xB5}},        {"Semicolon", {0x27}, {0xA7}}, {"Period", {0x34}, {0xB4}},
      {"KeyS", {0x1F}, {0x9F}},         {"KeyX", {0x2D}, {0xAD}},       {"Space", {0x39}, {0xB9}},
      {"Enter", {0x1C}, {0x9C}},        {"Escape", {0x01}, {0x81}},     {"KeyQ", {0x10}, {0x90}},
      {"AltLeft", {0x38}, {0xB8}},      {"F1", {0x3B}, {0xBB}},         {"F10", {0x44}, {0xC4}},
      {"F12", {0x58}, {0xD8}},          {"Digit0", {0x0B}, {0x8B}},     {"Digit1", {0x02}, {0x82}},
      // Both '+' keys are the keypad's.
      {"NumpadAdd", {0x4E}, {0xCE}},    {"Equal", {0x4E}, {0xCE}},
      // The grey keys send E0h first, and their keypad twins do not.
      {"Home", {0xE0, 0x47}, {0xE0, 0xC7}}, {"Numpad7", {0x47}, {0xC7}},
      {"PageUp", {0xE0, 0x49}, {0xE0, 0xC9}}, {"PageDown", {0xE0, 0x51}, {0xE0, 0xD1}},
      {"Insert", {0xE0, 0x52}, {0xE0, 0xD2}}, {"Delete", {0xE0, 0x53}, {0xE0, 0xD3}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}}, {"ArrowDown", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"AltRight", {0xE0, 0x38}, {0xE0, 0xB8}}, {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      // Keys the old keyboard did not have, and names that are no key.
      {"MetaLeft", {}, {}}, {"ContextMenu", {}, {}}, {"PrintScreen", {}, {}}, {"", {}, {}}, {"keya", {}, {}},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Bytes(PressBytes(PcKeyAt(c.code))), c.press) << c.code;
    EXPECT_EQ(Bytes(ReleaseBytes(PcKeyAt(c.code))), c.release) << c.code;
  }
}

TEST(WebKeys, AltEnterIsThePagesAndNeverReachesTheDriver) {
  KeyRouter router;
  EXPECT_EQ(Bytes(router.Press("AltLeft", false).bytes), (std::vector<int>{0x38}));
  const KeyOutcome enter = router.Press("Enter", false);
  EXPECT_EQ(enter.action, HostAction::kToggleFullScreen);
  EXPECT_EQ(enter.bytes.count, 0);
  // Its repeats and its release stay the page's too.
  EXPECT_EQ(router.Press("Enter", true).action, HostAction::kNone);
  EXPECT_EQ(router.Press("Enter", true).bytes.count, 0);
  EXPECT_EQ(router.Release("Enter").bytes.count, 0);
  EXPECT_EQ(Bytes(router.Release("AltLeft").bytes), (std::vector<int>{0xB8}));
  // Enter alone is the program's.
  const KeyOutcome plain = router.Press("Enter", false);
  EXPECT_EQ(plain.action, HostAction::kNone);
  EXPECT_EQ(Bytes(plain.bytes), (std::vector<int>{0x1C}));
  EXPECT_EQ(Bytes(router.Release("Enter").bytes), (std::vector<int>{0x9C}));
}

TEST(WebKeys, EnterHeldBeforeAltStaysTheProgramsKey) {
  KeyRouter router;
  router.Press("Enter", false);
  router.Press("AltRight", false);
  const KeyOutcome repeat = router.Press("Enter", true);
  EXPECT_EQ(repeat.action, HostAction::kNone);
  EXPECT_EQ(Bytes(repeat.bytes), (std::vector<int>{0x1C}));
}

TEST(WebKeys, RepeatsAndReleasesReachTheDriverOnlyForKeysItSawPressed) {
  KeyRouter router;
  // Pressed before the page had the keyboard: neither its repeat nor its
  // release reaches the driver.
  EXPECT_EQ(router.Press("KeyA", true).bytes.count, 0);
  EXPECT_EQ(router.Release("KeyA").bytes.count, 0);
  // Pressed here: the repeats go on as make codes, the release once.
  EXPECT_EQ(Bytes(router.Press("KeyA", false).bytes), (std::vector<int>{0x1E}));
  EXPECT_EQ(Bytes(router.Press("KeyA", true).bytes), (std::vector<int>{0x1E}));
  EXPECT_EQ(Bytes(router.Release("KeyA").bytes), (std::vector<int>{0x9E}));
  EXPECT_EQ(router.Release("KeyA").bytes.count, 0);
  // The page lost the keyboard: what was held is forgotten.
  router.Press("ShiftLeft", false);
  router.Press("AltLeft", false);
  EXPECT_TRUE(router.AltHeld());
  router.Forget();
  EXPECT_FALSE(router.AltHeld());
  EXPECT_EQ(router.Release("ShiftLeft").bytes.count, 0);
  EXPECT_EQ(router.Press("Enter", false).action, HostAction::kNone);
}

}  // namespace
