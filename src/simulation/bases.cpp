// The bases of a task: the set of bases still to be reached and the floating
// bases' marks.
#include "simulation/bases.h"

#include "lesson/task.h"
#include "seaview/marks.h"

namespace simulation {
namespace {

BaseSet g_remaining;

}  // namespace

void SetUpBases() {
  const lesson::CurrentTask& task = lesson::Current();
  // The loader keeps at most 32 bases; the count is held to the table all the
  // same, so that no base is read from outside it.
  const int count = task.base_count < lesson::kMaxBases ? task.base_count : lesson::kMaxBases;
  g_remaining.reset();
  for (int b = 1; b <= count; ++b) {
    g_remaining.set(static_cast<std::size_t>(b));
    const lesson::BaseEntry& base = task.bases[static_cast<std::size_t>(b - 1)];
    if (!base.Hidden()) seaview::AddMark(task.modes.BaseSprite, base.X, base.Y);
  }
}

BaseSet& RemainingBases() { return g_remaining; }

}  // namespace simulation
