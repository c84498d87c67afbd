// Long recordings read in little memory: kvtool replay, kvtool play --keys
// and kvtool report run as a teacher runs them on a recording of 4 million
// keys and on one of 40 MB in a single line. Reports each run's peak
// memory, which must stay under 100 MB however long the recording is.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "kvtool_run.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPeakLimitMb = 100;

fs::path Folder() {
  const fs::path folder = fs::temp_directory_path() / "kv_recording_bench";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}


// The lesson (one task on engines), a protocol of a run of it and the
// run's recording beside it (p.txt, p.keys), made long: a key a line, or
// every key in one line.
bool WriteRecording(const fs::path& folder, bool one_line) {
  lesson::TaskSource task;
  task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3);
  task.AddConditionLine(base::FromUtf8("Задача 1. Маршрут."));
  lesson::WriteLessonFile((folder / "LESSON.KVE").string(), {task});
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", folder / "KVERTI.PCD",
                fs::copy_options::overwrite_existing);
  fs::remove(folder / "p.txt");
  fs::remove(folder / "p.keys");
  if (benchtask::RunKvtool(folder, {"play", "--start", "2026-01-02 08:00:00", "--keys-text", "Esc", "LESSON.KVE", "p.txt"}).code < 0)
    return false;
  std::string header;
  std::getline(std::ifstream(folder / "p.keys"), header);
  if (header.rfind("session:", 0) != 0) return false;
  std::ofstream out(folder / "p.keys", std::ios::binary | std::ios::trunc);
  out << header << "\nclock@+0.00\n";
  if (one_line) {
    for (std::size_t size = 0; size < (40u << 20); size += 10) out << "@+9.00 A  ";
    out << "\n";
  } else {
    out << "@+1.00 Esc\n";
    for (int i = 0; i < 4000000; ++i) out << "@+9.00 A\n";
  }
  return true;
}

void BM_LongRecording(benchmark::State& state) {
  const fs::path folder = Folder();
  const bool one_line = state.range(1) != 0;
  if (!WriteRecording(folder, one_line)) {
    state.SkipWithError("kvtool play made no recording");
    return;
  }
  std::vector<std::string> args;
  switch (state.range(0)) {
    case 0: args = {"replay", "p.keys"}; break;
    case 1: args = {"play", "--keys", "p.keys", "LESSON.KVE"}; break;
    default: args = {"report", "LESSON.KVE", "p.txt", "-o", "report.html"}; break;
  }
  state.SetLabel(args[0] + (one_line ? ", 40 MB in one line" : ", 4 million keys"));
  double peak = 0;
  for (auto _ : state) {
    const benchtask::KvtoolRun run = benchtask::RunKvtool(folder, args);
    // A damaged recording's replay ends with 1; only a run that did not end by itself fails.
    if (run.code < 0 || run.code > 1) {
      state.SkipWithError("kvtool failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mb);
  }
  state.counters["peak_MB"] = peak;
  state.counters["recording_MB"] = static_cast<double>(fs::file_size(folder / "p.keys")) / (1 << 20);
  fs::remove_all(folder);
  if (peak >= kPeakLimitMb) state.SkipWithError("the peak memory is over 100 MB");
}
BENCHMARK(BM_LongRecording)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
