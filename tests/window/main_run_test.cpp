// MAIN as a pupil starts it, run as a child process: under SDL's dummy video
// driver it starts, opens its protocol and ends through the single exit when
// it gets SIGTERM, SIGINT or SIGHUP, however many arrive and whenever they
// come; without any screen it refuses to start with the VGA message and
// leaves no protocol.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../end_signals.h"
#include "../fixtures.h"
#include "../x_server.h"
#include "base/cp866.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

using kvtest::WaitFor;

// A folder of its own for one run, holding the resource file and the demo
// lesson, as a school's folder would.
class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::temp_directory_path() / ("kv-main-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", path_ / "KVERTI.PCD");
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "lessons" / "demo.kve", path_ / "demo.kve");
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// MAIN started in `folder` with the test's environment less everything that
// names a screen, plus `extra`; its standard output goes to out.txt there,
// its error stream (SDL's complaints about missing displays) to err.txt.
class Child {
 public:
  // `ignored`: signals the child is started with ignored, as nohup does.
  Child(const fs::path& folder, const std::vector<std::string>& extra, const std::vector<std::string>& arguments,
        const std::vector<int>& ignored = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "XDG_RUNTIME_DIR")
        continue;
      environment.push_back(entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    const std::string program = (fs::path(KV_BINARY_DIR) / "bin" / "MAIN").string();
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    const std::string out = (folder / "out.txt").string();
    const std::string err_path = (folder / "err.txt").string();

    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv, envp;
      for (std::string& a : argv_text) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (std::string& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || err < 0 || dup2(fd, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(126);
      kvtest::DefaultEndSignals();
      for (int signal_number : ignored) signal(signal_number, SIG_IGN);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the end; false when it did not come.
  bool Wait() {
    finished_ = WaitFor([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; });
    return finished_;
  }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool finished_ = false;
};

// Starts MAIN on the demo lesson under the dummy video driver and waits until
// its protocol has begun.
void StartAndWaitForTheProtocol(Child& main, const fs::path& protocol) {
  ASSERT_GT(main.pid(), 0);
  // The protocol's first line is written after the graphics started.
  const std::string started = "Сеанс работы начался "_cp.str();
  ASSERT_TRUE(WaitFor([&] { return kvtest::ReadText(protocol).find(started) != std::string::npos; }))
      << "MAIN did not start its protocol";
}

// The run ended through the single exit: "Ok.", exit code 1, and the
// protocol's closing lines exactly once, at its end, with their time stamp.
void ExpectEndedOnce(Child& main, const fs::path& folder, const fs::path& protocol) {
  ASSERT_TRUE(main.Wait()) << "MAIN did not end";
  EXPECT_EQ(main.ExitCode(), 1);
  EXPECT_EQ(kvtest::ReadText(folder / "out.txt"), "Ok.\n");
  const std::string text = kvtest::ReadText(protocol);
  const std::string closing = " - Закончили работу\r\n"_cp.str() + std::string(33, '-') + "\r\n";
  ASSERT_GE(text.size(), closing.size() + 8);
  EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
  EXPECT_EQ(text.find("Закончили работу"_cp.str()), text.size() - closing.size() + 3);
  // The closing line carries its time stamp HH:MM:SS.
  const std::string stamp = text.substr(text.size() - closing.size() - 8, 8);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[0])) && stamp[2] == ':' && stamp[5] == ':') << stamp;
}

// The signals of a process as /proc shows them: the ignored and the caught.
bool SignalIn(pid_t pid, const std::string& field, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return (mask >> (signal_number - 1)) & 1u;
  }
  return false;
}

}  // namespace

TEST(MainRun, StartsAndEndsThroughTheSingleExitOnSignals) {
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "MAIN")) << "MAIN is not built";
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD")) << "KVERTI.PCD is not built";
  struct Case {
    const char* what;
    std::vector<int> signals;  // sent one right after the other
  };
  const Case cases[] = {
      {"terminate", {SIGTERM}},
      {"interrupt", {SIGINT}},
      {"the terminal goes away", {SIGHUP}},
      // The later ones arrive while the first is still ending the work.
      {"terminate twice", {SIGTERM, SIGTERM}},
      {"one of each, and terminate again", {SIGINT, SIGTERM, SIGHUP, SIGTERM}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("signal-" + std::to_string(++number));
    const fs::path protocol = folder.path() / "protocol.txt";
    Child main(folder.path(), {"SDL_VIDEODRIVER=dummy"}, {"demo.kve", "protocol.txt"});
    StartAndWaitForTheProtocol(main, protocol);
    for (int signal_number : c.signals) kill(main.pid(), signal_number);
    ExpectEndedOnce(main, folder.path(), protocol);
  }
}

