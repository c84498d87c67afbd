// The operating system's services that the program calls: date and time.
// Files are platform/files.h.
#pragma once

#include <cstdint>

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

Date GetDate();
Time GetTime();

// Hears every reading of the clock that GetDate and GetTime make (the
// recording keeps them: the clock is the program's one input besides the keys).
using ClockObserver = void (*)(const DateTime& reading);
void SetClockObserver(ClockObserver observer);

}  // namespace platform::dos
