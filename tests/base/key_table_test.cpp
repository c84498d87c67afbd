// The table of keys: every name a key script may use strokes its own key,
// the names, codes and positions each name one key, and words that are no
// key are refused. The hosts' tests check that their mappings agree with it.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "base/key_table.h"

namespace {

namespace keys = base::keys;
using keys::KeyKind;

std::vector<uint8_t> Press(const keys::Key& k) {
  std::vector<uint8_t> bytes;
  if (k.grey) bytes.push_back(0xE0);
  bytes.push_back(k.scan);
  return bytes;
}

std::vector<uint8_t> Release(const keys::Key& k) {
  std::vector<uint8_t> bytes;
  if (k.grey) bytes.push_back(0xE0);
  bytes.push_back(static_cast<uint8_t>(k.scan | 0x80));
  return bytes;
}

std::string Cased(std::string_view text, int (*change)(int)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return out;
}

TEST(KeyTable, EveryNameStrokesItsKeyInAnyCaseAndUnderEveryModifier) {
  std::vector<const keys::Key*> modifiers;
  for (const keys::Key& k : keys::Table()) {
    if (k.kind == KeyKind::kModifier) modifiers.push_back(&k);
  }
  ASSERT_EQ(modifiers.size(), 3u);  // Shift+, Ctrl+ and Alt+

  size_t named = 0;
  for (const keys::Key& k : keys::Table()) {
    if (k.kind != KeyKind::kKey) continue;
    ++named;
    SCOPED_TRACE(std::string(k.name));
    std::vector<uint8_t> stroke = Press(k);
    for (uint8_t b : Release(k)) stroke.push_back(b);
    for (const std::string& word : {std::string(k.name), Cased(k.name, std::tolower), Cased(k.name, std::toupper)}) {
      EXPECT_EQ(keys::StrokeBytes(word), stroke) << word;
      ASSERT_NE(keys::KeyNamed(word), nullptr);
      EXPECT_EQ(keys::KeyNamed(word), &k);
    }
    for (const keys::Key* m : modifiers) {
      std::vector<uint8_t> held = Press(*m);
      held.insert(held.end(), stroke.begin(), stroke.end());
      for (uint8_t b : Release(*m)) held.push_back(b);
      EXPECT_EQ(keys::StrokeBytes(std::string(m->name) + "+" + std::string(k.name)), held) << m->name;
      // Given twice, a modifier is held once.
      EXPECT_EQ(keys::StrokeBytes(std::string(m->name) + "+" + std::string(m->name) + "+" + std::string(k.name)), held);
    }
  }
  // The letters, the digits, the function keys and the program's other keys.
  EXPECT_GE(named, 26u + 10u + 12u);
}

TEST(KeyTable, ModifiersStayInTheOrderWritten) {
  const keys::Key* alt = keys::KeyNamed("Alt", KeyKind::kModifier);
  const keys::Key* shift = keys::KeyNamed("Shift", KeyKind::kModifier);
  const keys::Key* tab = keys::KeyNamed("Tab");
  ASSERT_TRUE(alt && shift && tab);
  const std::vector<uint8_t> expected = {alt->scan, shift->scan, tab->scan, static_cast<uint8_t>(tab->scan | 0x80),
                                         static_cast<uint8_t>(shift->scan | 0x80), static_cast<uint8_t>(alt->scan | 0x80)};
  EXPECT_EQ(keys::StrokeBytes("alt+SHIFT+tab"), expected);
}

TEST(KeyTable, EachNameCodeAndPositionIsOneKey) {
  std::set<std::string> names, codes;
  std::set<uint16_t> positions;
  for (const keys::Key& k : keys::Table()) {
    SCOPED_TRACE(std::string(k.code) + " " + std::string(k.name));
    // A make code, not a release or a prefix.
    EXPECT_GT(k.scan, 0);
    EXPECT_LT(k.scan, 0x80);
    EXPECT_TRUE(positions.insert(k.usb).second) << "position " << k.usb << " twice";
    if (!k.code.empty()) {
      EXPECT_TRUE(codes.insert(std::string(k.code)).second) << "code twice";
    }
    EXPECT_EQ(k.name.empty(), k.kind == KeyKind::kNone);
    if (k.kind != KeyKind::kNone) {
      EXPECT_TRUE(names.insert(Cased(k.name, std::tolower)).second) << "name twice";
      EXPECT_EQ(k.name.find(' '), std::string_view::npos);
    }
    // A modifier's name is written before a '+'; only "KP+" holds one.
    if (k.kind == KeyKind::kModifier) {
      EXPECT_EQ(k.name.find('+'), std::string_view::npos);
    }
    // A grey key shares its code with a key that sends it without E0h.
    if (k.grey) {
      bool twin = false;
      for (const keys::Key& other : keys::Table()) twin = twin || (other.scan == k.scan && !other.grey);
      EXPECT_TRUE(twin);
    }
  }
}

TEST(KeyTable, TheNameListIsTheNamesInTheTablesOrder) {
  std::vector<std::string> listed;
  const std::string list = keys::NameList();
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    listed.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> names;
  for (const keys::Key& k : keys::Table()) {
    if (k.kind == KeyKind::kKey) names.emplace_back(k.name);
  }
  EXPECT_EQ(listed, names);
}

TEST(KeyTable, WordsThatAreNoKeyAreRefused) {
  for (const char* word : {"", "+", "Shift+", "Shift", "Alt+Shift+", "KP", "KP++", "Shift+Foo", "Foo+A", "A+B", "AA",
                           "Escape", "KeyA", " A", "A ", "Shift +A", "-"}) {
    EXPECT_FALSE(keys::StrokeBytes(word).has_value()) << "'" << word << "'";
  }
  // "KP+" ends in the separator and is a name of its own, with or without
  // a modifier before it.
  EXPECT_TRUE(keys::StrokeBytes("KP+").has_value());
  EXPECT_TRUE(keys::StrokeBytes("Ctrl+kp+").has_value());
  EXPECT_EQ(keys::KeyAtCode(""), nullptr);
  EXPECT_EQ(keys::KeyAtCode("keya"), nullptr);
}

}  // namespace
