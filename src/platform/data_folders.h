// Where the programs find their data (the resource file) when the current
// folder has none: beside their own executable, and in the data folder of an
// installation, share/kverti under the prefix whose bin/ or games/ holds the
// executable (/usr/games/kverti and /usr/bin/kvtool find /usr/share/kverti).
#pragma once

#include <string>
#include <vector>

namespace platform::files {

// The folders to look in after the current one, in order, for an executable
// in the given folder (platform/file_identity.h tells the running one's):
// the folder itself, then <folder>/../share/kverti. None for an empty folder.
std::vector<std::string> DataFoldersBeside(const std::string& executable_folder);

}  // namespace platform::files
