// The Windows programs of build/windows/kverti/ run under Wine: kvtool.exe
// play writes the same protocol bytes and the same screenshots as the native
// kvtool play for the same lesson and key script, and MAIN.exe opens its
// window on an X server of the test's own (Xvfb), takes keys typed with
// xdotool, and ends with the protocol's closing lines when its window is
// closed or it gets Ctrl+C. `make test-windows` builds the folder and names
// it in KV_WINDOWS_DIR; without it, or without Wine, the tests skip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures.h"
#include "../x_server.h"
#include "base/cp866.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace base::literals;

// Generous: conditions are waited for, not timed; the limit only keeps a
// broken program from hanging the run. Wine's first start in a new prefix
// takes a while.
constexpr auto kPatience = std::chrono::seconds(180);

bool WaitFor(const std::function<bool()>& condition) {
  return kvtest::WaitFor(condition, kPatience, std::chrono::milliseconds(50));
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The program on the PATH, or empty.
std::string Which(const std::string& program) {
  std::FILE* pipe = ::popen(("command -v " + program + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[512] = {};
  const bool got = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  ::pclose(pipe);
  std::string path = got ? buffer : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// The folder that a school copies, as make test-windows names it.
fs::path WindowsFolder() {
  const char* dir = std::getenv("KV_WINDOWS_DIR");
  return dir == nullptr ? fs::path() : fs::path(dir);
}

// Wine's own Windows: the one make test-windows prepared, or one in this
// build; never the home folder's.
std::string WineEnvironment() {
  const char* prefix = std::getenv("WINEPREFIX");
  const std::string folder = prefix != nullptr ? prefix : std::string(KV_BINARY_DIR) + "/wine-prefix";
  return "WINEPREFIX=" + Quoted(folder) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='";
}

// Skips the test, saying why, when the Windows folder or Wine is missing.
#define KV_NEED_WINE()                                                                                         \
  do {                                                                                                         \
    if (WindowsFolder().empty())                                                                               \
      GTEST_SKIP() << "KV_WINDOWS_DIR is not set: make test-windows builds the Windows programs and runs this"; \
    if (!fs::exists(WindowsFolder() / "kvtool.exe") || !fs::exists(WindowsFolder() / "MAIN.exe"))              \
      KV_SKIP_WITHOUT_TOOL("no MAIN.exe and kvtool.exe in " << WindowsFolder() << " (make windows makes them)"); \
    if (Which("wine").empty()) KV_SKIP_WITHOUT_TOOL("Wine is not installed (make test-windows installs it)");   \
  } while (false)

// The standard output, as the program wrote it, and the exit code.
using Outcome = kvtest::CommandRun;

// Runs a command line, its standard output taken through a file: the
// helper processes of Wine that a run starts outlive it by seconds, and
// would hold a pipe open as long.
Outcome RunCaptured(const std::string& command) {
  static int runs = 0;
  const fs::path out = fs::temp_directory_path() / ("kv-wine-output-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
  const int status = std::system(("{ " + command + "\n} >" + Quoted(out.string())).c_str());
  Outcome run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = kvtest::ReadText(out);
  std::error_code ignored;
  fs::remove(out, ignored);
  return run;
}

// Runs a command line in `folder`, its standard output taken, its error
// stream (Wine's own remarks among it) in err.log beside the test's folders.
Outcome RunIn(const fs::path& folder, const std::string& command) {
  const std::string line = "cd " + Quoted(folder.string()) + " && " + command + " 2>>" +
                           Quoted((folder.parent_path() / "err.log").string());
  return RunCaptured(line);
}

// The text with Windows line ends.
std::string WindowsLines(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = kvtest::ReadText(entry.path());
  return files;
}

struct PlayCase {
  std::string what;
  std::string lesson;       // a file of lessons/, copied in under `copied_as`; empty: none
  std::string copied_as;
  std::string arguments;    // kvtool play's arguments after the key script
  std::string keys;
  std::string output;       // what both print
};

// The demo lesson solved task by task, with a screenshot at each task's end
// and at the congratulation.
const char kDemoKeys[] =
    "Space shot:opening.png Esc shot:task1.png  A A A ' Space Esc  Z Z Z Z ' Space Esc  Z / / / / / Space "
    "shot:route.png Esc\n"
    "Esc  A A A ' ' Space Esc  Z Z Z Z Z Z Z / Space  A A A Space Esc  A A A A A / / / / / Space  Z Z ' Space "
    "shot:bases.png Esc\n"
    "Esc  A ' Esc  / / Esc  ' ' Esc ' shot:steps.png Esc\n"
    "shot:congratulation.png Esc Enter Alt+Q shot:final.png  Down Down Enter\n";

std::vector<PlayCase> PlayCases() {
  std::vector<PlayCase> cases = {
      {"the demo lesson played through", "demo.kve", "demo.kve", "demo protocol.txt", kDemoKeys, "Ok.\n"},
      {"help, conditions and the teacher's menu, then the script runs out", "demo.kve", "demo.kve",
       "demo.kve protocol.txt",
       "Space Esc F1 shot:help.png Esc F2 shot:conditions.png Esc Alt+Q shot:menu.png Esc A A Space shot:moved.png",
       "Ok.\n"},
      {"Cyrillic names: the lesson asked for in small letters without its extension, the protocol and a shot",
       "demo.kve", "Урок.KVE", "урок Протокол.txt", "Space Esc shot:Снимок.png A Space", "Ok.\n"},
      {"a lesson that is not there", "", "", "нет protocol.txt", "Space", "Файл урока не найден\n"},
  };
  // Names that Windows keeps for devices: no protocol can be made of them
  // (a line written there would be lost), on either system.
  for (const char* device : {"aux.txt", "nul.txt", "con.txt"})
    cases.push_back({std::string("the device name ") + device + " as the protocol", "demo.kve", "demo.kve",
                     std::string("demo.kve ") + device, "Space shot:never.png", "Невозможно создать файл протокола\n"});
  // Every other sample lesson that comes with the program: its first task
  // opened, a launch and the help page.
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(WindowsFolder() / "lessons")) {
    const std::string name = entry.path().filename().string();
    if (name != "demo.kve" && entry.path().extension() == ".kve") others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  for (const std::string& name : others)
    cases.push_back({"the sample lesson " + name, name, name, name + " protocol.txt",
                     "Space shot:1.png Esc shot:2.png A A ' Space shot:3.png Esc F1 shot:4.png", "Ok.\n"});
  return cases;
}

TEST(Wine, KvtoolPlayWritesTheNativeProtocolAndShots) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  const std::string native = std::string(KV_BINARY_DIR) + "/bin/kvtool";
  for (const PlayCase& c : PlayCases()) {
    SCOPED_TRACE(c.what);
    kvtest::ScratchFolder scratch;
    std::map<std::string, std::map<std::string, std::string>> files;
    std::map<std::string, Outcome> runs;
    for (const std::string side : {"native", "wine"}) {
      const fs::path folder = scratch.path() / side;
      fs::create_directories(folder);
      fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
      if (!c.lesson.empty()) fs::copy_file(windows / "lessons" / c.lesson, folder / c.copied_as);
      kvtest::WriteBytes(folder / "keys.txt", std::vector<uint8_t>(c.keys.begin(), c.keys.end()));
      const std::string program =
          side == "native" ? Quoted(native) : WineEnvironment() + " wine " + Quoted((windows / "kvtool.exe").string());
      runs[side] = RunIn(folder, program + " play --start '2026-01-02 10:00:00' --keys keys.txt " + c.arguments);
      files[side] = FilesOf(folder);
    }
    EXPECT_EQ(runs["native"].output, c.output);
    EXPECT_EQ(runs["native"].code, 1);
    // The console's lines end as text lines do on Windows.
    EXPECT_EQ(runs["wine"].output, WindowsLines(runs["native"].output)) << kvtest::ReadText(scratch.path() / "err.log");
    EXPECT_EQ(runs["wine"].code, runs["native"].code);
    // The same files, byte for byte: the protocol, every shot, and nothing
    // else written.
    std::vector<std::string> native_names, wine_names;
    for (const auto& [name, bytes] : files["native"]) native_names.push_back(name);
    for (const auto& [name, bytes] : files["wine"]) wine_names.push_back(name);
    EXPECT_EQ(wine_names, native_names);
    for (const auto& [name, bytes] : files["native"]) {
      const auto found = files["wine"].find(name);
      if (found != files["wine"].end()) {
        EXPECT_TRUE(found->second == bytes) << name << " differs";
      }
    }
    if (c.output == "Ok.\n") {
      // Sanity of the native side, so that two equal failures cannot pass.
      const auto protocol = std::find_if(files["native"].begin(), files["native"].end(), [](const auto& file) {
        return file.first.find(".txt") != std::string::npos && file.first != "keys.txt";
      });
      ASSERT_NE(protocol, files["native"].end());
      EXPECT_NE(protocol->second.find("Закончили работу"_cp.str()), std::string::npos);
      EXPECT_GE(std::count_if(files["native"].begin(), files["native"].end(),
                              [](const auto& file) { return file.first.ends_with(".png"); }),
                1);
    }
  }
}

// A child process with its own environment (the test's less what names a
// screen or a video driver, such as the dummy driver that the test runner
// sets for the native tests, plus `extra`), its standard output in out.txt
// of its folder.
class Child {
 public:
  Child(const fs::path& folder, const std::vector<std::string>& extra, const std::vector<std::string>& argv_text) {
    std::vector<std::string> environment;
    auto given = [&](const std::string& name) {
      return std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.starts_with(name + "="); });
    };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "WINEPREFIX" ||
          name == "LC_ALL" || given(name))
        continue;
      environment.push_back(entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    const std::string out = (folder / "out.txt").string();
    const std::string err = (folder / "err.txt").string();
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<std::string> args = argv_text;
      std::vector<char*> argv, envp;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (std::string& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || chdir(folder.c_str()) != 0)
        _exit(126);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool Running() {
    if (finished_) return false;
    finished_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return !finished_;
  }
  bool Wait() { return WaitFor([&] { return !Running(); }); }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool finished_ = false;
};

// The protocol's event lines without their times, UTF-8.
std::vector<std::string> EventLines(const std::string& protocol) {
  std::vector<std::string> lines;
  const std::string text = base::ToUtf8(protocol);
  std::size_t at = text.find("\r\n");  // the session's first line is left out
  while (at != std::string::npos && at + 2 < text.size()) {
    at += 2;
    const std::size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end - at);
    if (line.size() > 11 && line[2] == ':' && line[5] == ':' && line.compare(8, 3, " - ") == 0) line = line.substr(11);
    lines.push_back(line);
    at = end;
  }
  return lines;
}

enum class End { kWindowClosed, kCtrlC };

// The screen of the demo lesson after `keys`, as the native kvtool play
// shoots it in `folder`; empty when it cannot.
std::string NativeScreen(const fs::path& windows, const fs::path& folder, const std::string& keys) {
  fs::create_directories(folder);
  fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
  fs::copy_file(windows / "lessons" / "demo.kve", folder / "demo.kve");
  const Outcome run = RunIn(folder, Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool") + " play --keys-text " +
                                        Quoted(keys + " shot:screen.png") + " demo.kve");
  EXPECT_EQ(run.code, 1) << run.output;
  return kvtest::ReadText(folder / "screen.png");
}

TEST(Wine, MainTakesTypedKeysAndEndsWithTheClosingLines) {
  KV_NEED_WINE();
  if (Which("Xvfb").empty() || Which("xdotool").empty())
    KV_SKIP_WITHOUT_TOOL("Xvfb or xdotool is not installed (make test-windows installs them)");
  const fs::path windows = WindowsFolder();
  struct Case {
    const char* what;
    End end;
  };
  const Case cases[] = {{"the window closed (Alt+F4)", End::kWindowClosed}, {"Ctrl+C (SIGINT, as Wine passes it on)", End::kCtrlC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::ScratchFolder scratch;
    // Wine's server keeps the X display of the first program that started
    // it, for every program that comes while it runs (a few seconds after
    // the last one ends): MAIN.exe must start a server of its own on this
    // display, not find one still bound to an earlier test's display or to
    // none.
    ASSERT_EQ(std::system("wineserver -w"), 0);
    kvtest::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    fs::copy_file(windows / "KVERTI.PCD", scratch.path() / "KVERTI.PCD");
    fs::copy_file(windows / "lessons" / "demo.kve", scratch.path() / "demo.kve");
    const char* prefix = std::getenv("WINEPREFIX");
    const std::vector<std::string> environment = {
        "DISPLAY=" + x.display(),
        "WINEPREFIX=" + (prefix != nullptr ? std::string(prefix) : std::string(KV_BINARY_DIR) + "/wine-prefix"),
        "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
    Child main(scratch.path(), environment, {"wine", (windows / "MAIN.exe").string(), "demo.kve", "protocol.txt"});
    ASSERT_GT(main.pid(), 0);
    const fs::path protocol = scratch.path() / "protocol.txt";
    auto has = [&](const std::string& event) {
      const std::vector<std::string> lines = EventLines(kvtest::ReadText(protocol));
      return std::find(lines.begin(), lines.end(), event) != lines.end();
    };
    ASSERT_TRUE(WaitFor([&] { return kvtest::ReadText(protocol).find("Сеанс работы начался"_cp.str()) == 0 || !main.Running(); }))
        << "MAIN.exe did not start its protocol";
    ASSERT_TRUE(main.Running()) << kvtest::ReadText(scratch.path() / "out.txt") << kvtest::ReadText(scratch.path() / "err.txt");

    // The window, found by its title, gets the keyboard; xdotool types as
    // a keyboard does (XTEST), so the keys arrive as from a pupil.
    const std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
      window = RunIn(scratch.path(), xdotool + "search --name '^Квертис$'").output;
      window = window.substr(0, window.find('\n'));
      return !window.empty();
    })) << "no window";
    auto type = [&](const std::string& keys) {
      EXPECT_EQ(RunIn(scratch.path(), xdotool + "windowfocus --sync " + window + " key --delay 80 " + keys).code, 0);
    };
    // A message box clears the keys typed ahead when it opens, so a key
    // for a box waits until the box shows: the window's own screenshots
    // (PrintScreen, a key the host keeps) are taken until one is the native
    // program's screen after the same keys.
    int shots = 0;
    int screens = 0;
    auto wait_for_screen = [&](const std::string& native_keys) {
      const std::string expected = NativeScreen(windows, scratch.path() / ("native-" + std::to_string(++screens)), native_keys);
      if (expected.empty()) return false;
      return WaitFor([&] {
        type("Print");
        char name[32];
        std::snprintf(name, sizeof name, "kverti-%04d.png", ++shots);
        const fs::path shot = scratch.path() / name;
        if (!WaitFor([&] { return fs::exists(shot); })) return true;
        std::string bytes;
        // The file is written while we look; it is complete when it reads
        // the same twice.
        for (std::string again = kvtest::ReadText(shot); bytes != again; again = kvtest::ReadText(shot)) {
          bytes = again;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return bytes == expected;
      });
    };
    // The opening screen takes a key, and the conditions show.
    type("space");
    ASSERT_TRUE(wait_for_screen("Space")) << "the conditions never showed";
    ASSERT_TRUE(has("Начало задачи 1"));
    // Esc closes the conditions; a launch with the left gauge at 3 and the
    // right at 1 sails the first leg, and its message shows; the leg's line
    // follows the key that closes the message.
    type("Escape a a a apostrophe space");
    ASSERT_TRUE(wait_for_screen("Space Esc A A A ' Space")) << base::ToUtf8(kvtest::ReadText(protocol));
    ASSERT_TRUE(has("Уплыл в точку 3,1"));
    type("Escape");
    ASSERT_TRUE(WaitFor([&] { return has("Закончил участок маршрута номер 1"); })) << base::ToUtf8(kvtest::ReadText(protocol));
    if (c.end == End::kWindowClosed) {
      type("alt+F4");
    } else {
      ASSERT_EQ(kill(main.pid(), SIGINT), 0);
    }
    ASSERT_TRUE(main.Wait()) << "MAIN.exe did not end";
    EXPECT_EQ(main.ExitCode(), 1);
    EXPECT_EQ(kvtest::ReadText(scratch.path() / "out.txt"), "Ok.\r\n");
    EXPECT_EQ(EventLines(kvtest::ReadText(protocol)),
              (std::vector<std::string>{"Начало задачи 1", "Уплыл в точку 3,1", "Закончил участок маршрута номер 1",
                                        "Закончили работу", std::string(33, '-')}));
  }
}

// No output replaces a file the command reads, whatever name reaches it
// (another case, a hard link: on Windows the file's identity decides), a
// read-only file or a device, and a name too long for the system is refused:
// the Windows programs refuse as the native ones do, and every file stays as
// it was.
TEST(Wine, NoToolWritesOverItsInputAReadOnlyFileOrADevice) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  const std::string too_long = "lesson decompile demo.kve " + std::string(300, 'n') + ".toml";
  const std::string cases[] = {
      too_long,
      "lesson decompile demo.kve DEMO.KVE",
      "lesson decompile demo.kve ./hard.kve",
      "preview demo.kve --task 1 Demo.kve",
      "report demo.kve p.txt -o P.TXT",
      "play --keys-text 'Space shot:kverti.pcd' demo.kve",
      "play --keys-text Space demo.kve hard.kve",
      "lesson decompile demo.kve ro.out",
      "play --keys-text Space demo.kve ro.out",
      "fonts Con.png",
      "preview demo.kve --task 1 'LPT1 .png'",
  };
  kvtest::ScratchFolder scratch;
  for (const std::string side : {"native", "wine"}) {
    const fs::path folder = scratch.path() / side;
    fs::create_directories(folder);
    fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
    fs::copy_file(windows / "lessons" / "demo.kve", folder / "demo.kve");
    fs::create_hard_link(folder / "demo.kve", folder / "hard.kve");
    kvtest::WriteBytes(folder / "ro.out", {'k', 'e', 'p', 't'});
    fs::permissions(folder / "ro.out", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string native = Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool");
  const std::string wine = WineEnvironment() + " wine " + Quoted((windows / "kvtool.exe").string());
  for (const std::string side : {"native", "wine"})
    ASSERT_EQ(RunIn(scratch.path() / side, (side == "native" ? native : wine) + " play --keys-text Space demo.kve p.txt").code, 1);
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments.substr(0, 80));
    for (const std::string side : {"native", "wine"}) {
      const fs::path folder = scratch.path() / side;
      const std::map<std::string, std::string> before = FilesOf(folder);
      const Outcome run = RunIn(folder, (side == "native" ? native : wine) + " " + arguments);
      EXPECT_NE(run.code, 0) << side << ": " << run.output;
      EXPECT_TRUE(FilesOf(folder) == before) << side;
    }
  }
}

// A path of more than 300 characters (the programs' manifest declares long
// paths): the protocol, a shot and a compiled lesson go where it names, as
// the native programs write them.
TEST(Wine, PathsLongerThan300CharactersWork) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  std::string deep;
  for (char c = 'a'; c <= 'f'; ++c) deep += std::string(50, c) + "/";
  ASSERT_GT(deep.size() + std::string("protocol.txt").size(), 300u);
  kvtest::ScratchFolder scratch;
  std::map<std::string, std::map<std::string, std::string>> files;
  for (const std::string side : {"native", "wine"}) {
    const fs::path folder = scratch.path() / side;
    fs::create_directories(folder / deep);
    fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
    fs::copy_file(windows / "lessons" / "demo.kve", folder / "demo.kve");
    const std::string program =
        side == "native" ? Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool")
                         : WineEnvironment() + " wine " + Quoted((windows / "kvtool.exe").string());
    const Outcome played = RunIn(folder, program + " play --start '2026-01-02 10:00:00' --keys-text " +
                                             Quoted("Space Esc A A A ' Space shot:" + deep + "shot.png") +
                                             " demo.kve " + deep + "protocol.txt");
    EXPECT_EQ(played.code, 1) << side;
    const Outcome decompiled = RunIn(folder, program + " lesson decompile demo.kve " + deep + "demo.toml");
    EXPECT_EQ(decompiled.code, 0) << side << kvtest::ReadText(scratch.path() / "err.log");
    files[side] = FilesOf(folder / deep);
  }
  // The protocol, its recording, the shot and the lesson text.
  EXPECT_EQ(files["native"].size(), 4u);
  EXPECT_TRUE(files["wine"] == files["native"]);
}

