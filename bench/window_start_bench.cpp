// How soon a window appears and what the program then holds, side by side
// with a bare SDL2 program (bare_sdl_window): each run starts the program on
// an X server of its own (Xvfb), times it from the start to the map of its
// window, and reads its resident memory once it sits idle at a key wait (no
// processor time for half a second), before ending it with SIGTERM. MAIN runs
// the demo lesson. Skipped where Xvfb or the programs are missing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

void Measure(benchmark::State& state, const std::vector<std::string>& argv, const std::string& folder) {
  if (Server().display().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  if (!fs::exists(argv[0])) {
    state.SkipWithError(("missing " + argv[0]).c_str());
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    const Run run = StartAndMeasure(argv, folder);
    if (run.map_seconds < 0) {
      state.SkipWithError("no window was mapped");
      return;
    }
    state.SetIterationTime(run.map_seconds);
    rss = std::max(rss, run.rss_kib);
  }
  state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
}

const std::string kBin = std::string(KV_BINARY_DIR) + "/bin";

void BM_WindowMapped_Main(benchmark::State& state) {
  const fs::path protocol = fs::temp_directory_path() / ("window_start_bench_" + std::to_string(getpid()) + ".txt");
  Measure(state, {kBin + "/MAIN", "lessons/demo.kve", protocol.string()}, kBin);
}
void BM_WindowMapped_BareSdl(benchmark::State& state) { Measure(state, {kBin + "/bare_sdl_window"}, kBin); }
void BM_WindowMapped_BareSdlNoRenderer(benchmark::State& state) {
  Measure(state, {kBin + "/bare_sdl_window", "window"}, kBin);
}
// Taken in turn, so that a slow moment of the machine falls on all of them.
BENCHMARK(BM_WindowMapped_BareSdl)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMapped_BareSdlNoRenderer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMapped_Main)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
