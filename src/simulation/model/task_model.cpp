// The task model's rules: the launch and the pupils' steps with the
// prediction check, the field's edge, the fuel, the route and the floating
// bases; the aids' moves; the submarine, the origin of the instruments, the
// pupil's lines; and the three tests that end a task.
#include "simulation/model/task_model.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/text.h"

namespace simulation {

namespace {

// Rounded to the nearest whole point (halves to even), held within 16 bits.
int16_t Rounded(long double v) { return lesson::SaturateToInt16(std::nearbyint(v)); }

// The two numbers are joined by a bare comma, so (3, -2) becomes 3,-2. The protocol lines for
// refused and for made launches both use this form.
std::string Point(int16_t x, int16_t y) { return base::IntToText(x) + "," + base::IntToText(y); }

Step EventStep(std::string text) {
  Step s;
  s.kind = Step::Kind::kEvent;
  s.text = std::move(text);
  return s;
}

Step NoticeStep(Notice notice) {
  Step s;
  s.kind = Step::Kind::kNotice;
  s.notice = notice;
  return s;
}

Step PlainStep(Step::Kind kind) {
  Step s;
  s.kind = kind;
  return s;
}

Step CellStep(Step::Kind kind, Cell cell) {
  Step s;
  s.kind = kind;
  s.cell = cell;
  return s;
}

Step NumberStep(Step::Kind kind, int number) {
  Step s;
  s.kind = kind;
  s.number = number;
  return s;
}

}  // namespace

// Each product is cut to 16 bits before the sum, and the sum is cut again, so a large value wraps
// instead of growing: a step of 20000 at thrust 2 gives 40000, which becomes -25536. The casts
// must stay in this order for the result to stay the same.
Displacement EngineDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r) {
  const auto dx =
      static_cast<int16_t>(static_cast<int16_t>(record.LeftStepX() * l) + static_cast<int16_t>(record.RightStepX() * r));
  const auto dy =
      static_cast<int16_t>(static_cast<int16_t>(record.LeftStepY() * l) + static_cast<int16_t>(record.RightStepY() * r));
  return {dx, dy};
}

// The drift is added once a move, whatever the thrust: with a left step of (2, 0), l = 3, r = 0
// and a drift of (0, -1) the ship moves by (6, -1). Thrusts of (0, 0) would give the drift alone;
// MoveShip returns before asking for that and Moves leaves the pair out.
Displacement ShipDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r) {
  const Displacement engines = EngineDisplacement(record, l, r);
  return {static_cast<int16_t>(engines.Dx + record.DriftX()), static_cast<int16_t>(engines.Dy + record.DriftY())};
}

Task::Task(const lesson::Task& task) : task_(task), bounds_(lesson::ComputeFieldBounds(task.record)) {
  const lesson::TaskModes& modes = task_.modes;
  const lesson::TaskRecord& record = task_.record;
  if (!modes.PupilStepMode) {
    // With no starting level to be had the gauge stands at 0, the same fallback that Moves uses.
    // In pupil-step mode both levels keep their 0 and are not used for moving.
    levels_[0] = lesson::StartLevel(record.ThrustRange(), record.LeftDisabledLevels()).value_or(0);
    levels_[1] = lesson::StartLevel(record.ThrustRange(), record.RightDisabledLevels()).value_or(0);
  }
  fuel_ = FullTank();
  // The pencil starts one point above the ship, and the aim follows it.
  if (modes.PencilAid) {
    pencil_ = {0, 1};
    aim_ = pencil_;
  }
  // This comes after the pencil, so in a task with both aids the aim starts on the origin while
  // the pencil stays at (0, 1). When the bounds do not hold the origin, the axes stay off the
  // chart until MoveAim brings them to a point inside.
  if (modes.AxesAid && bounds_.Holds(0, 0)) {
    aim_ = {0, 0};
    axes_placed_ = true;
  }
  const int legs = LegCount();
  if (legs > 0) {
    route_ = BuildRoute(task_.route.data(), legs);
    // Indexed by leg number, hence one entry more than there are legs; entry 0 is not used. Each
    // leg counts as having its own line until an earlier one is found to draw the same.
    own_line_.assign(static_cast<std::size_t>(legs) + 1, true);
    for (int i = 1; i <= legs; ++i) {
      remaining_legs_.set(static_cast<std::size_t>(i));
      const RouteSegment& a = route_[static_cast<std::size_t>(i)];
      // Each leg is compared with the earlier ones only, so the first of several legs that draw
      // alike keeps the line. With 32 legs this is at most 496 comparisons.
      for (int j = 1; j < i; ++j) {
        const RouteSegment& b = route_[static_cast<std::size_t>(j)];
        // The ends are compared as chart points, after the conversion, because what matters is
        // whether two legs look the same on the chart, not whether their world points are equal.
        if (lesson::SameChartLine(lesson::WorldToChart(record, a.FromX, a.FromY),
                                  lesson::WorldToChart(record, a.ToX, a.ToY),
                                  lesson::WorldToChart(record, b.FromX, b.FromY),
                                  lesson::WorldToChart(record, b.ToX, b.ToY))) {
          own_line_[static_cast<std::size_t>(i)] = false;
          break;
        }
      }
    }
  }
  // Bit 0 stays clear, as it does for the legs, so that none() in EndTests becomes true as soon as
  // the last numbered base is done.
  for (int b = 1; b <= BaseCount(); ++b) remaining_bases_.set(static_cast<std::size_t>(b));
}

