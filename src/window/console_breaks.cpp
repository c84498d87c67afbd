// The Windows console's Ctrl+C, Ctrl+Break and close events, turned into the
// window host's quit flag. Elsewhere signals do this, and the file is empty.
#include "window/console_breaks.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::console_breaks {

#ifdef _WIN32

namespace {

volatile std::sig_atomic_t* g_flag = nullptr;

// How long the system's thread waits, after a close of the console, for
// the program to end by itself: the system ends the process when the
// handler returns, so it keeps the program alive while the main thread
// writes the closing lines. The system's own limit is about five seconds.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  volatile std::sig_atomic_t* flag = g_flag;
  if (flag == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (*flag != 0) return FALSE;  // the second one: the system's own end
      *flag = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (*flag == 0) *flag = SIGTERM;
      // The main thread's exit ends the process, and this thread with it.
      Sleep(kCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void Take(volatile std::sig_atomic_t* flag) {
  g_flag = flag;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void GiveBack() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_flag = nullptr;
}

#endif

}  // namespace platform::console_breaks
