// The teacher's report on protocols of every size: kvtool report run as a
// teacher runs it, on a protocol of 10^4 and of 10^5 attempts (every one with
// a track of its own, every tenth followed by a damaged line), and on the
// largest protocols the report accepts: 64 MB of one attempt's launches, of
// attempts without a move, and of damaged lines. Reports the time per attempt
// (the same for both counts when the time is linear) and the program's peak
// memory, which must stay under 200 MB.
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

constexpr double kPeakLimitMb = 200;
constexpr std::size_t kLargestProtocol = 64u << 20;

fs::path Folder() {
  const fs::path folder = fs::temp_directory_path() / "kv_report_bench";
  fs::create_directories(folder);
  return folder;
}

// One task on engines over a field of x -13..13, y -9..9.
void WriteLesson(const fs::path& folder) {
  lesson::TaskSource task;
  task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3);
  task.AddConditionLine(base::FromUtf8("Задача 1. Маршрут."));
  lesson::WriteLessonFile((folder / "LESSON.KVE").string(), {task});
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", folder / "KVERTI.PCD",
                fs::copy_options::overwrite_existing);
}

std::string Cp(const std::string& utf8) { return base::FromUtf8(utf8); }

std::string Clock(int64_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// Attempts of three launches each, to points that differ from one attempt to
// the next, solved or reset in turn; a damaged line after every tenth.
void WriteAttempts(const fs::path& file, int attempts) {
  std::ofstream out(file, std::ios::binary);
  out << Cp("Сеанс работы начался 02.01.2026 в 08:00:00 с уроком LESSON\r\n");
  const std::string start = Cp(" - Начало задачи 1\r\n"), moved = Cp(" - Уплыл в точку ");
  const std::string solved = Cp(" - Задача решена\r\n"), reset = Cp(" - Задача приведена в исходное состояние\r\n");
  int64_t t = 8 * 3600;
  for (int i = 0; i < attempts; ++i) {
    out << Clock(t) << start;
    for (int k = 1; k <= 3; ++k)
      out << Clock(t) << moved << (i + k) % 27 - 13 << ',' << (i / 27 + k) % 19 - 9 << "\r\n";
    out << Clock(t) << (i % 2 == 0 ? solved : reset);
    if (i % 10 == 0) out << "08:0\x01\x1b[2J\r\n";
    t += 7;
  }
  out << Clock(t) << Cp(" - Закончили работу\r\n") << std::string(33, '-') << "\r\n";
}

// A protocol of 64 MB: the first line and then one line over and over,
// written a line at a time (the benchmark's own memory stays small, so that
// the peak it measures is the report's).
void WriteFilled(const fs::path& file, const std::string& head, const std::string& line) {
  std::ofstream out(file, std::ios::binary);
  const std::string first = Cp("Сеанс работы начался 02.01.2026 в 08:00:00 с уроком LESSON\r\n") + head;
  out << first;
  for (std::size_t size = first.size(); size + line.size() <= kLargestProtocol; size += line.size()) out << line;
}

// kvtool report on the protocol, its time and its peak resident memory.
benchtask::KvtoolRun Report(const fs::path& folder, const std::string& protocol) {
  return benchtask::RunKvtool(folder, {"report", "LESSON", protocol, "-o", (folder / "report.html").string()});
}

void Measure(benchmark::State& state, const fs::path& folder, const std::string& protocol, double attempts) {
  double peak = 0, seconds = 0;
  for (auto _ : state) {
    const benchtask::KvtoolRun run = Report(folder, protocol);
    if (run.code != 0) {
      state.SkipWithError("kvtool report failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mb);
    seconds += run.seconds;
  }
  state.counters["peak_MB"] = peak;
  state.counters["page_MB"] = static_cast<double>(fs::file_size(folder / "report.html")) / (1 << 20);
  state.counters["protocol_MB"] = static_cast<double>(fs::file_size(folder / protocol)) / (1 << 20);
  if (attempts > 0) state.counters["us/attempt"] = seconds / static_cast<double>(state.iterations()) / attempts * 1e6;
  if (peak >= kPeakLimitMb) state.SkipWithError("the report's peak memory is over 200 MB");
}

void BM_Attempts(benchmark::State& state) {
  const fs::path folder = Folder();
  WriteLesson(folder);
  const int attempts = static_cast<int>(state.range(0));
  const std::string protocol = "ATTEMPTS" + std::to_string(attempts) + ".TXT";
  WriteAttempts(folder / protocol, attempts);
  Measure(state, folder, protocol, attempts);
  fs::remove(folder / protocol);
}
BENCHMARK(BM_Attempts)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The largest protocols: one attempt of launches, attempts without a move,
// damaged lines.
void BM_Largest(benchmark::State& state) {
  const fs::path folder = Folder();
  WriteLesson(folder);
  std::string head, line;
  double attempts = 0;
  switch (state.range(0)) {
    case 0:
      state.SetLabel("one attempt of launches");
      head = Cp("08:00:01 - Начало задачи 1\n");
      line = Cp("08:00:02 - Уплыл в точку 1,0\n");
      break;
    case 1:
      state.SetLabel("attempts without a move");
      line = Cp("08:00:01 - Начало задачи 1\n");
      attempts = static_cast<double>(kLargestProtocol / line.size());
      break;
    default:
      state.SetLabel("damaged lines");
      line = "\x01\n";
      break;
  }
  const std::string protocol = "LARGEST" + std::to_string(state.range(0)) + ".TXT";
  WriteFilled(folder / protocol, head, line);
  Measure(state, folder, protocol, attempts);
  fs::remove(folder / protocol);
}
BENCHMARK(BM_Largest)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
