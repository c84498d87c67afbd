// The current host and the program's hooks.
#include "platform/host.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {
// Not owned: nothing here deletes it, so the host must outlive every use through CurrentHost.
Host* g_host = nullptr;
ProgramHooks g_hooks;
RepeatHandler g_repeat = nullptr;
}  // namespace

void SetHost(Host* host) { g_host = host; }

Host& CurrentHost() {
  if (g_host == nullptr) std::abort();  // a program that forgot its host cannot run
  return *g_host;
}


DateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  // Microsoft's function takes these two arguments in the opposite order to the POSIX one.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  // The division drops the last digit: 957 ms past the second gives 95.
  const auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // The standard lets to_time_t round up as well as truncate, so the remainder can be negative;
  // such a reading becomes 0.
  t.hundredths = hundredths < 0 ? 0 : hundredths > 99 ? 99 : static_cast<int>(hundredths);
  return t;
}

// Replaces the whole set: a hook left null here removes the one installed before.
void SetProgramHooks(const ProgramHooks& hooks) { g_hooks = hooks; }

const ProgramHooks& Hooks() { return g_hooks; }

void SetRepeatHandler(RepeatHandler handler) { g_repeat = handler; }

bool HasRepeatHandler() { return g_repeat != nullptr; }

bool RepeatDescription() {
  if (g_repeat == nullptr) return false;
  g_repeat();
  return true;
}

void RequestQuit() {
  if (g_hooks.quit != nullptr) g_hooks.quit();
  std::exit(1);
}

void EndImmediately() {
  if (g_hooks.immediate_end != nullptr) g_hooks.immediate_end();
  // Unlike std::exit in RequestQuit, this runs no atexit handlers or static destructors.
  std::_Exit(1);
}

}  // namespace platform
