// The lesson checker. Each task is selected exactly as the program selects
// it and handed to the task model, whose rules the checks ask: the moves the
// gauges allow, the field, the legs that have a line of their own, the fuel
// and the bases.
#include "lesson_text/lesson_check.h"

#include <algorithm>
#include <queue>
#include <set>
#include <tuple>
#include <utility>

#include "base/cp866.h"
#include "lesson/geometry.h"
#include "lesson/task.h"
#include "simulation/model/task_model.h"

namespace lesson_text {

namespace {

// The conditions box shows lines of at most 39 characters; 16 rows a line
// from row 10, one line's height of border, leaves room for 28 lines on the
// 480 rows of the screen.
constexpr std::size_t kConditionsWidth = 39;
constexpr std::size_t kConditionsLines = 28;
// Bases, route points and the coordinate tapes hold -128..127.
constexpr int kWorldReach = 128;

// Built by appending: GCC 12 warns falsely about a chain of + in a release build.
std::string Pair(int x, int y) {
  std::string out = "(";
  out.append(std::to_string(x)).append(", ").append(std::to_string(y)).push_back(')');
  return out;
}

void CheckConditions(const std::string& task, std::vector<std::string>& warnings) {
  const std::vector<uint8_t>& list = *lesson::Current().conditions;
  std::size_t lines = 0, length = 0;
  for (uint8_t b : list) {
    if (b == 255) break;
    if (b != 0) {
      ++length;
      continue;
    }
    ++lines;
    if (length > kConditionsWidth)
      warnings.push_back(task + ", conditions line " + std::to_string(lines) + ": " + std::to_string(length) +
                         " characters; the box shows " + std::to_string(kConditionsWidth));
    length = 0;
  }
  if (lines > kConditionsLines)
    warnings.push_back(task + ": the conditions have " + std::to_string(lines) + " lines; the box shows " +
                       std::to_string(kConditionsLines));
}

// Keys that change nothing in the task where they stand: each warning names
// the key as a lesson text writes it and says why it has no effect.

void CheckGrid(const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = lesson::Modes();
  if (modes.GridShown && !modes.PupilStepMode)
    warnings.push_back(task + ": 'grid' has no effect in engine mode; the grid is drawn only in \"pupils\" mode");
}

// A launch is checked against the aim point only in engine mode with an aid;
// elsewhere there is no prediction to leave out. The aid itself is never
// without effect: the pencil and the axes move and draw in every mode.
void CheckPrediction(const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = lesson::Modes();
  if (modes.PredictionRequired) return;
  if (modes.PupilStepMode)
    warnings.push_back(task + ": 'prediction = false' has no effect in \"pupils\" mode; no step is checked "
                              "against a prediction");
  else if (!modes.PencilAid && !modes.AxesAid)
    warnings.push_back(task + ": 'prediction = false' has no effect without an aid; only a launch with the "
                              "pencil or the axes is checked against a prediction");
}

void CheckOriginByHome(const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = lesson::Modes();
  if (modes.ManualOrigin && !modes.InstrumentsShown)
    warnings.push_back(task + ": 'origin_by_home' has no effect without instruments; Home moves the origin of "
                              "the coordinate tapes");
}

void CheckRightPupilColour(const std::string& task, std::vector<std::string>& warnings) {
  if ((lesson::Record().TrackFlags() & lesson::flag::kRightPupilColour) && !lesson::Modes().PupilStepMode)
    warnings.push_back(task + ": 'right_pupil_colour' has no effect in engine mode; it colours the steps of the "
                              "right pupil");
}

// Without gauges the disabled levels are never offered anyway.
void CheckDisabledLevels(const std::string& task, std::vector<std::string>& warnings) {
  if (!lesson::Modes().PupilStepMode) return;
  const lesson::TaskRecord& record = lesson::Record();
  const std::pair<const char*, uint32_t> sets[] = {{"left_disabled", record.LeftDisabledLevels()},
                                                   {"right_disabled", record.RightDisabledLevels()}};
  for (const auto& [key, set] : sets)
    if (set != 0)
      warnings.push_back(task + ": '" + key + "' has no effect in \"pupils\" mode; there are no thrust gauges");
}

void CheckBasesBesideRoute(const std::string& task, std::vector<std::string>& warnings) {
  const lesson::CurrentTask& current = lesson::Current();
  if (current.modes.RouteTask && current.base_count > 0)
    warnings.push_back(task +
                       ": 'bases' have no effect in a task with a route; a route task neither shows nor counts them");
}

void CheckFuelOutWithoutFuel(const std::string& task, std::vector<std::string>& warnings) {
  if (!lesson::Modes().FuelInUse && lesson::Record().FuelOutTask() != 0)
    warnings.push_back(task + ": 'fuel_out_task' has no effect without 'fuel'");
}

void CheckKeysWithoutEffect(const std::string& task, std::vector<std::string>& warnings) {
  CheckGrid(task, warnings);
  CheckPrediction(task, warnings);
  CheckOriginByHome(task, warnings);
  CheckRightPupilColour(task, warnings);
  CheckDisabledLevels(task, warnings);
  CheckBasesBesideRoute(task, warnings);
  CheckFuelOutWithoutFuel(task, warnings);
}

void CheckRoute(const std::string& task, const simulation::Task& model, std::vector<std::string>& warnings) {
  const std::vector<simulation::Displacement> moves = model.Moves();
  const int count = model.LegCount();
  const simulation::RouteTable& route = model.Route();
  for (int i = 1; i <= count; ++i) {
    const simulation::RouteSegment& s = route[static_cast<std::size_t>(i)];
    const std::string leg = task + ", leg " + std::to_string(i) + " " + Pair(s.FromX, s.FromY) + " -> " +
                            Pair(s.ToX, s.ToY);
    if (!model.LegHasOwnLine(i))
      warnings.push_back(leg + ": retraces an earlier leg on the chart, so it has no line of its own");
    const simulation::Displacement need{static_cast<int16_t>(s.ToX - s.FromX), static_cast<int16_t>(s.ToY - s.FromY)};
    if (std::find(moves.begin(), moves.end(), need) == moves.end())
      warnings.push_back(leg + ": no " + (model.Modes().PupilStepMode ? "single step" : "allowed thrust pair") +
                         " sails " + Pair(need.Dx, need.Dy) + " in one move");
    else if (!model.OnField(s.ToX, s.ToY))
      warnings.push_back(leg + ": ends outside the field");
  }
  if (model.Modes().FuelInUse && count > model.FullTank())
    warnings.push_back(task + ": the route needs " + std::to_string(count) + " moves; the fuel lasts " +
                       std::to_string(model.FullTank()));
}

// Which bases the ship can reach from the origin over whole points of the
// field, each move paid with a unit of fuel when fuel is in use: stopping on
// a floating base fills the tank, and so does calling up a submarine, which
// needs fuel left after the move (an empty tank ends the task first). The
// bases' points are looked up in a table of the field's points, so that a
// step costs the same whatever the number of bases.
void CheckBases(const std::string& task, const simulation::Task& model, std::vector<std::string>& warnings) {
  const lesson::CurrentTask& current = model.Data();
  const int count = model.BaseCount();
  const lesson::FieldBounds box = model.Bounds();
  if (box.x_min > box.x_max || box.y_min > box.y_max) return;
  const std::vector<simulation::Displacement> moves = model.Moves();
  const int width = box.x_max - box.x_min + 1, height = box.y_max - box.y_min + 1;
  const std::size_t points = static_cast<std::size_t>(width) * height;
  auto index = [&](int x, int y) { return static_cast<std::size_t>(x - box.x_min) * height + (y - box.y_min); };
  auto inside = [&](int x, int y) { return x >= box.x_min && x <= box.x_max && y >= box.y_min && y <= box.y_max; };

  std::vector<int8_t> in_field(points, -1);
  auto on_field = [&](int x, int y) {
    if (!inside(x, y)) return false;
    int8_t& known = in_field[index(x, y)];
    if (known < 0) known = model.OnField(x, y) ? 1 : 0;
    return known == 1;
  };
  // What stands on each point: bit 1 a floating base, bit 2 a hidden one.
  constexpr uint8_t kFloating = 1, kHidden = 2;
  std::vector<uint8_t> base_at(points, 0);
  for (int b = 0; b < count; ++b) {
    const lesson::BaseEntry& base = current.bases[static_cast<std::size_t>(b)];
    if (!inside(base.X, base.Y)) continue;
    uint8_t& here = base_at[index(base.X, base.Y)];
    if (model.FloatingBaseAt(base.X, base.Y)) here |= kFloating;
    if (model.HiddenBaseAt(base.X, base.Y)) here |= kHidden;
  }

  const bool fuel = current.modes.FuelInUse;
  const int full = fuel ? model.FullTank() : 1;
  // The most fuel the ship can have standing on each point (-1: never there).
  std::vector<int> best(points, -1);
  std::vector<bool> stopped(points, false);  // arrived by a move
  std::priority_queue<std::tuple<int, int, int>> queue;
  if (inside(0, 0)) {
    best[index(0, 0)] = full;
    queue.emplace(full, 0, 0);
  }
  while (!queue.empty()) {
    const auto [f, x, y] = queue.top();
    queue.pop();
    if (f < best[index(x, y)] || f == 0) continue;
    for (const simulation::Displacement& d : moves) {
      const int nx = x + d.Dx, ny = y + d.Dy;
      if (!on_field(nx, ny)) continue;
      const std::size_t i = index(nx, ny);
      int nf = model.FuelAfterMove(static_cast<int16_t>(f));
      stopped[i] = true;
      if ((base_at[i] & kFloating) != 0 || (nf > 0 && (base_at[i] & kHidden) != 0)) nf = full;
      if (nf > best[i]) {
        best[i] = nf;
        queue.emplace(nf, nx, ny);
      }
    }
  }

  for (int b = 0; b < count; ++b) {
    const lesson::BaseEntry& base = current.bases[static_cast<std::size_t>(b)];
    bool reached = false;
    if (inside(base.X, base.Y)) {
      const std::size_t i = index(base.X, base.Y);
      // A floating base counts when a move stops on it; a submarine when the
      // ship stands over it with the task still running.
      reached = base.Hidden() ? (best[i] > 0 || (base.X == 0 && base.Y == 0)) : stopped[i];
    }
    if (!reached)
      warnings.push_back(task + ", base " + std::to_string(b + 1) + " " + Pair(base.X, base.Y) + ": cannot be " +
                         (base.Hidden() ? "found" : "reached") + " within the field" + (fuel ? " and the fuel" : ""));
  }
}

}  // namespace

CheckResult CheckLesson(const std::vector<uint8_t>& bytes) {
  CheckResult result;
  const lesson::LessonError error = lesson::ParseLesson(bytes.data(), bytes.size());
  if (error != lesson::LessonError::kNone) {
    result.error = base::ToUtf8(lesson::LessonErrorMessage(error));
    return result;
  }
  const int count = lesson::TaskCount();
  if (count == 0) {
    lesson::ResetLesson();
    result.error = "the lesson has no tasks";
    return result;
  }
  for (int n = 1; n <= count; ++n) {
    if (lesson::SelectTask(static_cast<unsigned>(n)) != lesson::LessonError::kNone) break;
    const std::string task = "task " + std::to_string(n);
    const lesson::TaskRecord& record = lesson::Record();
    const lesson::TaskModes& modes = lesson::Modes();
    std::vector<std::string>& warnings = result.warnings;

    CheckConditions(task, warnings);
    CheckKeysWithoutEffect(task, warnings);
    if (modes.FuelInUse && (record.FuelOutTask() < 1 || record.FuelOutTask() > count))
      warnings.push_back(task + ": the fuel-out task " + std::to_string(record.FuelOutTask()) +
                         " is not in the lesson; the work ends when the fuel runs out");
    if (record.XUnitDx() * record.YUnitDy() - record.XUnitDy() * record.YUnitDx() == 0) {
      warnings.push_back(task + ": the chart's two steps are parallel; the field has no world image");
      continue;
    }
    const simulation::Task model(lesson::Current());
    const lesson::FieldBounds& box = model.Bounds();
    if (box.x_min < -kWorldReach || box.x_max > kWorldReach || box.y_min < -kWorldReach || box.y_max > kWorldReach)
      warnings.push_back(task + ": the field reaches x " + std::to_string(box.x_min) + ".." +
                         std::to_string(box.x_max) + ", y " + std::to_string(box.y_min) + ".." +
                         std::to_string(box.y_max) + ", beyond the -128..127 that positions and tapes hold");

    if (modes.RouteTask) CheckRoute(task, model, warnings);
    if (modes.BasesTask) CheckBases(task, model, warnings);
  }
  lesson::ResetLesson();
  return result;
}

}  // namespace lesson_text
