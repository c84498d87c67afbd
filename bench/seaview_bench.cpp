// The full redraw of the sea view (field strips, every drawn item, the frame
// and the copy to the screen, all marks off and on again), as it runs after
// every move and scroll: a bases task with its marks and a track of 1000 items.
#include <benchmark/benchmark.h>

#include "bench_task.h"

#include <filesystem>
#include <string>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/sea_view.h"
#include "shell/prepare_task.h"
#include "shell/program_resources.h"
#include "shell/startup.h"

namespace {

// Sets up the task once for all the benchmarks; false without a resource file.
bool SetUpTask() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = benchtask::StartTask("seaview_bench.kve") ? 1 : 0;
  if (ready == 0) return false;

  // A track of 500 moves that snakes across the field without retracing
  // itself, so that every segment and every diamond is an item of its own.
  auto point = [](int i) {
    const int row = i / 25;
    const int column = row % 2 == 0 ? i % 25 : 24 - i % 25;
    return seaview::WorldToChart(column - 12, row - 10);
  };
  for (int i = 0; i < 500; ++i) {
    const seaview::ChartPoint from = point(i);
    const seaview::ChartPoint to = point(i + 1);
    seaview::AddSegment(from.x, from.y, to.x, to.y, 11, seaview::kThick, seaview::kSolid, seaview::kTrackGroup, 0);
    seaview::AddPoint(from.x, from.y, 11, seaview::kTrackGroup, 3);
  }
  return true;
}

// The whole redraw, and each of its three steps alone to show where the time goes.
template <void (*Step)()>
void BM_Redraw(benchmark::State& state) {
  if (!SetUpTask()) {
    state.SkipWithError("the build has not written bin/KVERTI.PCD");
    return;
  }
  state.counters["items"] = seaview::ItemCount();
  for (auto _ : state) {
    Step();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Redraw<seaview::FullRedraw>)->Name("FullRedraw/BasesTaskWith1000TrackItems")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw<seaview::ShowFieldBackground>)->Name("FullRedraw/ShowFieldBackground")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw<seaview::RedrawItems>)->Name("FullRedraw/RedrawItems")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw<seaview::RefreshView>)->Name("FullRedraw/RefreshView")->Unit(benchmark::kMillisecond);

}  // namespace
