// How soon a window appears and what the program then holds, side by side
// with a bare SDL2 program (bare_sdl_window, with SDL's default renderer and
// with a window only): each run starts the program on an X server of its own
// (Xvfb), times it from the start to the map of its window, and reads its
// resident memory once it sits idle at a key wait (no processor time for half
// a second), before ending it with SIGTERM. MAIN runs the demo lesson.
// Skipped where Xvfb or the programs are missing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

kvtest::XServer& Server() {
  static kvtest::XServer server;
  return server;
}

// The processor time (clock ticks) and the resident memory (KiB) of a process.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Run {
  double map_seconds = -1;
  long rss_kib = -1;
};

Run StartAndMeasure(const std::vector<std::string>& argv, const std::string& folder) {
  Run run;
  Display* display = XOpenDisplay(Server().display().c_str());
  if (display == nullptr) return run;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const fs::path protocol = fs::temp_directory_path() / ("window_start_bench_" + std::to_string(getpid()) + ".txt");
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("DISPLAY", Server().display().c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The first top-level window mapped after the start.
  const auto deadline = start + std::chrono::seconds(20);
  while (run.map_seconds < 0 && Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && run.map_seconds < 0)
        run.map_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (run.map_seconds < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  XCloseDisplay(display);
  // Idle: no processor time taken for half a second.
  long ticks = CpuTicks(pid);
  for (int quiet = 0, i = 0; quiet < 5 && i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = CpuTicks(pid);
    quiet = now == ticks ? quiet + 1 : 0;
    ticks = now;
  }
  run.rss_kib = ResidentKiB(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove(protocol);
  fs::remove(fs::path(folder) / protocol.filename());
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

const std::string kBin = std::string(KV_BINARY_DIR) + "/bin";

// The three programs in turn in every round, so that a slow moment of the
// machine falls on all of them alike; the medians of the rounds, and the
// ratios of MAIN's to the bare program's.
void BM_WindowMapped(benchmark::State& state) {
  if (Server().display().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const fs::path protocol = fs::temp_directory_path() / ("window_start_bench_" + std::to_string(getpid()) + ".txt");
  const std::vector<std::vector<std::string>> programs = {
      {kBin + "/MAIN", "lessons/demo.kve", protocol.string()},
      {kBin + "/bare_sdl_window"},
      {kBin + "/bare_sdl_window", "window"},
  };
  for (const auto& argv : programs) {
    if (!fs::exists(argv[0])) {
      state.SkipWithError(("missing " + argv[0]).c_str());
      return;
    }
  }
  std::vector<double> map_ms[3];
  long rss_kib[3] = {0, 0, 0};
  for (auto _ : state) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const Run run = StartAndMeasure(programs[p], kBin);
      if (run.map_seconds < 0) {
        state.SkipWithError("no window was mapped");
        return;
      }
      map_ms[p].push_back(run.map_seconds * 1000.0);
      rss_kib[p] = std::max(rss_kib[p], run.rss_kib);
    }
  }
  const double main_ms = Median(map_ms[0]), bare_ms = Median(map_ms[1]), window_ms = Median(map_ms[2]);
  state.counters["main_map_ms"] = main_ms;
  state.counters["bare_map_ms"] = bare_ms;
  state.counters["bare_window_only_map_ms"] = window_ms;
  state.counters["main_to_bare"] = bare_ms > 0 ? main_ms / bare_ms : 0;
  state.counters["main_to_window_only"] = window_ms > 0 ? main_ms / window_ms : 0;
  state.counters["main_rss_MB"] = static_cast<double>(rss_kib[0]) / 1024.0;
  state.counters["bare_rss_MB"] = static_cast<double>(rss_kib[1]) / 1024.0;
}
BENCHMARK(BM_WindowMapped)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
