// The one table of the keyboard's keys (src/base/keys.tsv, made into C++ at
// build time): for each physical position its scan code, whether it sends
// E0h first, its USB usage (the window's scancode), the browser's code and
// its word in key scripts and recordings. The hosts' mappings, the key
// script's parser and the recordings' writer are read from it, and so are
// the page scripts (kverti-key-table.js, made from the same file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base::keys {

enum class KeyKind : uint8_t {
  kNone,      // the key has no word in key scripts
  kKey,       // a key name of key scripts ("A", "PgUp", "KP+")
  kModifier,  // a modifier of key scripts, written with '+' ("Shift+")
};

struct Key {
  uint8_t scan;           // the make code
  bool grey;              // E0h before each of its codes
  uint16_t usb;           // the USB usage of its position (SDL's scancode)
  std::string_view code;  // KeyboardEvent.code; empty for none
  std::string_view name;  // the key script's word; empty for none
  KeyKind kind;
};

inline constexpr Key kKeys[] = {
#include "base/key_table.inc"
};

// The table, in its order (the named keys first, in the help's order).
constexpr std::span<const Key> Table() { return kKeys; }

inline constexpr size_t kNoKey = std::size(kKeys);

// The row of a key script's name or modifier (without its '+'), regardless
// of letter case; kNoKey for none. (Rows by number, not pointers: the
// build's checks of words run it at compile time.)
constexpr size_t RowNamed(std::string_view name, KeyKind kind = KeyKind::kKey) {
  constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t row = 0; row < kNoKey; ++row) {
    const Key& k = kKeys[row];
    if (k.kind != kind || k.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lower(name[i]) == lower(k.name[i]);
    if (same) return row;
  }
  return kNoKey;
}
// The same as the key itself; nullptr for none.
const Key* KeyNamed(std::string_view name, KeyKind kind = KeyKind::kKey);

// A key script's word ("Alt+Q", "Shift+Tab", "KP+") read: the rows of its
// modifiers in the order written, each once, and its key's row; key kNoKey
// for a word that is no key. Names and modifiers are taken regardless of
// letter case.
struct KeyWord {
  size_t modifiers[3] = {};
  size_t modifier_count = 0;
  size_t key = kNoKey;
};
constexpr KeyWord ReadKeyWord(std::string_view word) {
  KeyWord read;
  std::string_view rest = word;
  for (;;) {
    const size_t plus = rest.find('+');
    // "KP+" is itself a name; a modifier is only taken when a name follows.
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    const size_t modifier = RowNamed(rest.substr(0, plus), KeyKind::kModifier);
    if (modifier == kNoKey) break;
    bool seen = false;
    for (size_t i = 0; i < read.modifier_count; ++i) seen = seen || read.modifiers[i] == modifier;
    if (!seen && read.modifier_count < std::size(read.modifiers)) read.modifiers[read.modifier_count++] = modifier;
    rest.remove_prefix(plus + 1);
  }
  read.key = RowNamed(rest);
  return read;
}

// A key word that the build checks against the table: one that names no key
// does not compile. The program's commands given by key are such words.
class Stroke {
 public:
  consteval Stroke(const char* word) : word_(word) {  // NOLINT: implicit, as a literal
    if (ReadKeyWord(word_).key == kNoKey) throw "a key word that names no key of the table";
  }
  constexpr std::string_view word() const { return word_; }

 private:
  std::string_view word_;
};

// The keys that work the program's menus, by what they do there: the
// teacher's answers to a pupil are made of them.
namespace command {
inline constexpr Stroke kMenu = "Alt+Q";  // the teacher's menu; in the congratulation, the final menu
inline constexpr Stroke kClose = "Esc";   // closes a message that waits for a key
inline constexpr Stroke kChoose = "Enter";
inline constexpr Stroke kNext = "Down";   // the next item, or a number one smaller
inline constexpr Stroke kPrevious = "Up";  // the item before, or a number one greater
}  // namespace command

// The key at a browser code; nullptr for a position that sends nothing.
const Key* KeyAtCode(std::string_view code);

// The scan code bytes of one stroke of a key word ("Alt+Q", "Shift+Tab",
// "KP+"): the modifiers pressed in their order, E0h and the key's make code,
// E0h and its release, the modifiers released in the opposite order. A
// modifier given twice is pressed once. Names and modifiers are taken
// regardless of letter case; nullopt for a word that is no key.
std::optional<std::vector<uint8_t>> StrokeBytes(std::string_view word);

// The key names of key scripts, separated by blanks, in the table's order.
std::string NameList();

}  // namespace base::keys
