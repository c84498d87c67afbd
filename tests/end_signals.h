// Ending a child program from outside twice: an end signal once it is at
// work, and a second one at a moment of the close that a thread of its own
// picks at random, over as long as the closes of the earlier runs took. A
// program that keeps its end signals until it exits ends every such run with
// its own exit, however late the second one comes.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "fixtures.h"

namespace kvtest {

// For a child between fork and exec: the end signals at their defaults, as a
// session starts a program, whatever the test was started with (a shell's
// background job has SIGINT ignored, which the program would keep).
inline void DefaultEndSignals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
}

// Waits until the process has ended, without reaping it: as long as it is
// not reaped its number cannot go to another process, so that a signal sent
// late still reaches it (and changes nothing). False when it did not end.
inline bool WaitForTheEndUnreaped(pid_t pid) {
  return WaitFor(
      [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      },
      std::chrono::seconds(120), std::chrono::milliseconds(1));
}

// `runs` runs: `start` starts the program and gives its process number,
// `at_work` tells when it is at work, and `finish` reaps it and checks its
// end; the runs stop at the first failure. The signals of a run are picked
// from SIGTERM, SIGINT and SIGHUP, the first twice as often SIGTERM.
inline void EndTwiceAtRandomMomentsOfTheClose(int runs, const std::function<pid_t()>& start,
                                              const std::function<bool()>& at_work,
                                              const std::function<void(pid_t)>& finish) {
  std::random_device seed;
  std::mt19937 random(seed());
  const int kinds[] = {SIGTERM, SIGTERM, SIGINT, SIGHUP};
  std::uniform_int_distribution<int> kind(0, 3);
  // The longest close seen so far; the second signal comes anywhere up to a
  // little past it, so that the end of the process is met too. A close that
  // a stall of the machine drew out does not stretch every later run.
  std::chrono::microseconds longest(20000);
  const std::chrono::microseconds kLongestSpread(400000);
  for (int run = 1; run <= runs && !::testing::Test::HasFailure(); ++run) {
    const int first = kinds[kind(random)];
    const int second = kinds[kind(random)];
    const std::chrono::microseconds delay(
        std::uniform_int_distribution<long long>(0, longest.count() * 5 / 4)(random));
    SCOPED_TRACE("run " + std::to_string(run) + ": " + strsignal(first) + ", then " + strsignal(second) + " " +
                 std::to_string(delay.count()) + " us later");
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    if (!WaitFor(at_work)) {
      ADD_FAILURE() << "the program never got to work";
      finish(pid);
      return;
    }
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, first), 0);
    std::thread later([&] {
      std::this_thread::sleep_for(delay);
      kill(pid, second);
    });
    const bool ended = WaitForTheEndUnreaped(pid);
    longest = std::min(kLongestSpread, std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                                             std::chrono::steady_clock::now() - sent)));
    later.join();
    EXPECT_TRUE(ended) << "the program did not end";
    finish(pid);
  }
}

}  // namespace kvtest
