// kvtool lesson check on the largest tasks a lesson can hold: a chart of one
// pixel a unit (the field's 523,745 whole points), thrust range 8 (289
// moves), 32 bases spread over the -128..127 that bases hold, every third
// one hidden. Shapes: a tank of 255; a tank of 20, which ends walks halfway
// across; no fuel with a drift that takes every move to the right (the bases
// reach one another one way only); engines of two units with one base on an
// odd point, so that the walks cover all they can reach and never find it;
// a steep chart of as many whole points, whose field is a narrow band
// across the whole 16-bit plane. Then lessons of 99 tasks of each shape,
// which must be checked within a second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"

namespace {

const char kFine[] = "chart = { x = [1, 0], y = [0, -1] }\n";
const std::string kShapes[] = {std::string(kFine) + "fuel = 255\n", std::string(kFine) + "fuel = 20\n",
                               std::string(kFine) + "drift = [9, 0]\n",
                               std::string(kFine) + "fuel = 255\nleft_engine = [2, 0]\nright_engine = [0, 2]\n",
                               "chart = { x = [127, 1], y = [126, 1] }\nfuel = 255\n"};

std::string Task(int shape) {
  std::string text = "[[task]]\nconditions = \"Bench\"\nthrust_range = 8\n";
  text += kShapes[shape];
  text += "bases = [";
  for (int i = 0; i < 32; ++i) {
    // A 6 x 6 grid less its corners, each point moved a little off the grid.
    const int cell = i < 4 ? i + 1 : i < 28 ? i + 2 : i + 3;
    int x = -120 + (cell % 6) * 46 + (i * 7) % 11, y = -120 + (cell / 6) * 46 + (i * 5) % 13;
    if (shape == 3) {
      x &= ~1;
      y = i == 31 ? 3 : y & ~1;
    }
    text += (i ? ", " : "") + std::string("{ at = [") + std::to_string(x) + ", " + std::to_string(y) + "]" +
            (i % 3 == 0 ? ", hidden = true" : "") + " }";
  }
  return text + "]\n";
}

std::vector<uint8_t> Lesson(int shape, int tasks) {
  std::string text;
  for (int i = 0; i < tasks; ++i) text += Task(shape);
  const lesson_text::Compiled compiled = lesson_text::CompileLesson(text, "bench.toml");
  if (!compiled.ok()) {
    for (const auto& e : compiled.errors) std::cerr << e.Text() << "\n";
    std::exit(1);
  }
  return compiled.bytes;
}

void Check(benchmark::State& state, int shape, int tasks) {
  const std::vector<uint8_t> bytes = Lesson(shape, tasks);
  std::size_t warnings = 0;
  for (auto _ : state) warnings = lesson_text::CheckLesson(bytes).warnings.size();
  state.counters["tasks"] = tasks;
  state.counters["warnings"] = static_cast<double>(warnings);
}

void BM_CheckOneTask(benchmark::State& state) { Check(state, static_cast<int>(state.range(0)), 1); }
BENCHMARK(BM_CheckOneTask)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_CheckLessonOf99Tasks(benchmark::State& state) { Check(state, static_cast<int>(state.range(0)), 99); }
BENCHMARK(BM_CheckLessonOf99Tasks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
