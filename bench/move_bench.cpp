// What one move of the ship costs at the item list's limit: a bases task with
// its marks and the grid, a track of 999 moves (1998 items), all in the view, and a move of one
// world unit there and back that adds its segment and diamond (2000 items),
// slides the ship and redraws; the move's two items are erased again after
// each move, so that every move adds its own. The full redraw of the same
// chart runs beside it, for the ratio.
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
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "seaview/sea_view.h"
#include "shell/prepare_task.h"
#include "shell/program_resources.h"
#include "shell/startup.h"

namespace {

constexpr uint8_t kMoveGroup = 3;
constexpr int kCountedRuns = 20;

// Sets up the task once for all the benchmarks; false without a resource file.
bool SetUpTask() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = benchtask::StartTask("move_bench.kve") ? 1 : 0;
  if (ready == 0) return false;

  // A track that snakes across the view in steps of 10 pixels without
  // retracing itself, so that every segment and every diamond is an item of
  // its own and all of them are in sight.
  auto point = [](int i) {
    const int row = i / 50;
    const int column = row % 2 == 0 ? i % 50 : 49 - i % 50;
    return seaview::ChartPoint{static_cast<int16_t>(10 * column - 250), static_cast<int16_t>(10 * row - 100)};
  };
  for (int i = 0; i < 999; ++i) {
    const seaview::ChartPoint from = point(i);
    const seaview::ChartPoint to = point(i + 1);
    seaview::AddSegment(from.x, from.y, to.x, to.y, 11, seaview::kThick, seaview::kSolid, seaview::kTrackGroup, 0);
    seaview::AddPoint(from.x, from.y, 11, seaview::kTrackGroup, 3);
  }
  seaview::FullRedraw();
  return seaview::ItemCount() == 1998;
}

void BM_MoveAt2000Items(benchmark::State& state) {
  if (!SetUpTask()) {
    state.SkipWithError("the build has not written bin/KVERTI.PCD, or the track is not 1998 items");
    return;
  }
  const uint8_t ship = seaview::ChartModes().ShipSprite;
  int x = 0;
  for (auto _ : state) {
    x = 1 - x;
    seaview::MoveMarkTo(ship, x, 0, false, 12, seaview::kThick, kMoveGroup);
    state.counters["items"] = seaview::ItemCount();
    seaview::DeleteGroups(seaview::MakeGroupSet({kMoveGroup}));
  }
}
BENCHMARK(BM_MoveAt2000Items)->Unit(benchmark::kMillisecond);
// A fixed number of moves, for counting instructions (bench/callgrind_move.sh).
BENCHMARK(BM_MoveAt2000Items)->Name("BM_MoveAt2000Items/Counted")->Iterations(kCountedRuns);

void BM_FullRedrawAt2000Items(benchmark::State& state) {
  if (!SetUpTask()) {
    state.SkipWithError("the build has not written bin/KVERTI.PCD, or the track is not 1998 items");
    return;
  }
  seaview::AddSegment(0, 0, 20, 0, 12, seaview::kThick, seaview::kSolid, kMoveGroup, 0);
  seaview::AddPoint(0, 0, 12, kMoveGroup, 3);
  state.counters["items"] = seaview::ItemCount();
  for (auto _ : state) seaview::FullRedraw();
  seaview::DeleteGroups(seaview::MakeGroupSet({kMoveGroup}));
  seaview::FullRedraw();
}
BENCHMARK(BM_FullRedrawAt2000Items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawAt2000Items)->Name("BM_FullRedrawAt2000Items/Counted")->Iterations(kCountedRuns);

}  // namespace