// One session per protocol: while kvtool.exe play writes a protocol, a
// second program given it refuses before it writes a line.
TEST(Wine, ASecondProgramOnAProtocolInUseRefuses) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  fs::copy_file(windows / "KVERTI.PCD", scratch.path() / "KVERTI.PCD");
  fs::copy_file(windows / "lessons" / "demo.kve", scratch.path() / "demo.kve");
  // The help page and back, far longer than the test lets the run go on.
  std::string keys = "Space Esc";
  for (int i = 0; i < 200000; ++i) keys += " F1 Esc";
  kvtest::WriteBytes(scratch.path() / "long.txt", std::vector<uint8_t>(keys.begin(), keys.end()));
  const char* prefix = std::getenv("WINEPREFIX");
  const std::vector<std::string> environment = {
      "WINEPREFIX=" + (prefix != nullptr ? std::string(prefix) : std::string(KV_BINARY_DIR) + "/wine-prefix"),
      "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
  Child first(scratch.path(), environment,
              {"wine", (windows / "kvtool.exe").string(), "play", "--keys", "long.txt", "demo.kve", "shared.txt"});
  ASSERT_GT(first.pid(), 0);
  const fs::path protocol = scratch.path() / "shared.txt";
  ASSERT_TRUE(WaitFor([&] { return kvtest::ReadText(protocol).find("\r\n") != std::string::npos || !first.Running(); }));
  ASSERT_TRUE(first.Running()) << kvtest::ReadText(scratch.path() / "out.txt");
  const std::string before = kvtest::ReadText(protocol);

  const Outcome second = RunIn(scratch.path(), WineEnvironment() + " wine " + Quoted((windows / "kvtool.exe").string()) +
                                                   " play --keys-text Space demo.kve shared.txt");
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.output, "Невозможно создать файл протокола\r\n");
  EXPECT_TRUE(first.Running()) << "the first run ended before the second was refused";
  // Only the first run's lines: its session's first line, once.
  const std::string after = kvtest::ReadText(protocol);
  EXPECT_EQ(after.compare(0, before.size(), before), 0);
  EXPECT_EQ(after.find("Сеанс работы начался"_cp.str(), 1), std::string::npos);
}

}  // namespace