// Without a route task the count is 0 even if the record holds route points, so loops over the
// legs do nothing.
int Task::LegCount() const {
  return task_.modes.RouteTask ? std::min<int>(task_.route_point_count, lesson::kMaxRoutePoints) : 0;
}

int Task::BaseCount() const {
  return task_.modes.BasesTask ? std::clamp<int>(task_.base_count, 0, lesson::kMaxBases) : 0;
}

// The range is tested before the vector is read, so a number outside 1..LegCount gives false. In a
// task without legs the vector is empty.
bool Task::LegHasOwnLine(int leg) const {
  return leg >= 1 && leg <= LegCount() && own_line_[static_cast<std::size_t>(leg)];
}

bool Task::OnField(long double x, long double y) const { return lesson::PointInField(task_.record, x, y); }

// Entry k belongs to x = x_min + k. A column without field points still gets an entry, with first
// = 1 and last = 0, because skipping it would shift all the later ones. Bounds that are the wrong
// way round give an empty list.
std::vector<Task::FieldRun> Task::FieldColumns() const {
  std::vector<FieldRun> runs;
  if (bounds_.x_min > bounds_.x_max || bounds_.y_min > bounds_.y_max) return runs;
  for (int x = bounds_.x_min; x <= bounds_.x_max; ++x) {
    const auto [first, last] = lesson::FieldRunAt(task_.record, x, bounds_.y_min, bounds_.y_max);
    FieldRun run;
    if (first <= last) run = {static_cast<int16_t>(first), static_cast<int16_t>(last)};
    runs.push_back(run);
  }
  return runs;
}

int16_t Task::FullTank() const { return task_.modes.FuelInUse ? task_.record.FuelAmount() : 0; }

// The test for fuel above 0 keeps the tank from going to -1, which FuelOut, comparing with exactly
// 0, would not take as empty.
int16_t Task::FuelAfterMove(int16_t fuel) const {
  return task_.modes.FuelInUse && fuel > 0 ? static_cast<int16_t>(fuel - 1) : fuel;
}

// The mode is tested too, because in a task without fuel the tank also reads 0 and must not end
// the task.
bool Task::FuelOut(int16_t fuel) const { return task_.modes.FuelInUse && fuel == 0; }

// All the task's bases are looked at, not just the remaining ones: a base reached before still
// refills the tank, as it does in ReachBases.
bool Task::FloatingBaseAt(int16_t x, int16_t y) const {
  return task_.modes.BasesTask && !FloatingBasesAt(task_.bases.data(), task_.base_count, x, y).empty();
}

bool Task::HiddenBaseAt(int16_t x, int16_t y) const {
  return task_.modes.BasesTask && !HiddenBasesAt(task_.bases.data(), task_.base_count, x, y).empty();
}

