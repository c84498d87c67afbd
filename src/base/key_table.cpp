// Look-ups in the table of keys, and the strokes of a key script's word.
#include "base/key_table.h"

#include "base/scan_codes.h"

namespace base::keys {

const Key* KeyAtCode(std::string_view code) {
  // Rows of keys without a browser code hold an empty one, so an empty argument would match the
  // first of them instead of finding nothing.
  if (code.empty()) return nullptr;
  for (const Key& k : kKeys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

const Key* KeyNamed(std::string_view name, KeyKind kind) {
  // kNoKey is the table's size, one past the last row, so it must be ruled out before the table is
  // indexed.
  const size_t row = RowNamed(name, kind);
  return row == kNoKey ? nullptr : &kKeys[row];
}

std::optional<std::vector<uint8_t>> StrokeBytes(std::string_view word) {
  const KeyWord read = ReadKeyWord(word);
  if (read.key == kNoKey) return std::nullopt;
  const Key& key = kKeys[read.key];
  std::vector<uint8_t> codes;
  for (size_t i = 0; i < read.modifier_count; ++i) codes.push_back(kKeys[read.modifiers[i]].scan);
  if (key.grey) codes.push_back(scan::kExtendedPrefix);
  codes.push_back(key.scan);
  if (key.grey) codes.push_back(scan::kExtendedPrefix);
  codes.push_back(static_cast<uint8_t>(key.scan | scan::kReleaseBit));
  // Testing i before lowering it keeps the unsigned index from wrapping: two modifiers are
  // released as 1, then 0, and none skips the loop.
  for (size_t i = read.modifier_count; i-- > 0;) {
    codes.push_back(static_cast<uint8_t>(kKeys[read.modifiers[i]].scan | scan::kReleaseBit));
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
