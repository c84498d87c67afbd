// Case-insensitive lookup of file names and the existence test.
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform::files {

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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
  std::string best;
  for (const fs::directory_entry& entry : it) {
    const std::string candidate = entry.path().filename().string();
    if (SameIgnoringCase(candidate, leaf) && (best.empty() || candidate < best)) best = candidate;
  }
  return best.empty() ? name : folder + best;
}

}  // namespace platform::files
