// The operating system's date and time, read from the host's clock (the
// headless host's virtual clock makes protocols the same on every run).
#include "platform/dos.h"

#include <chrono>
#include <utility>

#include "platform/host.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform::dos {

void PrepareConsole() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
      const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
      if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
      text.pop_back();  // the terminating zero
      arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
  }
#endif
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}


namespace {
DateTime ReadClock() {
  const DateTime now = CurrentHost().ProgramClock();
  if (Hooks().clock_read != nullptr) Hooks().clock_read(now);
  return now;
}
}  // namespace

Date GetDate() {
  const DateTime now = ReadClock();
  const std::chrono::year_month_day ymd{std::chrono::year{now.year}, std::chrono::month{static_cast<unsigned>(now.month)},
                                        std::chrono::day{static_cast<unsigned>(now.day)}};
  // Day of the week as the system counts it: 0 Sunday .. 6 Saturday.
  const unsigned weekday = ymd.ok() ? std::chrono::weekday{std::chrono::sys_days{ymd}}.c_encoding() : 0;
  return {static_cast<uint16_t>(now.year), static_cast<uint8_t>(now.month), static_cast<uint8_t>(now.day),
          static_cast<uint8_t>(weekday)};
}

Time GetTime() {
  const DateTime now = ReadClock();
  return {static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute), static_cast<uint8_t>(now.second),
          static_cast<uint8_t>(now.hundredths)};
}

}  // namespace platform::dos
