// The end signals taken for the hosts: the handler that marks the first one,
// the ignored write-failure signals, the hand-back of what was there, and the
// taking for the rest of the process.
#include "platform/signals.h"

#include <csignal>

#ifndef _WIN32
#include <signal.h>
#else
#include <windows.h>
#endif

namespace platform::signals {

namespace {
// The first end signal; set by the handler, read by the hosts' waits.
volatile std::sig_atomic_t g_end_signal = 0;
// The signals are taken until the process exits; guards change nothing.
bool g_until_exit = false;
}  // namespace

void MarkEnd(int signal_number) {
  if (g_end_signal == 0) g_end_signal = signal_number;
}

namespace {

extern "C" void OnEndSignal(int signal_number) {
  // Only the first counts: a second request while the work is already ending
  // must not cut the ending short.
  MarkEnd(signal_number);
#ifdef _WIN32
  // The C library there puts the default back before it calls a handler.
  std::signal(signal_number, OnEndSignal);
#endif
}

#ifndef _WIN32
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
#else
constexpr int kEndSignals[] = {SIGINT, SIGTERM};
#endif
constexpr int kEndCount = static_cast<int>(sizeof kEndSignals / sizeof kEndSignals[0]);

}  // namespace

#ifndef _WIN32

struct EndSignalGuard::Saved {
  struct sigaction end[kEndCount];
  bool end_taken[kEndCount];
  struct sigaction ignored[sizeof kIgnoredSignals / sizeof kIgnoredSignals[0]];
};

namespace {

void Take(EndSignalGuard::Saved& saved) {
  struct sigaction take {};
  take.sa_handler = OnEndSignal;
  // Interrupted system calls are restarted: a signal must not turn a
  // protocol write that would have succeeded into a failed one.
  take.sa_flags = SA_RESTART;
  sigemptyset(&take.sa_mask);
  for (int signal_number : kEndSignals) sigaddset(&take.sa_mask, signal_number);
  for (int i = 0; i < kEndCount; ++i) {
    saved.end_taken[i] = false;
    if (sigaction(kEndSignals[i], nullptr, &saved.end[i]) != 0) continue;
    // Whoever started the program with this signal ignored meant it to go
    // on without a terminal or past the end of a session.
    if (saved.end[i].sa_handler == SIG_IGN) continue;
    saved.end_taken[i] = sigaction(kEndSignals[i], &take, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  int i = 0;
  for (int signal_number : kIgnoredSignals) sigaction(signal_number, &ignore, &saved.ignored[i++]);
}

// Here the console's breaks are signals.
void TakeConsoleBreaks() {}

}  // namespace

EndSignalGuard::~EndSignalGuard() {
  if (saved_ == nullptr) return;
  for (int i = 0; i < kEndCount; ++i)
    if (saved_->end_taken[i]) sigaction(kEndSignals[i], &saved_->end[i], nullptr);
  int i = 0;
  for (int signal_number : kIgnoredSignals) sigaction(signal_number, &saved_->ignored[i++], nullptr);
  delete saved_;
}

#else

struct EndSignalGuard::Saved {
  void (*end[kEndCount])(int);
};

namespace {

void Take(EndSignalGuard::Saved& saved) {
  for (int i = 0; i < kEndCount; ++i) {
    saved.end[i] = std::signal(kEndSignals[i], OnEndSignal);
    if (saved.end[i] == SIG_IGN) std::signal(kEndSignals[i], SIG_IGN);
  }
}

// Ctrl+C and Ctrl+Break, taken before the C library sees them: it would put
// the default back for the moment before its handler takes the signal again,
// and a second press in that moment would end the process at once.
BOOL WINAPI OnConsoleBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  MarkEnd(event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
  return TRUE;
}

void TakeConsoleBreaks() {
  // A console that ignores Ctrl+C for the program (a process group started
  // so) calls no handler for it: it stays ignored.
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

}  // namespace

EndSignalGuard::~EndSignalGuard() {
  if (saved_ == nullptr) return;
  for (int i = 0; i < kEndCount; ++i)
    if (saved_->end[i] != SIG_ERR) std::signal(kEndSignals[i], saved_->end[i]);
  delete saved_;
}

#endif

EndSignalGuard::EndSignalGuard() : saved_(nullptr) {
  if (g_until_exit) return;
  saved_ = new Saved{};
  g_end_signal = 0;
  Take(*saved_);
}

void TakeUntilExit() {
  if (g_until_exit) return;
  // What stood before is never given back: it is kept only because Take
  // fills it in.
  static EndSignalGuard::Saved saved{};
  g_end_signal = 0;
  Take(saved);
  TakeConsoleBreaks();
  g_until_exit = true;
}

bool TakenUntilExit() { return g_until_exit; }

int EndSignal() { return g_end_signal; }

}  // namespace platform::signals