std::vector<Displacement> Task::Moves() const {
  const lesson::TaskRecord& record = task_.record;
  std::vector<std::pair<int8_t, int8_t>> thrusts;
  if (task_.modes.PupilStepMode) {
    thrusts = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  } else {
    // Collects the levels a gauge can be brought to by key presses: from the starting level it
    // follows NextLevel down and then up until there is no further level. These are the same calls
    // that StepOrGauge makes, so the search and the gauges agree.
    auto levels = [&](lesson::DisabledLevels disabled) {
      std::vector<int8_t> out;
      const std::optional<int8_t> start = lesson::StartLevel(record.ThrustRange(), disabled);
      if (!start) return std::vector<int8_t>{0};
      out.push_back(*start);
      // Both walks begin again at the starting level, which is already in the list and so is not
      // added twice.
      for (int direction : {-1, 1})
        for (auto v = lesson::NextLevel(*start, direction, record.ThrustRange(), disabled); v;
             v = lesson::NextLevel(*v, direction, record.ThrustRange(), disabled))
          out.push_back(*v);
      // The walk down yields its levels in falling order. Sorting puts the pairs, and with them
      // the moves, in rising order.
      std::sort(out.begin(), out.end());
      return out;
    };
    for (int8_t l : levels(record.LeftDisabledLevels()))
      for (int8_t r : levels(record.RightDisabledLevels()))
        if (l != 0 || r != 0) thrusts.emplace_back(l, r);  // both at 0: the engines do not start
  }
  // Different thrusts can move the ship alike: if both engines step by (1, 0), the pairs (1, 2)
  // and (2, 1) both give (3, 0) before drift. Only the first pair's displacement is kept.
  std::set<std::pair<int, int>> seen;
  std::vector<Displacement> moves;
  for (const auto& [l, r] : thrusts) {
    const Displacement d = ShipDisplacement(record, l, r);
    if (seen.insert({d.Dx, d.Dy}).second) moves.push_back(d);
  }
  return moves;
}

// Commands that break out of the switch go on to EndTests, even when they changed nothing. A reset
// returns at once, so its outcome cannot be replaced by one of the tests.
Result Task::Do(Command command) {
  Result out;
  const lesson::TaskModes& modes = task_.modes;
  switch (command) {
    // Both meanings of the key are passed along: the thrust pair for a pupil's step, the engine
    // and direction for a gauge. StepOrGauge picks one by the mode.
    case Command::kLeftUp: StepOrGauge(1, 0, Engine::kLeft, 1, out); break;
    case Command::kLeftDown: StepOrGauge(-1, 0, Engine::kLeft, -1, out); break;
    case Command::kRightUp: StepOrGauge(0, 1, Engine::kRight, 1, out); break;
    case Command::kRightDown: StepOrGauge(0, -1, Engine::kRight, -1, out); break;
    case Command::kLaunch:
      if (!modes.PupilStepMode) MoveShip(levels_[0], levels_[1], out);
      break;
    case Command::kPageUp: out.steps.push_back(PlainStep(Step::Kind::kPageUp)); break;
    case Command::kPageDown: out.steps.push_back(PlainStep(Step::Kind::kPageDown)); break;
    case Command::kResetOrigin:
      if (modes.InstrumentsShown && modes.ManualOrigin) MoveOriginToShip(out);
      break;
    case Command::kUserLine: ToggleUserLine(out); break;
    case Command::kAimRight: MoveAim(1, 0, out); break;
    case Command::kAimLeft: MoveAim(-1, 0, out); break;
    case Command::kAimUp: MoveAim(0, 1, out); break;
    case Command::kAimDown: MoveAim(0, -1, out); break;
    case Command::kEraseLines: out.steps.push_back(PlainStep(Step::Kind::kEraseLines)); break;
    case Command::kShowTrack: out.steps.push_back(PlainStep(Step::Kind::kShowTrack)); break;
    case Command::kResetTask: out.outcome = TaskOutcome::kReset; return out;
    case Command::kConditions: out.steps.push_back(PlainStep(Step::Kind::kConditions)); break;
    case Command::kHelp: out.steps.push_back(PlainStep(Step::Kind::kHelp)); break;
    case Command::kSubmarine: SurfaceSubmarine(out); break;
    // The menu's answer comes through MenuChoice.
    case Command::kTeacherMenu: return out;
    case Command::kNone: break;
  }
  EndTests(out);
  return out;
}

