// MAIN in a real window (Xvfb), with keys typed by xdotool as a pupil types
// them, records its session beside the protocol; kvtool replay of that
// recording writes the same protocol byte for byte, and its shot at each key
// is the window's own screenshot (PrintScreen) taken while the program waited
// for that key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures.h"
#include "../x_server.h"
#include "base/cp866.h"

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

using kvtest::WaitFor;

// The keys the recording holds so far.
std::size_t RecordedKeys(const fs::path& recording) {
  const std::string text = kvtest::ReadText(recording);
  std::size_t keys = 0;
  for (std::size_t at = 0; (at = text.find("\n@", at)) != std::string::npos; ++at) ++keys;
  return keys;
}

std::vector<std::string> Screenshots(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kverti-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(MainRecording, AWindowsSessionReplaysToItsProtocolAndScreenshots) {
  const fs::path bin = fs::path(KV_BINARY_DIR) / "bin";
  ASSERT_TRUE(fs::exists(bin / "MAIN")) << "MAIN is not built";
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    KV_SKIP_WITHOUT_TOOL("Xvfb or xdotool is not installed");
  kvtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  kvtest::ScratchFolder folder;
  fs::copy_file(bin / "KVERTI.PCD", folder.path() / "KVERTI.PCD");
  fs::copy_file(bin / "lessons" / "demo.kve", folder.path() / "demo.kve");
  const fs::path protocol = folder.path() / "p.txt";
  const fs::path recording = folder.path() / "p.keys";

  const pid_t main = fork();
  if (main == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    execl((bin / "MAIN").c_str(), "MAIN", "demo.kve", "p.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(main, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{main};

  ASSERT_TRUE(WaitFor([&] { return kvtest::ReadText(recording).find("session:") != std::string::npos; }))
      << "MAIN did not start its recording";
  const std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = kvtest::RunCommand(xdotool + "search --class '^MAIN$' 2>/dev/null").output;
    window = window.substr(0, window.find('\n'));
    return !window.empty();
  })) << "no window";
  auto type = [&](const std::string& keys) {
    EXPECT_EQ(kvtest::RunCommand(xdotool + "windowfocus --sync " + window + " key --delay 60 " + keys).code, 0);
  };
  // The program waits for a key once its recording has taken none for a
  // while (a move's animation takes a fraction of a second); the screenshot
  // then shows the screen on which the next key is pressed.
  auto settle = [&] {
    std::size_t seen = RecordedKeys(recording);
    auto still_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] {
      const std::size_t now = RecordedKeys(recording);
      if (now != seen) {
        seen = now;
        still_since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - still_since > std::chrono::milliseconds(1500);
    }));
  };
  struct Shot {
    std::string name;
    std::size_t next_key;
  };
  std::vector<Shot> shots;
  auto screenshot = [&] {
    settle();
    const std::size_t before = Screenshots(folder.path()).size();
    const std::size_t keys = RecordedKeys(recording);
    type("Print");
    ASSERT_TRUE(WaitFor([&] { return Screenshots(folder.path()).size() > before; })) << "no screenshot";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // written whole
    shots.push_back({Screenshots(folder.path()).back(), keys + 1});
  };

  // The first key cuts the opening screen short (a key test finds it), or
  // closes it at its end.
  type("Escape");
  ASSERT_TRUE(WaitFor([&] { return RecordedKeys(recording) == 1; }));
  screenshot();
  type("Escape a a space");
  screenshot();
  type("Escape apostrophe s s");
  screenshot();
  type("space");
  screenshot();
  type("Escape F1");
  screenshot();
  type("Escape x x space");
  settle();
  kill(main, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return waitpid(main, &status, WNOHANG) == main; })) << "MAIN did not end";
  reaper.pid = -1;
  const std::string original = kvtest::ReadText(protocol);
  ASSERT_NE(original.find("Закончили работу"_cp.str()), std::string::npos);
  ASSERT_GE(RecordedKeys(recording), 8u) << kvtest::ReadText(recording);

  const kvtest::CommandRun replayed =
      kvtest::RunCommand("cd '" + folder.path().string() + "' && '" + (bin / "kvtool").string() +
                         "' replay p.keys --protocol r.txt --shots shots --every-key 2>&1");
  EXPECT_EQ(replayed.code, 0) << replayed.output << kvtest::ReadText(recording);
  EXPECT_EQ(kvtest::ReadText(folder.path() / "r.txt"), original) << kvtest::ReadText(recording);
  for (const Shot& s : shots) {
    std::string number = std::to_string(s.next_key);
    number.insert(0, 4 - number.size(), '0');
    EXPECT_EQ(kvtest::ReadText(folder.path() / "shots" / ("key-" + number + ".png")),
              kvtest::ReadText(folder.path() / s.name))
        << s.name << " against key " << s.next_key;
  }
}
