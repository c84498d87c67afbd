// The end signals in the test's own process: the first one is kept and ends
// the headless run at its next wait, later ones change nothing, a signal
// ignored before stays ignored, and what stood before comes back; taken until
// the exit, they stay taken whatever guards come and go.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../fixtures.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/signals.h"

namespace {

struct QuitAsked {};
[[noreturn]] void ThrowQuit() { throw QuitAsked{}; }

// The handler a signal has now.
void (*Disposition(int signal_number))(int) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler;
}

TEST(EndSignals, TheFirstEndsTheRunAtItsNextWaitAndLaterOnesChangeNothing) {
  struct Case {
    const char* what;
    std::vector<int> sent;
    int kept;
  };
  const Case cases[] = {
      {"terminate", {SIGTERM}, SIGTERM},
      {"hang-up", {SIGHUP}, SIGHUP},
      {"interrupt, then terminate and hang-up while ending", {SIGINT, SIGTERM, SIGHUP}, SIGINT},
      {"terminate twice", {SIGTERM, SIGTERM}, SIGTERM},
  };
  platform::SetProgramHooks({.quit = ThrowQuit});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::signals::EndSignalGuard guard;
    EXPECT_EQ(platform::signals::EndSignal(), 0);
    kvtest::HostScope scope("A");
    for (int signal_number : c.sent) raise(signal_number);
    EXPECT_EQ(platform::signals::EndSignal(), c.kept);
    // The key of the script is not pressed: the run ends first.
    EXPECT_THROW(scope.host().WaitForInput(), QuitAsked);
    EXPECT_EQ(scope.host().TokensLeft(), 1u);
    EXPECT_THROW(scope.host().WaitFrame(), QuitAsked);
    EXPECT_THROW(scope.host().Delay(10), QuitAsked);
    EXPECT_THROW(scope.host().Poll(), QuitAsked);
  }
  platform::SetProgramHooks({});
}

TEST(EndSignals, IgnoredOnesStayIgnoredAndWhatStoodBeforeComesBack) {
  const auto hup_before = signal(SIGHUP, SIG_IGN);
  const auto pipe_before = Disposition(SIGPIPE);
  const auto term_before = Disposition(SIGTERM);
  {
    platform::signals::EndSignalGuard guard;
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    raise(SIGHUP);
    EXPECT_EQ(platform::signals::EndSignal(), 0);
    EXPECT_NE(Disposition(SIGTERM), term_before);
    for (int ignored : {SIGPIPE, SIGXFSZ}) EXPECT_EQ(Disposition(ignored), SIG_IGN) << ignored;
    raise(SIGPIPE);
    raise(SIGXFSZ);
    EXPECT_EQ(platform::signals::EndSignal(), 0);
  }
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
  EXPECT_EQ(Disposition(SIGTERM), term_before);
  EXPECT_EQ(Disposition(SIGPIPE), pipe_before);
  signal(SIGHUP, hup_before);
}

// In a child of its own, since nothing gives the signals back afterwards.
TEST(EndSignals, TakenUntilTheExitTheyOutliveEveryGuardAndKeepTheirMark) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto term_before = Disposition(SIGTERM);
    platform::signals::TakeUntilExit();
    // Each failed check is a bit of the exit code.
    int faults = 0;
    if (!platform::signals::TakenUntilExit() || Disposition(SIGTERM) == term_before) faults |= 1;
    raise(SIGTERM);
    {
      platform::signals::EndSignalGuard guard;
      if (platform::signals::EndSignal() != SIGTERM) faults |= 2;
    }
    if (Disposition(SIGTERM) == term_before || Disposition(SIGPIPE) != SIG_IGN) faults |= 4;
    // Later ones, after the guard has gone, change nothing either.
    raise(SIGINT);
    raise(SIGHUP);
    raise(SIGTERM);
    if (platform::signals::EndSignal() != SIGTERM) faults |= 8;
    _exit(faults);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
