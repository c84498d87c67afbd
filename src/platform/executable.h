// Where the running program's executable lies, for the files it ships with.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable (no separator at the end), or empty
// when the system does not tell.
std::string ExecutableFolder();

}  // namespace platform