Result Task::MenuChoice(uint16_t item) {
  Result out;
  switch (item) {
    case 1: out.outcome = TaskOutcome::kNextTask; return out;
    case 2: out.outcome = TaskOutcome::kPreviousTask; return out;
    case 3: out.outcome = TaskOutcome::kTaskByNumber; return out;
    case 4: out.outcome = TaskOutcome::kEndOfWork; return out;
    default: break;
  }
  EndTests(out);
  return out;
}

// The ends of a task, after every command (one without effect too), in this
// order: a move that sails the last leg or reaches the last base with the
// last unit of fuel solves the task.
void Task::EndTests(Result& out) const {
  const lesson::TaskModes& modes = task_.modes;
  // An empty set counts as done, so a route task without legs is solved by the first command that
  // comes here. If a task has both a route and bases, finishing either one solves it.
  if (modes.RouteTask && remaining_legs_.none()) {
    out.outcome = TaskOutcome::kSolved;
  } else if (modes.BasesTask && remaining_bases_.none()) {
    out.outcome = TaskOutcome::kSolved;
  } else if (FuelOut(fuel_)) {
    out.steps.push_back(NoticeStep(Notice::kFuelOut));
    out.outcome = TaskOutcome::kFuelOut;
  }
}

// A key that moves the ship one pupil's step in pupil-step mode and sets a
// gauge in engine mode.
void Task::StepOrGauge(int8_t left, int8_t right, Engine engine, int direction, Result& out) {
  if (task_.modes.PupilStepMode) {
    MoveShip(left, right, out);
    return;
  }
  const lesson::TaskRecord& record = task_.record;
  const int side = engine == Engine::kLeft ? 0 : 1;
  const lesson::DisabledLevels disabled = side == 0 ? record.LeftDisabledLevels() : record.RightDisabledLevels();
  const std::optional<int8_t> next = lesson::NextLevel(levels_[side], direction, record.ThrustRange(), disabled);
  // At the end of the levels the gauge keeps its place and no step is reported.
  if (!next) return;
  levels_[side] = *next;
  Step s = NumberStep(Step::Kind::kGauge, *next);
  s.engine = engine;
  out.steps.push_back(std::move(s));
}

