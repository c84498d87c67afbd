// The class server under a large class: kvtool serve on 127.0.0.1 and 500
// pupils' pages, simulated, each posting one protocol line a second for 60
// seconds (KV_SERVE_BENCH_SECONDS to change it), each on a connection of its
// own as a browser keeps one. Reports the time from a line's post to its
// acknowledgement (median, 99th percentile, the longest), the server's peak
// memory and its processor time, and how many lines went unacknowledged;
// a run with any such line, or with the 99th percentile at 50 ms or more,
// is marked as an error.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The benchmark forks the server, learns its port from what it prints, and joins the pupils one by
// one to collect their tokens. Then one thread per pupil posts on a common timetable, and the
// threads merge their latencies under a mutex as they finish. The server's figures come from
// /proc, so they are read after the threads are joined but before the process is stopped and
// reaped. This count sets the server's limit, the number of threads and the spacing of their
// posts.
constexpr int kPupils = 500;
constexpr double kP99LimitMs = 50;

using base::EncodeBase64;

// A field of /proc/PID/status in kB, e.g. VmHWM: the peak resident memory.
double StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The name must open the line and be followed by a colon. atof skips the blanks after it and
  // stops at the unit, so "VmHWM:   2048 kB" gives 2048; a field that is not found gives 0.
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

// The processor time the process has used, user and system, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name, in brackets, may itself hold spaces or brackets, so counting starts after
  // the last ')'. Skipping two characters lands on field 3, the state.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  // Fields 14 and 15 are user and system time in clock ticks: at 100 ticks a second, 250 and 50
  // make 3 seconds.
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i == 14 || i == 15) ticks += std::atof(f.c_str());
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_ClassOf500(benchmark::State& state) {
  const char* seconds_text = std::getenv("KV_SERVE_BENCH_SECONDS");
  // Text that is not a number reads as 0 and is raised to 1 second.
  const int seconds = seconds_text != nullptr ? std::max(1, std::atoi(seconds_text)) : 60;
  const fs::path folder = fs::temp_directory_path() / ("kv_serve_bench_" + std::to_string(getpid()));
  fs::remove_all(folder);
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) state.SkipWithError("no pipe");
    const pid_t server = fork();
    if (server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::string kvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";
      std::vector<std::string> args = {kvtool,
                                       "serve",
                                       std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve",
                                       "--class",
                                       folder.string(),
                                       "--listen",
                                       "127.0.0.1:0",
                                       "--max-pupils",
                                       std::to_string(kPupils),
                                       "--web",
                                       std::string(KV_SOURCE_DIR) + "/tools/class_server/web"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // execv returns only on failure. _exit then ends the child without running the exit handlers
      // or flushing the stdio buffers it inherited from the benchmark.
      execv(kvtool.c_str(), argv.data());
      _exit(127);
    }
    // With the parent's write end left open, read would never report the end of the stream if the
    // server died early.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // A read may bring only part of the text, so it is gathered until the marker appears or the
    // stream ends.
    while (text.find("Ctrl+C") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = text.find("http://127.0.0.1:");
    if (at == std::string::npos) {
      state.SkipWithError("kvtool serve did not start");
      return;
    }
    // The server was given port 0, so the system picked a free one. The prefix is 17 characters
    // long, and atoi stops at the first character after the digits.
    const int port = std::atoi(text.c_str() + at + 17);

    std::vector<std::string> tokens;
    {
      httplib::Client c("127.0.0.1", port);
      for (int p = 0; p < kPupils; ++p) {
        const auto r = c.Post("/api/join", json{{"name", "Ученик " + std::to_string(p)}}.dump(), "application/json");
        if (!r || r->status != 200) {
          state.SkipWithError("a pupil could not join");
          kill(server, SIGKILL);
          return;
        }
        tokens.push_back(json::parse(r->body)["token"]);
      }
    }
    // Read after the joins, so their processor time is not counted; the peak memory, a figure for
    // the whole life of the process, does include them.
    const double cpu_before = CpuSeconds(server);
    std::mutex mutex;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(kPupils) * seconds);
    std::atomic<int> unacknowledged{0};
    // The half second ahead gives the threads time to start before the first post is due.
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(500);
    std::vector<std::thread> pupils;
    for (int p = 0; p < kPupils; ++p) {
      // p is copied because the loop changes it; what is captured by reference outlives the
      // threads, which are joined below.
      pupils.emplace_back([&, p] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);  // as browsers do
        c.set_read_timeout(10, 0);
        std::vector<double> mine;
        // The pupils' seconds are spread over the second, as a class's are.
        const auto offset = std::chrono::microseconds(1000000LL * p / kPupils);
        for (int k = 0; k < seconds; ++k) {
          std::this_thread::sleep_until(start + offset + std::chrono::seconds(k));
          // The seconds run from 10 to 59, so they always have two digits.
          const std::string line = "10:00:" + std::to_string(10 + k % 50) + " - Уплыл в точку " + std::to_string(k) +
                                   "," + std::to_string(p) + "\r\n";
          const json body = {{"token", tokens[p]}, {"protocol", {{"first", k}, {"lines", {EncodeBase64(line)}}}}};
          const Clock::time_point sent = Clock::now();
          const auto r = c.Post("/api/append", body.dump(), "application/json");
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
          // Lines are numbered from 0, so after line k the server must report k + 1 stored. The
          // body is parsed only once there is an answer with status 200.
          if (!r || r->status != 200 || json::parse(r->body)["stored"]["protocol"] != k + 1) {
            // A failed post leaves no latency, so the percentiles cover acknowledged lines only.
            ++unacknowledged;
            continue;
          }
          mine.push_back(ms);
        }
        // Each thread merges its figures once, at its end, so the lock does not disturb the posts
        // it times.
        std::lock_guard<std::mutex> lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : pupils) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(server) - cpu_before;
    const double peak_mb = StatusKb(server, "VmHWM") / 1024;
    kill(server, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure the server has exited before its folder is removed.
    waitpid(server, &status, 0);
    close(out[0]);
    state.SetIterationTime(elapsed);

    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted order: with 30000 latencies, 0.5 picks index 15000. The index is held to
    // the last element, and an empty list gives 0.
    auto percentile = [&](double q) {
      return latencies.empty()
                 ? 0.0
                 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    state.counters["lines"] = static_cast<double>(latencies.size());
    state.counters["unacked"] = unacknowledged.load();
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["server_peak_MB"] = peak_mb;
    // 100 % is one processor fully busy, so a server with several threads can exceed it.
    state.counters["server_cpu_%"] = 100 * cpu / elapsed;
    // Printed as well: a run marked as an error shows no counters.
    std::fprintf(stderr,
                 "serve_bench: %zu lines, %d unacknowledged, p50 %.2f ms, p99 %.2f ms, max %.2f ms, server peak %.1f "
                 "MB, server CPU %.1f %%\n",
                 latencies.size(), unacknowledged.load(), percentile(0.5), percentile(0.99),
                 latencies.empty() ? 0 : latencies.back(), peak_mb, 100 * cpu / elapsed);
    // Checked first, because with no line acknowledged the percentile is 0 and would pass the
    // limit.
    if (unacknowledged > 0)
      state.SkipWithError("lines went unacknowledged");
    else if (percentile(0.99) >= kP99LimitMs)
      state.SkipWithError("the 99th percentile of acknowledgement is 50 ms or more");
  }
  fs::remove_all(folder);
}
// One iteration already lasts the whole simulated class, so the count is fixed and the library
// does not repeat it; the time is the one set by hand, without start-up and joins.
BENCHMARK(BM_ClassOf500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
