// Case-insensitive lookup of file names and the existence test.
#include "platform/files.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/cp866.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// The name with every Latin and Russian capital letter made small. The old
// system, set up for Russian, folded both alphabets in file names, so a
// lesson saved as УРОК.KVE opens as урок. Names are UTF-8 here; any other
// character, and any byte that is no character, is kept byte for byte, so
// that only a difference of case is ever ignored.
std::string FoldCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    char32_t c = base::DecodeUtf8(name, i);
    if (c >= U'A' && c <= U'Z') {
      out += static_cast<char>(c - U'A' + U'a');
      continue;
    }
    if (c >= 0x0410 && c <= 0x042F) {
      c += 0x20;  // А..Я to а..я
    } else if (c >= 0x0400 && c <= 0x040F) {
      c += 0x50;  // Ё and the other capitals before А to their small letters
    } else {
      out.append(name.substr(start, i - start));
      continue;
    }
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code ec;
  return fs::exists(fs::path(name), ec) && !ec;
}

std::string ResolveName(const std::string& name) {
  if (name.empty() || FileExists(name)) return name;
  const std::size_t cut = name.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
  if (leaf.empty()) return name;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  if (ec) return name;
  // Entries are compared in sorted order, so that the choice does not depend
  // on the order in which the folder happens to list them.
  const std::string wanted = FoldCase(leaf);
  std::string best;
  for (const fs::directory_entry& entry : it) {
    const std::string candidate = entry.path().filename().string();
    if (FoldCase(candidate) == wanted && (best.empty() || candidate < best)) best = candidate;
  }
  return best.empty() ? name : folder + best;
}

}  // namespace platform::files
