// Look-ups in the table of keys, and the strokes of a key script's word.
#include "base/key_table.h"

#include "base/scan_codes.h"

namespace base::keys {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

const Key* KeyNamed(std::string_view name, KeyKind kind) {
  for (const Key& k : kKeys) {
    if (k.kind == kind && SameIgnoringCase(name, k.name)) return &k;
  }
  return nullptr;
}

const Key* KeyAtCode(std::string_view code) {
  if (code.empty()) return nullptr;
  for (const Key& k : kKeys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

std::optional<std::vector<uint8_t>> StrokeBytes(std::string_view word) {
  std::vector<const Key*> modifiers;
  std::string_view rest = word;
  for (;;) {
    const size_t plus = rest.find('+');
    // "KP+" is itself a name; a modifier is only taken when a name follows.
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    const Key* modifier = KeyNamed(rest.substr(0, plus), KeyKind::kModifier);
    if (modifier == nullptr) break;
    bool seen = false;
    for (const Key* m : modifiers) seen = seen || m == modifier;
    if (!seen) modifiers.push_back(modifier);
    rest.remove_prefix(plus + 1);
  }
  const Key* key = KeyNamed(rest);
  if (key == nullptr) return std::nullopt;

  std::vector<uint8_t> codes;
  for (const Key* m : modifiers) codes.push_back(m->scan);
  if (key->grey) codes.push_back(scan::kExtendedPrefix);
  codes.push_back(key->scan);
  if (key->grey) codes.push_back(scan::kExtendedPrefix);
  codes.push_back(static_cast<uint8_t>(key->scan | scan::kReleaseBit));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
    codes.push_back(static_cast<uint8_t>((*m)->scan | scan::kReleaseBit));
  }
  return codes;
}

std::string NameList() {
  std::string list;
  for (const Key& k : kKeys) {
    if (k.kind != KeyKind::kKey) continue;
    if (!list.empty()) list += ' ';
    list += k.name;
  }
  return list;
}

}  // namespace base::keys
