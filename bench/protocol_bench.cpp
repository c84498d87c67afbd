// The protocol's writing as the drawing thread feels it: how long a line's
// write holds the thread (the disk's syncs are made in the background), and a
// headless run of 1000 moves with its protocol on the disk, whose time
// should be its processor time, not the disk's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// A folder on the disk of the build, not a memory file system.
fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "bench-scratch";
  fs::create_directories(dir);
  return dir / name;
}

void BM_ProtocolLineWrite(benchmark::State& state) {
  const fs::path path = Scratch("lines.txt");
  fs::remove(path);
  platform::files::AppendFile file;
  if (file.Open(path.string())) {
    state.SkipWithError("cannot open the scratch file");
    return;
  }
  const std::string line = "12:34:56 - \x93\xaf\xab\xeb\xa2 \xa2 \xe2\xae\xe7\xaa\xe3 3,4\r\n";
  std::vector<double> waits;
  int64_t lines = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!file.Write(line)) state.SkipWithError("write failed");
    waits.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    ++lines;
    // A pupil's lines come a frame or more apart; a fifth of a millisecond
    // keeps the disk busy with syncs all the time.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.ResumeTiming();
  }
  file.WaitDurable();
  std::sort(waits.begin(), waits.end());
  state.counters["p99_us"] = waits[waits.size() * 99 / 100];
  state.counters["p999_us"] = waits[waits.size() * 999 / 1000];
  state.counters["longest_us"] = waits.back();
  state.counters["lines_per_sync"] = static_cast<double>(lines) / static_cast<double>(std::max<uint64_t>(1, file.Syncs()));
  file.Close();
  fs::remove(path);
}
BENCHMARK(BM_ProtocolLineWrite)->Iterations(5000);

// A lesson without an end: two pupils' steps, one up and one down, forever
// within the field; every key is a move and a protocol line.
void WriteEndlessLesson(const fs::path& path) {
  std::ofstream(path) << "[[task]]\nmode = \"pupils\"\nconditions = \"\"\"\nx\n\"\"\"\n";
}

void BM_HeadlessRunOf1000Moves(benchmark::State& state) {
  const fs::path dir = Scratch("run");
  fs::create_directories(dir);
  WriteEndlessLesson(dir / "endless.toml");
  const fs::path pcd = fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD";
  if (!fs::exists(pcd)) {
    state.SkipWithError("no KVERTI.PCD in the build's bin/ (make bench builds it)");
    return;
  }
  fs::copy_file(pcd, dir / "KVERTI.PCD", fs::copy_options::overwrite_existing);
  // The opening screen and the conditions take a key each.
  std::string keys = "Esc Esc ";
  for (int i = 0; i < 500; ++i) keys += "A Z ";
  std::ofstream(dir / "keys.txt") << keys;
  double wall_total = 0, cpu_total = 0;
  for (auto _ : state) {
    fs::remove(dir / "protocol.txt");
    struct rusage before {};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cd '" + dir.string() + "' && '" + (fs::path(KV_BINARY_DIR) / "bin/kvtool").string() +
                                "' play --start '2026-01-02 10:00:00' --keys keys.txt endless.toml protocol.txt >/dev/null";
    const int code = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage after {};
    getrusage(RUSAGE_CHILDREN, &after);
    if (!WIFEXITED(code) || WEXITSTATUS(code) != 1) state.SkipWithError("kvtool play did not end with \"Ok.\"");
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    wall_total += wall;
    cpu_total += cpu;
    state.SetIterationTime(wall);
  }
  state.counters["wall_per_cpu"] = wall_total / std::max(1e-9, cpu_total);
  fs::remove_all(dir);
}
BENCHMARK(BM_HeadlessRunOf1000Moves)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
