// The one table of the keyboard's keys (src/base/keys.tsv, made into C++ at
// build time): for each physical position its scan code, whether it sends
// E0h first, its USB usage (the window's scancode), the browser's code and
// its word in key scripts and recordings. The hosts' mappings, the key
// script's parser and the recordings' writer are read from it, and so are
// the page scripts (kverti-key-table.js, made from the same file).
#pragma once

#include <cstdint>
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

// The key of a key script's name or modifier (without its '+'), regardless
// of letter case; nullptr for none.
const Key* KeyNamed(std::string_view name, KeyKind kind = KeyKind::kKey);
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
