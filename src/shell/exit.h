// The single way out of the program.
//
// Every end, the normal one ("Ok.") included, goes through AbortWithMessage:
// it writes the protocol's closing lines, returns the display to text mode,
// prints the message and throws ProgramExit, which only main() catches.
#pragma once

#include <cstddef>
#include <string_view>

namespace shell {

struct ProgramExit {
  int code;
};

// message: code page 866. Does not return.
[[noreturn]] void AbortWithMessage(std::string_view message);
// The run-time I/O error end: the protocol could not be written.
[[noreturn]] void ExitWithIoError(int code);
// The allocation-failure handler: ends the program with the low-memory message.
void LowMemoryExit();

}  // namespace shell
