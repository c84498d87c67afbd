// The operating system's services that the program calls: date and time.
// Files are platform/files.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform::dos {

struct Date {
  uint16_t year;
  uint8_t month, day, day_of_week;
};
struct Time {
  uint8_t hour, minute, second, hundredths;
};

// The console shows the program's messages, which are UTF-8, as such.
void PrepareConsole();

// The arguments the program was started with, after its own name, in UTF-8.
// Windows keeps the command line in UTF-16 and hands main() a copy made
// through the ANSI code page, which loses every letter that page lacks (a
// Cyrillic file name dropped onto the program); there the arguments are
// taken from the system's own line instead of argv.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

Date GetDate();
Time GetTime();


}  // namespace platform::dos
