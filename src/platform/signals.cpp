// The end signals taken for the hosts: the handler that marks the first one,
// the ignored write-failure signals, and the hand-back of what was there.
#include "platform/signals.h"

#include <csignal>

#ifndef _WIN32
#include <signal.h>
#endif

namespace platform::signals {

namespace {
// The first end signal; set by the handler, read by the hosts' waits.
volatile std::sig_atomic_t g_end_signal = 0;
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

EndSignalGuard::EndSignalGuard() : saved_(new Saved{}) {
  g_end_signal = 0;
  struct sigaction take {};
  take.sa_handler = OnEndSignal;
  // Interrupted system calls are restarted: a signal must not turn a
  // protocol write that would have succeeded into a failed one.
  take.sa_flags = SA_RESTART;
  sigemptyset(&take.sa_mask);
  for (int signal_number : kEndSignals) sigaddset(&take.sa_mask, signal_number);
  for (int i = 0; i < kEndCount; ++i) {
    saved_->end_taken[i] = false;
    if (sigaction(kEndSignals[i], nullptr, &saved_->end[i]) != 0) continue;
    // Whoever started the program with this signal ignored meant it to go
    // on without a terminal or past the end of a session.
    if (saved_->end[i].sa_handler == SIG_IGN) continue;
    saved_->end_taken[i] = sigaction(kEndSignals[i], &take, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  int i = 0;
  for (int signal_number : kIgnoredSignals) sigaction(signal_number, &ignore, &saved_->ignored[i++]);
}

EndSignalGuard::~EndSignalGuard() {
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

EndSignalGuard::EndSignalGuard() : saved_(new Saved{}) {
  g_end_signal = 0;
  for (int i = 0; i < kEndCount; ++i) {
    saved_->end[i] = std::signal(kEndSignals[i], OnEndSignal);
    if (saved_->end[i] == SIG_IGN) std::signal(kEndSignals[i], SIG_IGN);
  }
}

EndSignalGuard::~EndSignalGuard() {
  for (int i = 0; i < kEndCount; ++i)
    if (saved_->end[i] != SIG_ERR) std::signal(kEndSignals[i], saved_->end[i]);
  delete saved_;
}

#endif

int EndSignal() { return g_end_signal; }

}  // namespace platform::signals
