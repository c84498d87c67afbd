// A whole lesson played headless, as kvtool play plays it: one engine-mode
// task of 1000 launches that snake across the field, every frame of every
// slide drawn, the view redrawn in full after each move, the protocol
// written. Reports launches per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMoves = 1000;

// The keys: rows of 20 one-unit launches along x, one launch along y between
// rows, up the field and back down; the gauges are set with A Z ' / between.
std::string Script(int& moves) {
  std::string keys = "Space Esc ";  // the opening screen, the conditions
  int left = 0, right = 0, y = 0, y_step = 1;
  auto set = [&](int l, int r) {
    for (; left < l; ++left) keys += "A ";
    for (; left > l; --left) keys += "Z ";
    for (; right < r; ++right) keys += "' ";
    for (; right > r; --right) keys += "/ ";
  };
  moves = 0;
  for (int row = 0; moves < kMoves; ++row) {
    set(row % 2 == 0 ? 1 : -1, 0);
    for (int i = 0; i < 20 && moves < kMoves; ++i, ++moves) keys += "Space ";
    if (y + y_step > 38 || y + y_step < -38) y_step = -y_step;
    set(0, y_step);
    if (moves < kMoves) {
      keys += "Space ";
      ++moves;
      y += y_step;
    }
  }
  return keys;
}

void BM_ThousandLaunches(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "kv_lesson_bench";
  fs::create_directories(folder);
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", folder / "KVERTI.PCD", fs::copy_options::overwrite_existing);
  lesson::TaskSource task;
  task.SetBasis(12, 0, 0, -12).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 1);
  task.AddConditionLine("Bench");
  lesson::WriteLessonFile((folder / "LESSON.KVE").string(), {task});
  int moves = 0;
  const platform::ParsedKeyScript script = platform::ParseKeyScript(Script(moves));
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::ostringstream quiet;
  for (auto _ : state) {
    fs::remove("PROTOCOL.TXT");
    platform::HeadlessHost host(script.tokens, platform::DateTime{2026, 1, 2, 10, 0, 0, 0});
    shell::RunContext run;
    run.arguments = {"LESSON", "PROTOCOL.TXT"};
    run.host = &host;
    run.console = &quiet;
    shell::RunOnHost(run);
    state.counters["frames"] = static_cast<double>(host.Frames());
  }
  fs::current_path(previous);
  state.counters["launches"] = moves;
  state.counters["launches/s"] = benchmark::Counter(static_cast<double>(moves) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThousandLaunches)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
