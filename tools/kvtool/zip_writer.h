// A zip archive made in memory: each file deflated with zlib (stored when
// that does not make it smaller), its name in UTF-8, the central directory
// at the end. The archives are small (a package of the browser build), so no
// entry needs the 64-bit extensions; a larger one is refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvtool::zip {

struct Entry {
  std::string name;  // a path inside the archive, "/" between folders
  std::vector<uint8_t> bytes;
};

// The modification time every entry carries, as the archive's DOS fields.
struct Stamp {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The archive of these entries in their order; empty with *error set when
// an entry or the whole is too large for an archive without the 64-bit
// extensions, or zlib fails.
std::vector<uint8_t> Archive(std::span<const Entry> entries, const Stamp& stamp, std::string* error);

}  // namespace kvtool::zip