void Task::MoveShip(int8_t left, int8_t right, Result& out) {
  // The engines do not start: the ship does not even drift, and no fuel is used.
  if (left == 0 && right == 0) return;
  const lesson::TaskModes& modes = task_.modes;
  const Displacement step = ShipDisplacement(task_.record, left, right);

  // The check stands before any change of state, so a refused launch leaves the ship, the fuel and
  // the route as they were. It applies only to launches, and only when there is an aid to predict
  // with.
  if (!modes.PupilStepMode && modes.PredictionRequired && (modes.PencilAid || modes.AxesAid)) {
    // The aim must be on the landing point exactly, drift included: from (3, 0) with a
    // displacement of (2, 1) only an aim of (5, 1) lets the launch go on.
    const auto landing_x = static_cast<int16_t>(Rounded(ship_.x) + step.Dx);
    const auto landing_y = static_cast<int16_t>(Rounded(ship_.y) + step.Dy);
    if (static_cast<float>(landing_x) != aim_.x || static_cast<float>(landing_y) != aim_.y) {
      Step refusal = NoticeStep(Notice::kPredictFirst);
      refusal.to = aim_;
      refusal.cell = {landing_x, landing_y};
      out.steps.push_back(std::move(refusal));
      return;
    }
  }

  // The landing is computed in long double and not cut to 16 bits, so a launch far past the edge
  // is tested at the point it really asks for and cannot wrap back onto the field.
  const Landing landing = LandingOf(left, right);
  const long double to_x = landing.x;
  const long double to_y = landing.y;
  // A launch over the edge costs no fuel, and neither the route nor the bases are tested.
  if (!landing.on_field) {
    // The ship's mark comes to the top of the drawing order as for a move,
    // though it stays where it is.
    out.steps.push_back(PlainStep(Step::Kind::kShipOnTop));
    // The point asked for, its parts cut towards zero.
    out.steps.push_back(EventStep(std::string(event::kRefusedMove) +
                                  Point(lesson::SaturateToInt16(to_x), lesson::SaturateToInt16(to_y)) +
                                  std::string(event::kRefusedMoveEnd)));
    out.steps.push_back(NoticeStep(Notice::kOffTheEdge));
    return;
  }

  Step slide = PlainStep(Step::Kind::kSlideShip);
  slide.from = ship_;
  ship_ = {static_cast<float>(to_x), static_cast<float>(to_y)};
  slide.to = ship_;
  // Since (0, 0) was turned away above, a left part of 0 means that the right pupil made the step.
  slide.right_pupil =
      modes.PupilStepMode && (task_.record.TrackFlags() & lesson::flag::kRightPupilColour) != 0 && left == 0;
  // Copied out before the step is moved into the list. TestRoute needs the old position, and ship_
  // already holds the new one.
  const WorldPoint from = slide.from;
  out.steps.push_back(std::move(slide));

  // Must be set before ReachBases, because MoveOriginToShip takes the new origin from cell_.
  // SurfaceSubmarine also searches at this point later on.
  cell_ = {Rounded(to_x), Rounded(to_y)};
  if (modes.InstrumentsShown)
    out.steps.push_back(CellStep(Step::Kind::kTapes, {static_cast<int16_t>(cell_.X - origin_.X),
                                                      static_cast<int16_t>(cell_.Y - origin_.Y)}));

  if (modes.PupilStepMode) {
    // Exactly one of the two parts is nonzero in a pupil's step; its sign tells up from down.
    const bool up = (left != 0 ? left : right) == 1;
    if (left != 0)
      out.steps.push_back(EventStep(std::string(up ? event::kLeftStepUp : event::kLeftStepDown)));
    else
      out.steps.push_back(EventStep(std::string(up ? event::kRightStepUp : event::kRightStepDown)));
  } else {
    out.steps.push_back(EventStep(std::string(event::kMovedTo) +
                                  Point(lesson::SaturateToInt16(to_x), lesson::SaturateToInt16(to_y))));
  }

  // One unit a move, whatever the thrust; an empty tank stays at 0.
  if (modes.FuelInUse && fuel_ > 0) {
    // The unit is taken before the bases are tested, so a floating base reached with the last unit
    // brings the tank from 0 back to full, and EndTests then finds it full.
    fuel_ = FuelAfterMove(fuel_);
    out.steps.push_back(NumberStep(Step::Kind::kFuel, fuel_));
  }

  if (modes.RouteTask) TestRoute(from, ship_, out);
  if (modes.BasesTask) ReachBases(ship_, out);
}

// Nothing is rounded here. MoveShip, which launches through this same method, rounds the point for
// cell_ only afterwards.
Task::Landing Task::LandingOf(int8_t l, int8_t r, bool with_drift) const {
  const Displacement step = with_drift ? ShipDisplacement(task_.record, l, r) : EngineDisplacement(task_.record, l, r);
  Landing landing;
  landing.x = ship_.x + static_cast<long double>(step.Dx);
  landing.y = ship_.y + static_cast<long double>(step.Dy);
  landing.on_field = OnField(landing.x, landing.y);
  return landing;
}

