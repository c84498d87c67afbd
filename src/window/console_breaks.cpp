// The Windows console's Ctrl+C, Ctrl+Break and close events, turned into the
// window host's quit flag. Elsewhere signals do this, and the file is empty.
#include "window/console_breaks.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/signals.h"
#endif

namespace platform::console_breaks {

#ifdef _WIN32

namespace {

bool g_taken = false;

// How long the system's thread waits, after a close of the console, for
// the program to end by itself: the system ends the process when the
// handler returns, so it keeps the program alive while the main thread
// writes the closing lines. The system's own limit is about five seconds.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!g_taken) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      signals::MarkEnd(event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signals::MarkEnd(SIGTERM);
      // The main thread's exit ends the process, and this thread with it.
      Sleep(kCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void Take() {
  g_taken = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void GiveBack() {
  if (signals::TakenUntilExit()) return;
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_taken = false;
}

#endif

}  // namespace platform::console_breaks