namespace {

// The teachers' tools speak Russian under Windows too, from the catalogs in
// the folder's locale/, and English where the language asks for it.
TEST(Wine, KvtoolSpeaksRussianByDefaultAndEnglishWhereAsked) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  const std::string kvtool = WineEnvironment() + " wine " + Quoted((windows / "kvtool.exe").string());
  const std::string arguments = " preview lesson.kve --task 0 out.png 2>&1)";
  const Outcome russian = RunIn(scratch.path(), "(env -u LANGUAGE LANG=ru_RU.UTF-8 " + kvtool + arguments);
  EXPECT_EQ(russian.output, WindowsLines("kvtool preview: --task требует номер задачи, начиная с 1\n"));
  const Outcome english = RunIn(scratch.path(), "(env -u LANGUAGE LANG=en_US.UTF-8 " + kvtool + arguments);
  EXPECT_EQ(english.output, WindowsLines("kvtool preview: --task needs a task number from 1\n"));
  // The check of a lesson text: the bases of task 2 are two moves apart, the
  // tank holds one.
  std::ofstream(scratch.path() / "unsolvable.toml")
      << "[[task]]\nconditions = \"Одна база\"\nbases = [{ at = [2, 2] }]\n"
         "[[task]]\nconditions = \"Две базы\"\nfuel = 1\nbases = [{ at = [2, 2] }, { at = [-3, -3] }]\n";
  const Outcome check =
      RunIn(scratch.path(), "(env -u LANGUAGE LANG=ru_RU.UTF-8 " + kvtool + " lesson check unsolvable.toml 2>&1)");
  EXPECT_EQ(check.output, WindowsLines("unsolvable.toml: задача 2: не все базы достижимы с 1 единицей топлива: базы 1 "
                                       "и 2 находятся в 2 ходах друг от друга\n"));
}

