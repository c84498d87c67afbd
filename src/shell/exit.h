// The single way out of the program.
//
// Every end, the normal one ("Ok.") included, goes through AbortWithMessage:
// it writes the protocol's closing lines, returns the display to text mode,
// prints the message and throws ProgramExit, which only main() catches.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace shell {

struct ProgramExit {
  int code;
};

// Where the program prints its messages (UTF-8): the run's console, which
// is std::cout unless the run was given another stream.
std::ostream& Console();
// The run's console for the run's duration (none: std::cout again).
void SetConsole(std::ostream* console);

// message: code page 866. Does not return.
[[noreturn]] void AbortWithMessage(std::string_view message);
// The run-time I/O error end: the protocol could not be written.
[[noreturn]] void ExitWithIoError(int code);
// The allocation-failure handler: ends the program with the low-memory message.
void LowMemoryExit();
// The normal end's closing lines and message, for an end that cannot unwind
// to main() (the display went away under the window): nothing is thrown, and
// the caller ends the process.
void EndWithoutUnwinding();

}  // namespace shell
