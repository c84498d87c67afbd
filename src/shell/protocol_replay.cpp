// The replay of an attempt: the protocol's moves applied to the ship from the
// world origin, where every task starts, and checked against the task's mode,
// route and bases, as the task model holds them.
#include "shell/protocol_replay.h"

#include <bitset>

#include "base/message_catalog.h"
#include "lesson/task.h"
#include "simulation/model/task_model.h"

namespace shell {

namespace {

std::string Number(int n) { return std::to_string(n); }

}  // namespace

// Goes through the events in their order, carrying one ship point along, and returns at the first
// mismatch. *out is assigned only after the last event, so on a mismatch the caller finds it
// unchanged; a null out turns the call into a mere check.
std::optional<ReplayMismatch> ReplayAttempt(const lesson::Lesson& lesson, const TaskAttempt& attempt,
                                            AttemptReplay* out) {
  const int task = attempt.Task;
  lesson::Task selected;
  if (lesson::SelectTask(lesson, static_cast<unsigned>(task), selected) != lesson::LessonError::kNone) {
    return ReplayMismatch{attempt.StartLine, base::TrN("task {0} is not in the lesson, which has {1} task",
                                                       "task {0} is not in the lesson, which has {1} tasks",
                                                       lesson.TaskCount(), {Number(task), Number(lesson.TaskCount())})};
  }
  const simulation::Task model(selected);
  const lesson::TaskModes& modes = model.Modes();
  AttemptReplay replay;
  replay.LegCount = model.LegCount();
  replay.BaseCount = model.BaseCount();
  // Indexed by the number as the protocol gives it, from 1, so bit 0 stays unset and a leg or base
  // named twice counts once. The range checks below admit nothing above the task's own counts,
  // which must stay under 256, since set() throws beyond that.
  std::bitset<256> legs;
  std::bitset<256> bases;
  TrackPoint ship;
  // Room for every move at once: a long attempt's track never stands in memory twice.
  replay.Moves.reserve(attempt.Events.size());

  // Each call passes 1 or -1 for one pupil and 0 for the other. A step's line names no point, so
  // the new one is worked out from the ship's last place; a lost step line therefore shifts the
  // rest of the track.
  auto step = [&](const ProtocolEvent& e, int8_t l, int8_t r) -> std::optional<ReplayMismatch> {
    if (!modes.PupilStepMode)
      return ReplayMismatch{e.Line,
                            base::Tr("a pupil's step in task {0}, which is not played in pupil steps", {Number(task)})};
    const simulation::Displacement d = simulation::ShipDisplacement(model.Data().record, l, r);
    const TrackPoint to{ship.X + d.Dx, ship.Y + d.Dy};
    // l is 0 exactly when the right pupil stepped, so it tells whose move this was.
    replay.Moves.push_back({ship, to, l == 0, e.Line});
    ship = to;
    return std::nullopt;
  };

  for (const ProtocolEvent& e : attempt.Events) {
    std::optional<ReplayMismatch> mismatch;
    switch (e.Kind) {
      case ProtocolEventKind::kMovedTo:
        if (modes.PupilStepMode)
          return ReplayMismatch{
              e.Line, base::Tr("a launch of the engines in task {0}, which is played in pupil steps", {Number(task)})};
        // The line names the point reached, not a displacement, so after a lost line the next move
        // still ends in the right place.
        replay.Moves.push_back({ship, {e.X, e.Y}, false, e.Line});
        ship = {e.X, e.Y};
        break;
      case ProtocolEventKind::kLeftStepUp: mismatch = step(e, 1, 0); break;
      case ProtocolEventKind::kLeftStepDown: mismatch = step(e, -1, 0); break;
      case ProtocolEventKind::kRightStepUp: mismatch = step(e, 0, 1); break;
      case ProtocolEventKind::kRightStepDown: mismatch = step(e, 0, -1); break;
      case ProtocolEventKind::kRefusedMove:
        // The ship is left where it was, so the next move starts from the same point.
        replay.Refused.push_back({ship, {e.X, e.Y}, e.Line});
        break;
      case ProtocolEventKind::kLegDone:
      case ProtocolEventKind::kRouteDone: {
        // The last leg is told by its own line; the others by their number.
        const int leg = e.Kind == ProtocolEventKind::kRouteDone ? replay.LegCount : e.Number;
        // Has to come before the range check: for kRouteDone leg is LegCount, here 0, and the
        // mismatch would be told as a leg out of range.
        if (replay.LegCount == 0)
          return ReplayMismatch{e.Line, base::Tr("a route leg sailed in task {0}, which has no route", {Number(task)})};
        // With 4 legs, kLegDone may name 1 to 3 and kRouteDone stands for 4. A kLegDone naming 4
        // says that another leg followed, so the route sailed was longer than this lesson's.
        if (leg < 1 || leg > replay.LegCount || (e.Kind == ProtocolEventKind::kLegDone && leg == replay.LegCount))
          return ReplayMismatch{e.Line, base::TrN("route leg {0} sailed, but the route of task {1} has {2} leg",
                                                  "route leg {0} sailed, but the route of task {1} has {2} legs",
                                                  static_cast<unsigned long>(replay.LegCount), {Number(leg), Number(task), Number(replay.LegCount)})};
        // The order of the legs is not checked: lines for 1 and 3 alone pass and give LegsDone 2,
        // since a protocol may have lost a line.
        legs.set(static_cast<std::size_t>(leg));
        break;
      }
      case ProtocolEventKind::kFloatingBase:
      case ProtocolEventKind::kHiddenBase: {
        const bool hidden = e.Kind == ProtocolEventKind::kHiddenBase;
        const int b = e.Number;
        if (replay.BaseCount == 0)
          return ReplayMismatch{e.Line, base::Tr("a base reached in task {0}, which has no bases", {Number(task)})};
        if (b < 1 || b > replay.BaseCount)
          return ReplayMismatch{e.Line, base::TrN("base {0} reached, but task {1} has {2} base",
                                                  "base {0} reached, but task {1} has {2} bases",
                                                  static_cast<unsigned long>(replay.BaseCount), {Number(b), Number(task), Number(replay.BaseCount)})};
        // Bases are numbered from 1 and stored from 0; the range check above must come first to
        // keep the index inside.
        if (model.Data().bases[static_cast<std::size_t>(b - 1)].Hidden() != hidden)
          return ReplayMismatch{e.Line,
                                base::Tr(hidden ? base::N_("base {0} of task {1} is a floating base, not a hidden one")
                                                : base::N_("base {0} of task {1} is a hidden base, not a floating one"),
                                         {Number(b), Number(task)})};
        bases.set(static_cast<std::size_t>(b));
        break;
      }
    }
    // Only step() leaves its mismatch here; the other cases return theirs directly.
    if (mismatch) return mismatch;
  }
  replay.End = ship;
  replay.LegsDone = static_cast<int>(legs.count());
  replay.BasesDone = static_cast<int>(bases.count());
  if (out != nullptr) *out = std::move(replay);
  return std::nullopt;
}

}  // namespace shell
