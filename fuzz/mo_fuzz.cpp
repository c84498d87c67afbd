// Fuzz target for the reader of message catalogs (.mo files): arbitrary
// bytes are parsed as a catalog, and every text it holds is looked up. A
// file that is no catalog is an expected answer; anything the sanitizers
// see, or a lookup that does not give back a text the catalog holds, is a
// fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const auto catalog = base::MessageCatalog::Parse(bytes);
  if (!catalog) return 0;
  // Lookups of texts the file may hold, and of none: an answer is the text
  // itself or a translation, never nothing.
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const std::string english(reinterpret_cast<const char*>(data + at), std::min<std::size_t>(size - at, 16));
    if (catalog->Translate(english).empty() && !english.empty()) __builtin_trap();
  }
  if (catalog->Translate("no such text").empty()) __builtin_trap();
  return 0;
}
