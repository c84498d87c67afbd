// The class server under a large class: kvtool serve on 127.0.0.1 and 500
// pupils' pages, simulated, each posting one protocol line a second for 60
// seconds (KV_SERVE_BENCH_PUPILS, KV_SERVE_BENCH_RATE in lines a second per
// pupil and KV_SERVE_BENCH_SECONDS to change them), each on a connection of
// its own as a browser keeps one. Reports the time from a line's post to its
// acknowledgement (median, 99th percentile, the longest), the server's peak
// memory and its processor time, the share of the offered lines stored
// (a page sends again what was not acknowledged) and the acknowledged lines
// lost; a run that lost any, stored less than 95 %, or whose 99th
// percentile is 50 ms or more, is marked as an error. Each pupil posts from
// an address of 127.0.0.0/8 of its own computer (250 pupils a computer).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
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

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(1, std::atoi(text)) : fallback;
}

const int kPupils = EnvNumber("KV_SERVE_BENCH_PUPILS", 500);
const int kRate = EnvNumber("KV_SERVE_BENCH_RATE", 1);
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

// A POST of JSON from a source address of 127.0.0.0/8 of its own (the
// server limits what one address may ask, as a school's computers each
// have theirs): the status and the body, the status 0 when no answer came.
std::pair<int, std::string> Post(int port, const std::string& from, const std::string& path, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &address.sin_addr);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // as browsers do
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::pair<int, std::string> answer{0, {}};
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      std::string text;
      if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<std::size_t>(n));
      }
      const std::size_t head_end = text.find("\r\n\r\n");
      if (text.starts_with("HTTP/1.1 ") && head_end != std::string::npos)
        answer = {std::atoi(text.c_str() + 9), text.substr(head_end + 4)};
    }
  }
  close(fd);
  return answer;
}

// The source address of pupil p: 250 pupils a computer.
std::string From(int p) { return "127.0." + std::to_string(1 + p / 250 / 250) + "." + std::to_string(2 + p / 250 % 250); }

void BM_ClassOf500(benchmark::State& state) {
  const int seconds = EnvNumber("KV_SERVE_BENCH_SECONDS", 60);
  const int posts = seconds * kRate;  // each pupil's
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
      execv(kvtool.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (text.find("Ctrl+C") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = text.find("http://127.0.0.1:");
    if (at == std::string::npos) {
      state.SkipWithError("kvtool serve did not start");
      return;
    }
    const int port = std::atoi(text.c_str() + at + 17);

    std::vector<std::string> tokens;
    for (int p = 0; p < kPupils; ++p) {
      const auto [status, body] = Post(port, From(p), "/api/join", json{{"name", "Ученик " + std::to_string(p)}}.dump());
      if (status != 200) {
        state.SkipWithError("a pupil could not join");
        kill(server, SIGKILL);
        return;
      }
      tokens.push_back(json::parse(body)["token"]);
    }
    const double cpu_before = CpuSeconds(server);
    std::mutex mutex;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(kPupils) * posts);
    std::atomic<int> refused{0};        // posts not answered, or refused
    std::atomic<long long> stored_lines{0};
    std::vector<int> acknowledged(static_cast<std::size_t>(kPupils), 0);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(500);
    std::vector<std::thread> pupils;
    for (int p = 0; p < kPupils; ++p) {
      pupils.emplace_back([&, p] {
        std::vector<double> mine;
        // The pupils' posts are spread over each interval, as a class's are.
        const auto interval = std::chrono::microseconds(1000000LL / kRate);
        const auto offset = interval * p / kPupils;
        auto line = [&](int k) {
          return "10:00:" + std::to_string(10 + k % 50) + " - Уплыл в точку " + std::to_string(k) + "," +
                 std::to_string(p) + "\r\n";
        };
        // As a page does: the lines not yet acknowledged go again with the next.
        int acked = 0;
        for (int k = 0; k < posts; ++k) {
          std::this_thread::sleep_until(start + offset + interval * k);
          json lines = json::array();
          for (int i = acked; i <= k; ++i) lines.push_back(EncodeBase64(line(i)));
          const json body = {{"token", tokens[p]}, {"protocol", {{"first", acked}, {"lines", lines}}}};
          const Clock::time_point sent = Clock::now();
          const auto [status, answer] = Post(port, From(p), "/api/append", body.dump());
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
          const int stored = json::parse(answer, nullptr, false).value("stored", json::object()).value("protocol", -1);
          if (status != 200 || stored != k + 1) {
            ++refused;
            continue;
          }
          acked = stored;
          mine.push_back(ms);
        }
        stored_lines += acked;
        acknowledged[static_cast<std::size_t>(p)] = acked;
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
    waitpid(server, &status, 0);
    close(out[0]);
    state.SetIterationTime(elapsed);
    // Acknowledged lines lost: a pupil's file that holds fewer lines than its page was told.
    int lost = 0;
    for (int p = 0; p < kPupils; ++p) {
      std::ifstream in(folder / ("Ученик " + std::to_string(p) + ".txt"), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      lost += std::max<int>(0, acknowledged[static_cast<std::size_t>(p)] -
                                   static_cast<int>(std::count(text.begin(), text.end(), '\n')));
    }

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double q) {
      return latencies.empty()
                 ? 0.0
                 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    state.counters["lines"] = static_cast<double>(stored_lines.load());
    state.counters["offered"] = static_cast<double>(kPupils) * posts;
    state.counters["refused_posts"] = refused.load();
    state.counters["lost"] = lost;
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["server_peak_MB"] = peak_mb;
    state.counters["server_cpu_%"] = 100 * cpu / elapsed;
    // Printed as well: a run marked as an error shows no counters.
    std::fprintf(stderr,
                 "serve_bench: %d pupils x %d lines/s: %lld of %lld lines stored (%.1f %%), %d posts refused, %d acknowledged lines lost, p50 %.2f ms, p99 %.2f ms, max %.2f ms, server peak %.1f "
                 "MB, server CPU %.1f %%\n",
                 kPupils, kRate, stored_lines.load(), static_cast<long long>(kPupils) * posts,
                 100.0 * static_cast<double>(stored_lines.load()) / (static_cast<double>(kPupils) * posts), refused.load(), lost,
                 percentile(0.5), percentile(0.99),
                 latencies.empty() ? 0 : latencies.back(), peak_mb, 100 * cpu / elapsed);
    if (lost > 0)
      state.SkipWithError("acknowledged lines were lost");
    else if (static_cast<double>(stored_lines.load()) < 0.95 * kPupils * posts)
      state.SkipWithError("less than 95 % of the offered lines were stored");
    else if (percentile(0.99) >= kP99LimitMs)
      state.SkipWithError("the 99th percentile of acknowledgement is 50 ms or more");
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ClassOf500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