// REPORT.BAT makes the report of the lesson and protocols given to it (as a
// drop onto it gives them), beside the first protocol.
TEST(Wine, ReportBatWritesTheReportBesideTheProtocols) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  const fs::path folder = scratch.path() / "class";
  fs::create_directories(folder);
  const std::string native = Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool");
  fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
  for (const char* pupil : {"pupil-a", "pupil-b"})
    RunIn(folder, native + " play --start '2026-01-02 10:00:00' --keys-text 'Esc Esc A Space Esc' " +
                      Quoted((windows / "lessons" / "demo.kve").string()) + " " + pupil + ".txt");
  fs::remove(folder / "KVERTI.PCD");
  const Outcome run =
      RunIn(windows, "REPORT_NO_OPEN=1 " + WineEnvironment() + " wine cmd /c REPORT.BAT lessons\\\\demo.kve " +
                         Quoted("Z:" + (folder / "pupil-a.txt").string()) + " " +
                         Quoted("Z:" + (folder / "pupil-b.txt").string()));
  EXPECT_EQ(run.code, 0) << run.output;
  ASSERT_TRUE(fs::exists(folder / "REPORT.html")) << run.output;
  for (const char* pupil : {"pupil-a", "pupil-b"})
    EXPECT_NE(kvtest::ReadText(folder / "REPORT.html").find(pupil), std::string::npos) << pupil;
  // A folder dropped with the lesson gives its protocols.
  fs::remove(folder / "REPORT.html");
  const Outcome by_folder = RunIn(windows, "REPORT_NO_OPEN=1 " + WineEnvironment() + " wine cmd /c REPORT.BAT " +
                                               Quoted("Z:" + folder.string()) + " " + Quoted("lessons\\demo.kve"));
  EXPECT_EQ(by_folder.code, 0) << by_folder.output;
  ASSERT_TRUE(fs::exists(folder / "REPORT.html")) << by_folder.output;
  EXPECT_NE(kvtest::ReadText(folder / "REPORT.html").find("pupil-b"), std::string::npos);
}

}  // namespace

