/*
 * Turns the executable's folder into search folders by text alone, without asking the disk whether
 * they exist: "/usr/bin" also gives "/usr/bin/../share/kverti".
 */
#include "platform/data_folders.h"

namespace platform::files {

std::vector<std::string> DataFoldersBeside(const std::string& executable_folder) {
  if (executable_folder.empty()) return {};
  const bool ends_in_separator = executable_folder.back() == '/' || executable_folder.back() == '\\';
  const std::string base = ends_in_separator ? executable_folder : executable_folder + "/";
  return {executable_folder, base + "../share/kverti"};
}

}  // namespace platform::files