std::vector<Task::Target> Task::Targets() const {
  std::vector<Target> targets;
  if (task_.modes.PupilStepMode) return targets;
  const int legs = LegCount();
  // If leg 1 is sailed, leg 2 runs from (3, 0) to (3, 4) and the ship is at (0, 0), the targets
  // are (3, 4) and then (3, 0), marked as a leg's start. With the ship on (3, 0) only (3, 4)
  // remains.
  for (int leg = 1; leg <= legs; ++leg) {
    if (!remaining_legs_.test(static_cast<std::size_t>(leg))) continue;
    const RouteSegment& s = route_[static_cast<std::size_t>(leg)];
    Target end;
    end.at = {s.ToX, s.ToY};
    end.leg = leg;
    targets.push_back(end);
    if (ship_.x != s.FromX || ship_.y != s.FromY) {
      Target start;
      start.at = {s.FromX, s.FromY};
      start.leg = leg;
      start.leg_start = true;
      targets.push_back(start);
    }
    break;  // only the lowest leg not yet sailed counts
  }
  for (int b = 1; b <= BaseCount(); ++b) {
    if (!remaining_bases_.test(static_cast<std::size_t>(b))) continue;
    // Bases are numbered from 1 but stored from 0.
    const lesson::BaseEntry& base = task_.bases[static_cast<std::size_t>(b - 1)];
    Target t;
    t.at = {base.X, base.Y};
    t.base = b;
    targets.push_back(t);
  }
  return targets;
}

bool Task::Reaches(const Landing& landing, const Target& target) const {
  if (!landing.on_field) return false;
  // Narrowed to float just as MoveShip stores the ship's position, so the comparison sees the
  // values that a real launch would leave in ship_.
  const auto x = static_cast<float>(landing.x), y = static_cast<float>(landing.y);
  if (target.base == 0) return x == target.at.X && y == target.at.Y;
  const lesson::BaseEntry& base = task_.bases[static_cast<std::size_t>(target.base - 1)];
  // Each kind is looked up as its own command does it: hidden bases at the rounded point, like
  // cell_ in SurfaceSubmarine, floating ones at the float position, like ReachBases.
  const std::vector<int> bases =
      base.Hidden() ? HiddenBasesAt(task_.bases.data(), task_.base_count, Rounded(landing.x), Rounded(landing.y))
                    : FloatingBasesAt(task_.bases.data(), task_.base_count, x, y);
  // More than one base may answer at a point, so the target's own number is searched for in the
  // list.
  return std::find(bases.begin(), bases.end(), target.base) != bases.end();
}

void Task::TestRoute(const WorldPoint& from, const WorldPoint& to, Result& out) {
  const int count = task_.route_point_count;
  const int s = SailedSegment(route_, remaining_legs_, count, from.x, from.y, to.x, to.y);
  if (s == 0) return;
  // Legs are sailed in rising order, so the one numbered count is the last and gets the closing
  // message instead of a numbered one.
  if (s < count) {
    out.steps.push_back(NoticeStep(Notice::kLegDone));
    out.steps.push_back(EventStep(std::string(event::kLegDone) + base::IntToText(s)));
  } else {
    out.steps.push_back(NoticeStep(Notice::kRouteDone));
    out.steps.push_back(EventStep(std::string(event::kRouteDone)));
  }
  // Clearing the bit makes the next leg the smallest one left, the only leg SailedSegment will
  // then accept. After the last leg the set is empty and EndTests solves the task.
  remaining_legs_.reset(static_cast<std::size_t>(s));
  // A leg that draws as an earlier one has no line of its own: the earlier
  // leg stays as it is and the task goes on.
  if (LegHasOwnLine(s)) out.steps.push_back(NumberStep(Step::Kind::kHideLeg, s));
}

void Task::ReachBases(const WorldPoint& at, Result& out) {
  const lesson::TaskModes& modes = task_.modes;
  // The remaining set is not asked, so a stop on a base reached before reports it and refills the
  // tank again; clearing its bit a second time changes nothing.
  for (int b : FloatingBasesAt(task_.bases.data(), task_.base_count, at.x, at.y)) {
    out.steps.push_back(NoticeStep(modes.InstrumentsShown ? Notice::kBaseWithInstruments : Notice::kBase));
    out.steps.push_back(EventStep(std::string(event::kFloatingBase) + base::IntToText(b)));
    // Without a manual origin, each floating base reached becomes the new origin of the
    // instruments, and the tapes go from the values MoveShip has just reported to (0, 0).
    if (modes.InstrumentsShown && !modes.ManualOrigin) MoveOriginToShip(out);
    remaining_bases_.reset(static_cast<std::size_t>(b));
    Refuel(out);
  }
}