namespace {

// Names as a school's files have them: Cyrillic letters, blanks (as the
// class server names a pupil's file), an apostrophe, «ё», and a name of more
// than 200 characters; each with the name a teacher may type for it (small
// letters, no extension), which the program finds in its folder's listing.
struct OddName {
  const char* what;
  std::string name;
  std::string typed;
};

std::vector<OddName> OddNames() {
  // 203 characters in 235 bytes, as many as a Linux name takes with the
  // longest ending given below; Cyrillic letters over its 64th byte.
  std::string long_tail;
  for (int i = 0; i < 30; ++i) long_tail += "ё";
  long_tail += std::string(170, 'a');
  return {{"Cyrillic letters", "Урок", "урок"},
          {"blanks, as the class server names a pupil's file", "Иванов Петя 7Б", "иванов петя 7б"},
          {"an apostrophe", "O'Brien", "o'brien"},
          {"ё and Ё", "Ёлкина Алёна", "ёлкина алёна"},
          {"more than 200 characters", "Ёж " + long_tail, "ёж " + long_tail}};
}

// A folder of such a name holds each run's files.
const char kOddFolder[] = "Класс 7Б O'Brien ё";

// The name with its blanks as underscores, for a key script's shot and a
// picture manifest, whose words blanks separate.
std::string Underscored(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// The name as the report's page writes it.
std::string AsInPage(std::string name) {
  for (std::size_t at = name.find('\''); at != std::string::npos; at = name.find('\'', at)) name.replace(at, 1, "&#39;");
  return name;
}

// Every file under a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = kvtest::ReadText(entry.path());
  return files;
}

// The Windows programs, copied into a folder of an odd name with the
// resource file, the catalogs and REPORT.BAT beside them (which they must
// find there): as built, and with the manifest's UTF-8 code page taken out.
// Windows before 10 version 1903 knows no such setting; there every narrow
// name goes through the ANSI code page, as it does here for a program
// without the setting (Wine's Western page, which has no Cyrillic letter).
struct WindowsPrograms {
  std::string what;
  fs::path folder;
};

std::vector<WindowsPrograms> ProgramsInOddFolders(const fs::path& windows, const fs::path& into) {
  std::vector<WindowsPrograms> programs = {{"the programs as built", into / "Квертис 7Б ё"},
                                           {"without the manifest's UTF-8 code page", into / "Квертис O'Brien"}};
  for (const WindowsPrograms& p : programs) {
    fs::create_directories(p.folder);
    for (const char* file : {"KVERTI.PCD", "REPORT.BAT"}) fs::copy_file(windows / file, p.folder / file);
    fs::copy(windows / "locale", p.folder / "locale", fs::copy_options::recursive);
    for (const char* program : {"kvtool.exe", "MAIN.exe"}) {
      std::string bytes = kvtest::ReadText(windows / program);
      if (&p != &programs[0]) {
        // The setting's element renamed in place (the same length keeps
        // the resource whole): the system takes it for one it does not know.
        int renamed = 0;
        for (std::size_t at = bytes.find("activeCodePage"); at != std::string::npos; at = bytes.find("activeCodePage")) {
          bytes.replace(at, 14, "unknownSetting");
          ++renamed;
        }
        EXPECT_EQ(renamed, 2) << program;
      }
      kvtest::WriteBytes(p.folder / program, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  return programs;
}

// Both sides in Russian (the catalogs beside the program), Wine's Windows in
// its Western settings.
const char kOddEnvironment[] = "env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 LANGUAGE=ru ";

// Each command of kvtool on files and folders of every odd name, run from a
// folder of an odd name: the Windows programs print what the native kvtool
// prints and write the same files, byte for byte.
TEST(Wine, EveryCommandTakesNamesOfEveryKind) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  const std::vector<WindowsPrograms> programs = ProgramsInOddFolders(windows, scratch.path() / "Программы ё");
  const std::string native = kOddEnvironment + Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool");
  int folder_number = 0;
  for (const OddName& n : OddNames()) {
    SCOPED_TRACE(n.what);
    auto named = [&](const std::string& suffix) { return Quoted(n.name + suffix); };
    const std::string picture = Underscored(n.name) + "_picture.png";
    const std::vector<std::string> steps = {
        "lesson decompile demo.kve " + named(".toml"),
        "lesson compile " + named(".toml") + " " + named(".kve"),
        "lesson check " + named(".toml"),
        "play --start '2026-01-02 10:00:00' --keys-text " +
            Quoted("Space Esc A A A ' Space shot:" + Underscored(n.name) + ".png Esc Z Z Z Z ' Space") + " " +
            Quoted(n.typed) + " " + named(".txt"),
        "replay " + named(".keys") + " --protocol " + named(" replay.txt") + " --shots " + named(" shots"),
        "report " + named(".kve") + " " + named(".txt") + " -o " + named(" report.html") + " --csv " + named(".csv") +
            " --png " + named(" pictures") + " --no-replay",
        "preview " + Quoted(n.typed) + " --task 2 " + named(" preview.png"),
        "pcd list " + named(".pcd"),
        "pcd extract " + named(".pcd") + " Sprites " + Quoted(picture),
        "pcd build " + named(" built.pcd") + " " + named(" manifest.txt"),
        "fonts " + named(" fonts.png"),
    };
    std::vector<std::pair<std::string, fs::path>> sides = {{native, scratch.path() / std::to_string(++folder_number) / kOddFolder}};
    for (const WindowsPrograms& p : programs)
      sides.push_back({kOddEnvironment + WineEnvironment() + " wine " + Quoted((p.folder / "kvtool.exe").string()),
                       scratch.path() / std::to_string(++folder_number) / kOddFolder});
    for (const auto& [program, folder] : sides) {
      // The resource file is the program's own, beside it.
      fs::create_directories(folder);
      fs::copy_file(windows / "lessons" / "demo.kve", folder / "demo.kve");
      fs::copy_file(windows / "KVERTI.PCD", folder / (n.name + ".pcd"));
      const std::string manifest = "Sprites " + picture + " 0 0\n";
      kvtest::WriteBytes(folder / (n.name + " manifest.txt"), std::vector<uint8_t>(manifest.begin(), manifest.end()));
    }
    for (const std::string& step : steps) {
      SCOPED_TRACE(step.substr(0, 60));
      const Outcome expected =
          RunCaptured("cd " + Quoted(sides[0].second.string()) + " && " + sides[0].first + " " + step + " 2>&1");
      EXPECT_NE(expected.code, -1);
      for (std::size_t s = 1; s < sides.size(); ++s) {
        SCOPED_TRACE(programs[s - 1].what);
        const Outcome run =
            RunCaptured("cd " + Quoted(sides[s].second.string()) + " && " + sides[s].first + " " + step + " 2>&1");
        EXPECT_EQ(run.output, WindowsLines(expected.output));
        EXPECT_EQ(run.code, expected.code);
      }
    }
    // The native side did what each step says, so that two equal failures
    // cannot pass: every step succeeded (play and its replay end as the
    // program does, with 1), and each made its file.
    const std::map<std::string, std::string> made = TreeOf(sides[0].second);
    for (const std::string& file :
         {n.name + ".toml", n.name + ".kve", n.name + ".txt", n.name + ".keys", Underscored(n.name) + ".png",
          n.name + " replay.txt", n.name + " report.html", n.name + ".csv", n.name + " preview.png", picture,
          n.name + " built.pcd", n.name + " fonts.png"})
      EXPECT_TRUE(made.contains(file)) << file;
    // The report names the pupil after the protocol's file.
    if (made.contains(n.name + " report.html")) {
      EXPECT_NE(made.at(n.name + " report.html").find(AsInPage(n.name)), std::string::npos);
    }
    EXPECT_GE(std::count_if(made.begin(), made.end(), [&](const auto& f) { return f.first.starts_with(n.name + " shots/"); }), 2);
    EXPECT_GE(std::count_if(made.begin(), made.end(), [&](const auto& f) { return f.first.starts_with(n.name + " pictures/"); }), 1);
    for (std::size_t s = 1; s < sides.size(); ++s) {
      SCOPED_TRACE(programs[s - 1].what);
      const std::map<std::string, std::string> files = TreeOf(sides[s].second);
      std::vector<std::string> names, expected_names;
      for (const auto& [name, bytes] : files) names.push_back(name);
      for (const auto& [name, bytes] : made) expected_names.push_back(name);
      EXPECT_EQ(names, expected_names);
      for (const auto& [name, bytes] : made) {
        const auto found = files.find(name);
        if (found != files.end()) {
          EXPECT_TRUE(found->second == bytes) << name << " differs";
        }
      }
    }
  }
}

// MAIN.exe opens a lesson and writes its protocol and recording under
// names of every kind, as a lesson dropped onto it gives them, and finds
// the resource file beside itself in a folder of an odd name.
TEST(Wine, MainTakesNamesOfEveryKind) {
  KV_NEED_WINE();
  if (Which("Xvfb").empty() || Which("xdotool").empty())
    KV_SKIP_WITHOUT_TOOL("Xvfb or xdotool is not installed (make test-windows installs them)");
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  const std::vector<WindowsPrograms> programs = ProgramsInOddFolders(windows, scratch.path() / "Программы ё");
  // Wine's server keeps the display of the first program that started it.
  ASSERT_EQ(std::system("wineserver -w"), 0);
  kvtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const char* prefix = std::getenv("WINEPREFIX");
  const std::vector<std::string> environment = {
      "DISPLAY=" + x.display(),
      "WINEPREFIX=" + (prefix != nullptr ? std::string(prefix) : std::string(KV_BINARY_DIR) + "/wine-prefix"),
      "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "LANG=C.UTF-8"};
  int folder_number = 0;
  for (const WindowsPrograms& p : programs) {
    SCOPED_TRACE(p.what);
    for (const OddName& n : OddNames()) {
      SCOPED_TRACE(n.what);
      const fs::path folder = scratch.path() / std::to_string(++folder_number) / kOddFolder;
      fs::create_directories(folder);
      fs::copy_file(windows / "lessons" / "demo.kve", folder / (n.name + ".kve"));
      const fs::path protocol = folder / (n.name + ".txt");
      Child main(folder, environment, {"wine", (p.folder / "MAIN.exe").string(), n.typed, n.name + ".txt"});
      ASSERT_GT(main.pid(), 0);
      EXPECT_TRUE(WaitFor([&] { return kvtest::ReadText(protocol).find("\r\n") != std::string::npos || !main.Running(); }));
      EXPECT_TRUE(main.Running()) << kvtest::ReadText(folder / "out.txt");
      // Ctrl+C once the window is there: the program then takes it.
      EXPECT_TRUE(WaitFor([&] {
        return !main.Running() ||
               !RunIn(folder, "DISPLAY=" + x.display() + " xdotool search --name '^Квертис$'").output.empty();
      }));
      kill(main.pid(), SIGINT);
      ASSERT_TRUE(main.Wait()) << "MAIN.exe did not end";
      EXPECT_EQ(main.ExitCode(), 1);
      EXPECT_EQ(kvtest::ReadText(folder / "out.txt"), "Ok.\r\n");
      EXPECT_EQ(kvtest::ReadText(protocol).find("Сеанс работы начался"_cp.str()), 0u);
      EXPECT_EQ(EventLines(kvtest::ReadText(protocol)), (std::vector<std::string>{"Закончили работу", std::string(33, '-')}));
      EXPECT_NE(kvtest::ReadText(folder / (n.name + ".keys")).find("session:"), std::string::npos);
    }
  }
}

// REPORT.BAT on a class's folder of such a name, the lesson dropped with it
// from another such folder: the report lands in the class's folder and
// names every pupil of the protocols there. The class's folder lies near
// the root, so that the longest name's whole path stays within the 260
// characters that cmd takes.
TEST(Wine, ReportBatTakesAFolderOfNamesOfEveryKind) {
  KV_NEED_WINE();
  const fs::path windows = WindowsFolder();
  kvtest::ScratchFolder scratch;
  const std::vector<WindowsPrograms> programs = ProgramsInOddFolders(windows, scratch.path() / "Программы ё");
  const fs::path lessons = scratch.path() / "Уроки O'Brien ё";
  struct NearRoot {
    fs::path path = fs::temp_directory_path() / ("kv-" + std::to_string(getpid()));
    ~NearRoot() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } near_root;
  const fs::path folder = near_root.path / "Класс ё";
  fs::create_directories(lessons);
  fs::create_directories(folder);
  const fs::path lesson = lessons / "Урок ё.kve";
  fs::copy_file(windows / "lessons" / "demo.kve", lesson);
  fs::copy_file(windows / "KVERTI.PCD", folder / "KVERTI.PCD");
  const std::string native = Quoted(std::string(KV_BINARY_DIR) + "/bin/kvtool");
  for (const OddName& n : OddNames())
    ASSERT_EQ(RunIn(folder, native + " play --start '2026-01-02 10:00:00' --keys-text 'Esc Esc A Space Esc' " +
                                Quoted(lesson.string()) + " " + Quoted(n.name + ".txt")).code,
              1);
  fs::remove(folder / "KVERTI.PCD");
  for (const WindowsPrograms& p : programs) {
    SCOPED_TRACE(p.what);
    const Outcome run = RunIn(p.folder, "REPORT_NO_OPEN=1 " + WineEnvironment() + " LANG=C.UTF-8 wine cmd /c REPORT.BAT " +
                                            Quoted("Z:" + folder.string()) + " " + Quoted("Z:" + lesson.string()));
    EXPECT_EQ(run.code, 0) << run.output << kvtest::ReadText(p.folder.parent_path() / "err.log");
    const std::string report = kvtest::ReadText(folder / "REPORT.html");
    EXPECT_NE(report, "") << run.output;
    for (const OddName& n : OddNames()) {
      EXPECT_NE(report.find(AsInPage(n.name)), std::string::npos) << n.what;
    }
    fs::remove(folder / "REPORT.html");
  }
}

}  // namespace
