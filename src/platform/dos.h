// The operating system's services that the program calls: date and time.
// Files are platform/files.h.
#pragma once

#include <cstdint>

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

Date GetDate();
Time GetTime();

}  // namespace platform::dos