// A second end signal that comes while the work is closed, the window torn
// down or the process ends changes nothing: never does it end the process
// by the signal instead of the single exit.
TEST(MainRun, ASecondSignalAtAnyMomentOfTheCloseLeavesTheSingleExitItsEnd) {
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "MAIN")) << "MAIN is not built";
  Folder folder("late-signal");
  const fs::path protocol = folder.path() / "protocol.txt";
  std::optional<Child> main;
  kvtest::EndTwiceAtRandomMomentsOfTheClose(
      200,
      [&] {
        fs::remove(protocol);
        fs::remove(folder.path() / "protocol.keys");
        main.emplace(folder.path(), std::vector<std::string>{"SDL_VIDEODRIVER=dummy"},
                     std::vector<std::string>{"demo.kve", "protocol.txt"});
        return main->pid();
      },
      [&] { return kvtest::ReadText(protocol).find("Сеанс работы начался "_cp.str()) != std::string::npos; },
      [&](pid_t) {
        ExpectEndedOnce(*main, folder.path(), protocol);
        main.reset();
      });
}

TEST(MainRun, SignalsIgnoredAtTheStartStayIgnoredAndWriteFailuresDoNotKill) {
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "MAIN")) << "MAIN is not built";
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc to read a process's signals from";
  struct Case {
    const char* what;
    std::vector<int> ignored_at_start;
  };
  const Case cases[] = {{"started plainly", {}}, {"started as nohup starts it", {SIGHUP}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("ignored");
    const fs::path protocol = folder.path() / "protocol.txt";
    Child main(folder.path(), {"SDL_VIDEODRIVER=dummy"}, {"demo.kve", "protocol.txt"}, c.ignored_at_start);
    StartAndWaitForTheProtocol(main, protocol);
    const bool hup_ignored = !c.ignored_at_start.empty();
    EXPECT_EQ(SignalIn(main.pid(), "SigIgn", SIGHUP), hup_ignored);
    EXPECT_EQ(SignalIn(main.pid(), "SigCgt", SIGHUP), !hup_ignored);
    for (int taken : {SIGINT, SIGTERM}) EXPECT_TRUE(SignalIn(main.pid(), "SigCgt", taken)) << strsignal(taken);
    // A broken pipe or a file past its size limit makes the write fail,
    // which the program answers with its I/O error end.
    for (int ignored : {SIGPIPE, SIGXFSZ}) EXPECT_TRUE(SignalIn(main.pid(), "SigIgn", ignored)) << strsignal(ignored);
    kill(main.pid(), SIGTERM);
    ExpectEndedOnce(main, folder.path(), protocol);
  }
}

TEST(MainRun, WithoutAScreenItRefusesToStartAndWritesNoProtocol) {
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "MAIN")) << "MAIN is not built";
  struct Case {
    const char* what;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"no display and no driver asked for", {}},
      {"a driver asked for that does not exist", {"SDL_VIDEODRIVER=nosuchdriver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("novga");
    Child main(folder.path(), c.environment, {"demo.kve", "protocol.txt"});
    ASSERT_GT(main.pid(), 0);
    ASSERT_TRUE(main.Wait()) << "MAIN did not end";
    EXPECT_EQ(main.ExitCode(), 1);
    EXPECT_EQ(kvtest::ReadText(folder.path() / "out.txt"), "Для работы с программой требуется адаптер VGA\n");
    EXPECT_FALSE(fs::exists(folder.path() / "protocol.txt"));
  }
}

// A display that goes away under the window (the X server dies) ends the work
// as closing the window does, with the closing lines, instead of letting the
// window system end the program on the spot.
TEST(MainRun, ADisplayThatGoesAwayEndsTheWorkWithTheClosingLines) {
  ASSERT_TRUE(fs::exists(fs::path(KV_BINARY_DIR) / "bin" / "MAIN")) << "MAIN is not built";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) KV_SKIP_WITHOUT_TOOL("Xvfb is not installed");
  kvtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Folder folder("lost-display");
  const fs::path protocol = folder.path() / "protocol.txt";
  Child main(folder.path(), {"DISPLAY=" + x.display()}, {"demo.kve", "protocol.txt"});
  StartAndWaitForTheProtocol(main, protocol);
  x.Stop();
  ExpectEndedOnce(main, folder.path(), protocol);
}