// Enter: every hidden base under the ship surfaces, found or not before.
void Task::SurfaceSubmarine(Result& out) {
  if (!task_.modes.BasesTask) return;
  for (int b : HiddenBasesAt(task_.bases.data(), task_.base_count, cell_.X, cell_.Y)) {
    remaining_bases_.reset(static_cast<std::size_t>(b));
    const lesson::BaseEntry& base = task_.bases[static_cast<std::size_t>(b - 1)];
    out.steps.push_back(CellStep(Step::Kind::kSubmarineMark, {base.X, base.Y}));
    // The refill comes only with this command. A launch that arrives over a hidden base with its
    // last unit already gets the fuel-out outcome from its own EndTests, so the ship must arrive
    // with at least one unit left.
    Refuel(out);
    // The ship goes over the new mark, and both are shown.
    out.steps.push_back(PlainStep(Step::Kind::kShipOnTop));
    out.steps.push_back(NoticeStep(Notice::kSubmarine));
    out.steps.push_back(EventStep(std::string(event::kHiddenBase) + base::IntToText(b)));
  }
}

void Task::MoveAim(int8_t dx, int8_t dy, Result& out) {
  const lesson::TaskModes& modes = task_.modes;
  if (modes.PencilAid) {
    const long double to_x = pencil_.x + static_cast<long double>(dx);
    const long double to_y = pencil_.y + static_cast<long double>(dy);
    // The pencil is held to the field itself, while the axes below are held only to its bounds.
    if (OnField(to_x, to_y)) {
      Step jump = PlainStep(Step::Kind::kJumpPencil);
      jump.from = pencil_;
      pencil_ = {static_cast<float>(to_x), static_cast<float>(to_y)};
      jump.to = pencil_;
      // The prediction check in MoveShip reads aim_, so the aim must follow each move of the
      // pencil.
      aim_ = pencil_;
      out.steps.push_back(std::move(jump));
    } else {
      // Refused at the field's edge, the pencil still comes to the top.
      out.steps.push_back(PlainStep(Step::Kind::kPencilOnTop));
    }
  }
  // With both aids, one key moves the pencil first and then sets the axes one point further on:
  // from a pencil at (0, 1), aim right puts the pencil on (1, 1) and the axes on (2, 1).
  if (modes.AxesAid) {
    // From the aim point, which the pencil (in a task that gives both) has
    // just moved.
    const float x = aim_.x + dx;
    const float y = aim_.y + dy;
    // The bounds themselves are allowed.
    if (bounds_.Holds(x, y)) {
      aim_ = {x, y};
      axes_placed_ = true;
      // The line's start and the pending mark go along with every move of the axes, so that the
      // guide can be drawn from the step alone.
      Step place = CellStep(Step::Kind::kPlaceAxes, line_start_);
      place.to = aim_;
      place.pending = line_pending_;
      out.steps.push_back(std::move(place));
    }
  }
}

// Works in two presses: the first keeps the aim as the start, the second reports the line from the
// aim at that time back to the start. Pressing twice without moving gives a line whose two ends
// are the same point.
void Task::ToggleUserLine(Result& out) {
  if (!task_.modes.AxesAid) return;
  if (!line_pending_) {
    // Nothing shows yet: the guide comes with the next move of the axes.
    line_pending_ = true;
    line_start_ = {static_cast<int16_t>(std::nearbyint(static_cast<long double>(aim_.x))),
                   static_cast<int16_t>(std::nearbyint(static_cast<long double>(aim_.y)))};
    return;
  }
  line_pending_ = false;
  Step line = CellStep(Step::Kind::kUserLine, line_start_);
  line.to = aim_;
  out.steps.push_back(std::move(line));
}

// The instruments count from the ship from now on.
void Task::MoveOriginToShip(Result& out) {
  // The tapes show cell_ less origin_, which is (0, 0) from here until the next move.
  origin_ = cell_;
  out.steps.push_back(CellStep(Step::Kind::kTapes, {0, 0}));
}

// Fills the tank to the full amount, whatever was left in it, and reports the new level even if it
// was full already.
void Task::Refuel(Result& out) {
  if (!task_.modes.FuelInUse) return;
  fuel_ = FullTank();
  out.steps.push_back(NumberStep(Step::Kind::kFuel, fuel_));
}

}  // namespace simulation
