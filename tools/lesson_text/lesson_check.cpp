// The lesson checker. Each task is selected exactly as the program selects
// it and handed to the task model, whose rules the checks ask: the moves the
// gauges allow, the field, the legs that have a line of their own, the fuel
// and the bases.
#include "lesson_text/lesson_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "lesson/geometry.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"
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

// A walk's length that nothing limits, or no walk at all.
constexpr int kFar = std::numeric_limits<int>::max();

// How many moves a walk can make on a full tank, by the model's fuel rules:
// the last of them may stop on a floating base, whose refill comes before
// the task could end; a hidden base needs the task still running after the
// move that arrives, for the Enter (0: an Enter where the ship stands). At
// the start the first command is taken whatever the tank holds; after a
// refill the task goes on only when the full tank does not end it (-1:
// nothing more happens).
struct TankReach {
  int floating = kFar;
  int hidden = kFar;
};

TankReach MovesOnAFullTank(const simulation::Task& model, bool refilled) {
  int16_t fuel = model.FullTank();
  if (refilled && model.FuelOut(fuel)) return {-1, -1};
  for (int moves = 1;; ++moves) {
    const int16_t next = model.FuelAfterMove(fuel);
    if (model.FuelOut(next)) return {moves, moves - 1};
    if (next == fuel) return {};  // the tank never changes
    fuel = next;
  }
}

// Whether a walk of `walk` moves exists and keeps within `most`.
bool Within(int walk, int most) { return walk != kFar && walk <= most; }

void CheckConditions(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  const std::vector<uint8_t>& list = *t.conditions;
  std::size_t lines = 0, length = 0;
  for (uint8_t b : list) {
    if (b == 255) break;
    if (b != 0) {
      ++length;
      continue;
    }
    ++lines;
    if (length > kConditionsWidth)
      warnings.push_back(
          base::Tr("{0}, conditions line {1}: {2} characters; the box shows {3}",
                   {task, std::to_string(lines), std::to_string(length), std::to_string(kConditionsWidth)}));
    length = 0;
  }
  if (lines > kConditionsLines)
    warnings.push_back(base::Tr("{0}: the conditions have {1} lines; the box shows {2}",
                                {task, std::to_string(lines), std::to_string(kConditionsLines)}));
}

// Keys that change nothing in the task where they stand: each warning names
// the key as a lesson text writes it and says why it has no effect.

void CheckGrid(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = t.modes;
  if (modes.GridShown && !modes.PupilStepMode)
    warnings.push_back(
        base::Tr("{0}: 'grid' has no effect in engine mode; the grid is drawn only in \"pupils\" mode", {task}));
}

// A launch is checked against the aim point only in engine mode with an aid;
// elsewhere there is no prediction to leave out. The aid itself is never
// without effect: the pencil and the axes move and draw in every mode.
void CheckPrediction(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = t.modes;
  if (modes.PredictionRequired) return;
  if (modes.PupilStepMode)
    warnings.push_back(
        base::Tr("{0}: 'prediction = false' has no effect in \"pupils\" mode; no step is checked "
                 "against a prediction",
                 {task}));
  else if (!modes.PencilAid && !modes.AxesAid)
    warnings.push_back(
        base::Tr("{0}: 'prediction = false' has no effect without an aid; only a launch with the "
                 "pencil or the axes is checked against a prediction",
                 {task}));
}

void CheckOriginByHome(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  const lesson::TaskModes& modes = t.modes;
  if (modes.ManualOrigin && !modes.InstrumentsShown)
    warnings.push_back(
        base::Tr("{0}: 'origin_by_home' has no effect without instruments; Home moves the origin of "
                 "the coordinate tapes",
                 {task}));
}

void CheckRightPupilColour(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  if ((t.record.TrackFlags() & lesson::flag::kRightPupilColour) && !t.modes.PupilStepMode)
    warnings.push_back(
        base::Tr("{0}: 'right_pupil_colour' has no effect in engine mode; it colours the steps of the "
                 "right pupil",
                 {task}));
}

// Without gauges the disabled levels are never offered anyway.
void CheckDisabledLevels(const lesson::Task& t, const std::string& task, std::vector<std::string>& warnings) {
  if (!t.modes.PupilStepMode) return;
  const lesson::TaskRecord& record = t.record;
  const std::pair<const char*, uint32_t> sets[] = {{"left_disabled", record.LeftDisabledLevels()},
                                                   {"right_disabled", record.RightDisabledLevels()}};
  for (const auto& [key, set] : sets)
    if (set != 0)
      warnings.push_back(
          base::Tr("{0}: '{1}' has no effect in \"pupils\" mode; there are no thrust gauges", {task, key}));
}

void CheckBasesBesideRoute(const lesson::Task& current, const std::string& task,
                           std::vector<std::string>& warnings) {
  if (current.modes.RouteTask && current.base_count > 0)
    warnings.push_back(base::Tr(
        "{0}: 'bases' have no effect in a task with a route; a route task neither shows nor counts them", {task}));
}

// Every record holds its fuel-out task, with fuel or without: only the key
// that a teacher wrote into a text is without effect, never the field.
void CheckFuelOutWithoutFuel(const lesson::Task& t, const std::string& task, const std::set<std::string>* written,
                             std::vector<std::string>& warnings) {
  if (!t.modes.FuelInUse && written != nullptr && written->count("fuel_out_task") != 0)
    warnings.push_back(base::Tr("{0}: 'fuel_out_task' has no effect without 'fuel'", {task}));
}

// `written`: the keys of the task's text, or none for a lesson file.
void CheckKeysWithoutEffect(const lesson::Task& t, const std::string& task, const std::set<std::string>* written,
                            std::vector<std::string>& warnings) {
  CheckGrid(t, task, warnings);
  CheckPrediction(t, task, warnings);
  CheckOriginByHome(t, task, warnings);
  CheckRightPupilColour(t, task, warnings);
  CheckDisabledLevels(t, task, warnings);
  CheckBasesBesideRoute(t, task, warnings);
  CheckFuelOutWithoutFuel(t, task, written, warnings);
}

void CheckRoute(const std::string& task, const simulation::Task& model, std::vector<std::string>& warnings) {
  const std::vector<simulation::Displacement> moves = model.Moves();
  const int count = model.LegCount();
  const simulation::RouteTable& route = model.Route();
  for (int i = 1; i <= count; ++i) {
    const simulation::RouteSegment& s = route[static_cast<std::size_t>(i)];
    const std::string leg =
        base::Tr("{0}, leg {1} {2} -> {3}", {task, std::to_string(i), Pair(s.FromX, s.FromY), Pair(s.ToX, s.ToY)});
    if (!model.LegHasOwnLine(i))
      warnings.push_back(base::Tr("{0}: retraces an earlier leg on the chart, so it has no line of its own", {leg}));
    const simulation::Displacement need{static_cast<int16_t>(s.ToX - s.FromX), static_cast<int16_t>(s.ToY - s.FromY)};
    if (std::find(moves.begin(), moves.end(), need) == moves.end())
      warnings.push_back(
          model.Modes().PupilStepMode
              ? base::Tr("{0}: no single step sails {1} in one move", {leg, Pair(need.Dx, need.Dy)})
              : base::Tr("{0}: no allowed thrust pair sails {1} in one move", {leg, Pair(need.Dx, need.Dy)}));
    else if (!model.OnField(s.ToX, s.ToY))
      warnings.push_back(base::Tr("{0}: ends outside the field", {leg}));
  }
  // The legs do not refill the tank.
  const int lasts = MovesOnAFullTank(model, false).floating;
  if (count > lasts)
    warnings.push_back(base::Tr("{0}: the route needs {1} moves; the fuel lasts {2}",
                                {task, std::to_string(count), std::to_string(lasts)}));
}

// The whole points around a task's field as bits, with margins as wide as
// the longest moves, so that every move from a point of the field (or the
// origin, where the ship starts) lands in the table. The table's lines run
// along a basis of the world's whole points chosen for the field's shape
// (short, nearly square steps across it, found by reducing the basis under
// the spread of the field's points), so that even a field drawn on a steep
// oblique chart fills its table. Walks over it go breadth first, a layer a
// move; the moves that share their step across the lines are taken in
// strips of up to 64 neighbouring steps along them, one window of the
// table's bits each, so that a point costs a few word operations instead of
// one look-up per move.
class FieldWalks {
 public:
  FieldWalks(const simulation::Task& model, const std::vector<simulation::Displacement>& all_moves) {
    const lesson::FieldBounds& bounds = model.Bounds();
    const std::vector<simulation::Task::FieldRun> runs = model.FieldColumns();
    ChooseBasis(bounds.x_min, runs);
    // The table's extent: the field's points and the origin.
    long long a_min = 0, a_max = 0, b_min = 0, b_max = 0;
    auto widen = [&](int x, int y) {
      const auto [a, b] = Across(x, y);
      a_min = std::min(a_min, a), a_max = std::max(a_max, a), b_min = std::min(b_min, b), b_max = std::max(b_max, b);
    };
    for (std::size_t c = 0; c < runs.size(); ++c)
      if (runs[c].first <= runs[c].last) {
        // The ends of a run bound it along both lines of the table.
        widen(bounds.x_min + static_cast<int>(c), runs[c].first);
        widen(bounds.x_min + static_cast<int>(c), runs[c].last);
      }
    const long long lines = a_max - a_min + 1, length = b_max - b_min + 1;
    // A move longer than the table never joins two of its points.
    std::vector<std::pair<long long, long long>> moves;
    long long margin_a = 0, margin_b = 0;
    for (const simulation::Displacement& d : all_moves) {
      const auto [a, b] = Across(d.Dx, d.Dy);
      if (std::llabs(a) >= lines || std::llabs(b) >= length) continue;
      moves.emplace_back(a, b);
      margin_a = std::max(margin_a, std::llabs(a));
      margin_b = std::max(margin_b, std::llabs(b));
    }
    a_min_ = a_min - margin_a;
    b_min_ = b_min - margin_b;
    lines_ = lines + 2 * margin_a;
    stride_ = static_cast<std::size_t>(length + 2 * margin_b);
    const std::size_t points = static_cast<std::size_t>(lines_) * stride_;
    // Windows read up to 63 bits past a move's point, and a word beyond.
    const std::size_t words = points / 64 + 3;
    blocked_.assign(words, ~uint64_t{0});
    for (std::size_t c = 0; c < runs.size(); ++c) {
      const int x = bounds.x_min + static_cast<int>(c);
      for (int y = runs[c].first; y <= runs[c].last; ++y) Clear(blocked_, Index(x, y));
    }
    seen_.resize(words);
    target_bits_.assign(words, 0);
    forward_ = Strips(moves, 1);
    backward_ = Strips(moves, -1);
  }

  // The point (x, y) must lie in the table.
  std::size_t Index(int x, int y) const {
    const auto [a, b] = Across(x, y);
    return static_cast<std::size_t>(a - a_min_) * stride_ + static_cast<std::size_t>(b - b_min_);
  }
  // Whether a move may stop at the point (x, y).
  bool Open(int x, int y) const {
    const auto [a, b] = Across(x, y);
    return a >= a_min_ && a - a_min_ < lines_ && b >= b_min_ && static_cast<std::size_t>(b - b_min_) < stride_ &&
           !Test(blocked_, Index(x, y));
  }

  // The fewest moves from the point `source` to each of the points
  // `targets` (a walk of one move at least, so that a target on the source
  // is reached by coming back to it), the moves taken backwards when
  // `reversed`; kFar where no walk of at most `cap` moves gets there.
  std::vector<int> Walks(std::size_t source, bool reversed, int cap, const std::vector<std::size_t>& targets) {
    std::vector<int> found(targets.size(), kFar);
    std::size_t left = targets.size();
    for (std::size_t t : targets) Set(target_bits_, t);
    seen_ = blocked_;
    const std::vector<Strip>& strips = reversed ? backward_ : forward_;
    frontier_.assign(1, source);
    for (int depth = 1; depth <= cap && left > 0 && !frontier_.empty(); ++depth) {
      next_.clear();
      for (std::size_t p : frontier_) {
        for (const Strip& s : strips) {
          const std::size_t at = p + s.offset;  // wraps below 0 and back: the margin keeps it in the table
          uint64_t fresh = ~Window(seen_, at) & s.mask;
          while (fresh != 0) {
            const std::size_t q = at + static_cast<std::size_t>(std::countr_zero(fresh));
            fresh &= fresh - 1;
            Set(seen_, q);
            next_.push_back(q);
            if (!Test(target_bits_, q)) continue;
            for (std::size_t t = 0; t < targets.size(); ++t)
              if (targets[t] == q && found[t] == kFar) {
                found[t] = depth;
                --left;
              }
          }
        }
      }
      frontier_.swap(next_);
    }
    for (std::size_t t : targets) Clear(target_bits_, t);
    return found;
  }

 private:
  // The moves of one x step whose y steps lie in dy .. dy + 63: bit k of
  // the mask for y step dy + k; offset, the first one's step in the table.
  struct Strip {
    std::size_t offset = 0;
    uint64_t mask = 0;
  };

  std::vector<Strip> Strips(const std::vector<std::pair<long long, long long>>& moves, int sign) const {
    std::vector<std::pair<long long, long long>> steps;
    for (const auto& [a, b] : moves) steps.emplace_back(sign * a, sign * b);
    std::sort(steps.begin(), steps.end());
    std::vector<Strip> strips;
    for (std::size_t i = 0; i < steps.size();) {
      const auto [a, b] = steps[i];
      Strip s;
      s.offset = static_cast<std::size_t>(a * static_cast<long long>(stride_) + b);
      for (; i < steps.size() && steps[i].first == a && steps[i].second - b < 64; ++i)
        s.mask |= uint64_t{1} << (steps[i].second - b);
      strips.push_back(s);
    }
    return strips;
  }

  // The basis (u, v) of the world's whole points whose steps suit the
  // field: each step as short as it can be, measured against the spread of
  // the field's points (their covariance), so that the field spans few of
  // them either way; u and v are reduced as a pair of lattice vectors are.
  // A field of fewer than three points, or on a line, keeps the world's axes.
  void ChooseBasis(int x_min, const std::vector<simulation::Task::FieldRun>& runs) {
    long double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t c = 0; c < runs.size(); ++c) {
      if (runs[c].first > runs[c].last) continue;
      const long double x = x_min + static_cast<long double>(c), f = runs[c].first, l = runs[c].last;
      const long double k = l - f + 1, y = (f + l) / 2 * k;
      // The sum of the squares of f..l.
      const long double yy = (l * (l + 1) * (2 * l + 1) - (f - 1) * f * (2 * f - 1)) / 6;
      n += k, sx += k * x, sy += y, sxx += k * x * x, syy += yy, sxy += x * y;
    }
    if (n < 3) return;
    const long double cxx = sxx / n - sx / n * (sx / n), cyy = syy / n - sy / n * (sy / n);
    const long double cxy = sxy / n - sx / n * (sy / n);
    if (cxx * cyy - cxy * cxy <= 1e-9L * std::max(cxx * cyy, 1.0L)) return;
    // The length of a step against the spread: w' C^-1 w, but for a factor.
    auto norm = [&](const Vector& w) {
      const long double x = static_cast<long double>(w.x), y = static_cast<long double>(w.y);
      return cyy * x * x - 2 * cxy * x * y + cxx * y * y;
    };
    auto dot = [&](const Vector& p, const Vector& q) {
      return cyy * static_cast<long double>(p.x) * static_cast<long double>(q.x) -
             cxy * (static_cast<long double>(p.x) * static_cast<long double>(q.y) +
                    static_cast<long double>(p.y) * static_cast<long double>(q.x)) +
             cxx * static_cast<long double>(p.y) * static_cast<long double>(q.y);
    };
    Vector u{1, 0}, v{0, 1};
    if (norm(u) > norm(v)) std::swap(u, v);
    for (int round = 0; round < 64; ++round) {
      const long long m = std::llround(dot(u, v) / norm(u));
      v = {v.x - m * u.x, v.y - m * u.y};
      if (norm(v) >= norm(u)) break;
      std::swap(u, v);
    }
    // The coordinates of w in (u, v): the inverse of a matrix of
    // determinant +1 or -1.
    const long long det = u.x * v.y - u.y * v.x;
    to_a_ = {v.y * det, -v.x * det};
    to_b_ = {-u.y * det, u.x * det};
  }

  // The table's coordinates of a world point or move: the line and the
  // place along it.
  std::pair<long long, long long> Across(long long x, long long y) const {
    return {to_a_.x * x + to_a_.y * y, to_b_.x * x + to_b_.y * y};
  }

  static bool Test(const std::vector<uint64_t>& bits, std::size_t i) { return (bits[i / 64] >> (i % 64) & 1) != 0; }
  static void Set(std::vector<uint64_t>& bits, std::size_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
  static void Clear(std::vector<uint64_t>& bits, std::size_t i) { bits[i / 64] &= ~(uint64_t{1} << (i % 64)); }
  // Bits i .. i + 63.
  static uint64_t Window(const std::vector<uint64_t>& bits, std::size_t i) {
    const std::size_t w = i / 64;
    const unsigned shift = i % 64;
    return shift == 0 ? bits[w] : (bits[w] >> shift) | (bits[w + 1] << (64 - shift));
  }

  struct Vector {
    long long x = 0, y = 0;
  };
  Vector to_a_{1, 0}, to_b_{0, 1};  // the rows of the change to the table's coordinates
  long long a_min_ = 0, b_min_ = 0, lines_ = 0;
  std::size_t stride_ = 0;  // points a line
  std::vector<uint64_t> blocked_;  // off the field
  std::vector<uint64_t> seen_;
  std::vector<uint64_t> target_bits_;
  std::vector<Strip> forward_, backward_;
  std::vector<std::size_t> frontier_, next_;
};

// The points that some whole combination of the moves (each taken any
// number of times, forwards or back) lands on: a lattice, kept as the basis
// (a, b), (0, c) with a > 0 when any move goes along x, found as Euclid's
// algorithm finds a common divisor. A point off it is reached by no walk at
// all, whatever the field and the fuel.
class MoveLattice {
 public:
  explicit MoveLattice(const std::vector<simulation::Displacement>& moves) {
    for (const simulation::Displacement& m : moves) Add(m.Dx, m.Dy);
  }

  bool Holds(long long x, long long y) const {
    if (a_ == 0) return x == 0 && OnColumn(y);
    if (x % a_ != 0) return false;
    return OnColumn(y - x / a_ * b_);
  }

 private:
  void Add(long long x, long long y) {
    if (x != 0 || a_ != 0) {
      if (a_ == 0) {
        a_ = x;
        b_ = y;
        x = y = 0;
      }
      while (x != 0) {
        const long long q = a_ / x;
        a_ -= q * x;
        b_ -= q * y;
        std::swap(a_, x);
        std::swap(b_, y);
      }
      if (a_ < 0) {
        a_ = -a_;
        b_ = -b_;
      }
    }
    c_ = std::gcd(c_, std::llabs(y));
    if (c_ != 0) b_ %= c_;
  }
  bool OnColumn(long long y) const { return c_ == 0 ? y == 0 : y % c_ == 0; }

  long long a_ = 0, b_ = 0, c_ = 0;
};

// Whether the pupil can visit every base of the task in one walk from the
// origin: a floating base by stopping on it, a hidden one by an Enter where
// it lies, each arrival refilling the tank, which must not run dry between
// them. Bases may be visited again, so this asks only which bases can be
// sailed to from which within a full tank (any way over the field): the
// task can be solved when the start reaches every base and, of any two
// bases, one reaches the other, so that the groups of bases that reach one
// another line up one after the other. Sailing from a base to a base is
// answered from walks over the field from the origin and back to it where
// these bound the distance well enough, by a walk from the base elsewhere.
//
// The findings come without the task's name, which CheckBases puts in front
// of each: tasks alike in everything the walks see share them.
struct BaseFinding {
  const char* pattern;  // {0} the task, {1} and {2} the two values
  std::string first, second;
  // A text that counts something instead of the pattern: its form for the
  // count, made with the task's name (its {0}).
  std::function<std::string(const std::string& task)> counted;
};

std::vector<BaseFinding> FindBaseFaults(const simulation::Task& model) {
  std::vector<BaseFinding> findings;
  const lesson::Task& current = model.Data();
  const int count = model.BaseCount();
  const lesson::FieldBounds& box = model.Bounds();
  if (box.x_min > box.x_max || box.y_min > box.y_max) return findings;
  FieldWalks field(model, model.Moves());
  const bool fuel = current.modes.FuelInUse;
  const TankReach at_start = MovesOnAFullTank(model, false), refilled = MovesOnAFullTank(model, true);

  // The visits to make: the floating bases of a point, reached by a stop
  // there, and its hidden ones, found by an Enter there, each once however
  // many bases they are. The ship stands at the origin from the start;
  // elsewhere only on the field.
  struct Visit {
    std::size_t point = 0;
    bool at_origin = false;
    bool hidden = false;
    int base = 0;  // the first of them, from 1
  };
  std::vector<Visit> visits;
  std::vector<int> visit_of(static_cast<std::size_t>(count), -1);
  for (int b = 0; b < count; ++b) {
    const lesson::BaseEntry& base = current.bases[static_cast<std::size_t>(b)];
    const bool origin = base.X == 0 && base.Y == 0;
    const bool hidden = base.Hidden();
    if (!(hidden ? model.HiddenBaseAt(base.X, base.Y) : model.FloatingBaseAt(base.X, base.Y))) continue;
    if (!field.Open(base.X, base.Y) && !(hidden && origin)) continue;
    const std::size_t point = field.Index(base.X, base.Y);
    auto same = std::find_if(visits.begin(), visits.end(),
                             [&](const Visit& v) { return v.point == point && v.hidden == hidden; });
    if (same == visits.end()) {
      visits.push_back({point, origin, hidden, b + 1});
      same = visits.end() - 1;
    }
    visit_of[static_cast<std::size_t>(b)] = static_cast<int>(same - visits.begin());
  }
  const std::size_t n = visits.size();
  std::vector<std::size_t> points;
  for (const Visit& v : visits) points.push_back(v.point);
  auto limit = [&](const TankReach& reach, const Visit& to) { return to.hidden ? reach.hidden : reach.floating; };

  // From the origin and back to it (a stop at the origin takes a walk that
  // comes back there).
  const std::size_t origin = field.Index(0, 0);
  const std::vector<int> from_origin = field.Walks(origin, false, kFar, points);
  const std::vector<int> to_origin = field.Walks(origin, true, kFar, points);
  // The fewest moves between the origin and each visit's point.
  auto from0 = [&](std::size_t v) { return visits[v].at_origin ? 0 : from_origin[v]; };
  auto to0 = [&](std::size_t v) { return visits[v].at_origin ? 0 : to_origin[v]; };
  // The walk from the ship standing at u's point that makes visit v: none
  // for an Enter there; the walk from the origin when u is there.
  auto known = [&](std::optional<std::size_t> u, std::size_t v) -> std::optional<int> {
    const bool same = u ? visits[*u].point == visits[v].point : visits[v].at_origin;
    if (same && visits[v].hidden) return 0;
    if (!u || visits[*u].at_origin) return from_origin[v];
    return std::nullopt;
  };

  // Which visits each visit leads to within a full tank, for the visits
  // the start leads to, found from the start outwards.
  std::vector<uint64_t> edges(n, 0);
  uint64_t reached = 0;
  std::vector<std::size_t> queue;
  for (std::size_t v = 0; v < n; ++v)
    if (Within(*known(std::nullopt, v), limit(at_start, visits[v]))) {
      reached |= uint64_t{1} << v;
      queue.push_back(v);
    }
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::size_t u = queue[next];
    std::vector<std::size_t> open;  // the pairs the walks from the origin leave open
    int cap = 0;
    for (std::size_t v = 0; v < n; ++v) {
      if (v == u) continue;
      const int most = limit(refilled, visits[v]);
      if (const std::optional<int> walk = known(u, v)) {
        if (Within(*walk, most)) edges[u] |= uint64_t{1} << v;
        continue;
      }
      // By way of the origin at most; at least what the two walks from the
      // origin and back to it differ by.
      const int ub = to0(u) == kFar || from0(v) == kFar ? kFar : to0(u) + from0(v);
      int lb = 1;
      if ((from0(u) != kFar && from0(v) == kFar) || (to0(u) == kFar && to0(v) != kFar)) {
        lb = kFar;
      } else {
        if (from0(u) != kFar) lb = std::max(lb, from0(v) - from0(u));
        if (to0(v) != kFar) lb = std::max(lb, to0(u) - to0(v));
      }
      if (!Within(lb, most)) continue;
      if (Within(ub, most)) {
        edges[u] |= uint64_t{1} << v;
      } else {
        open.push_back(v);
        cap = std::max(cap, most);
      }
    }
    if (!open.empty()) {
      std::vector<std::size_t> targets;
      for (std::size_t v : open) targets.push_back(visits[v].point);
      const std::vector<int> walks = field.Walks(visits[u].point, false, cap, targets);
      for (std::size_t i = 0; i < open.size(); ++i)
        if (Within(walks[i], limit(refilled, visits[open[i]]))) edges[u] |= uint64_t{1} << open[i];
    }
    for (std::size_t v = 0; v < n; ++v)
      if ((edges[u] >> v & 1) != 0 && (reached >> v & 1) == 0) {
        reached |= uint64_t{1} << v;
        queue.push_back(v);
      }
  }

  const MoveLattice lattice(model.Moves());
  for (int b = 0; b < count; ++b) {
    const int visit = visit_of[static_cast<std::size_t>(b)];
    if (visit >= 0 && (reached >> visit & 1) != 0) continue;
    const lesson::BaseEntry& base = current.bases[static_cast<std::size_t>(b)];
    const char* pattern = !lattice.Holds(base.X, base.Y)
                              ? base::N_("{0}, base {1} {2}: no combination of the moves lands on it")
                          : base.Hidden()
                              ? (fuel ? base::N_("{0}, base {1} {2}: cannot be found within the field and the fuel")
                                      : base::N_("{0}, base {1} {2}: cannot be found within the field"))
                              : (fuel ? base::N_("{0}, base {1} {2}: cannot be reached within the field and the fuel")
                                      : base::N_("{0}, base {1} {2}: cannot be reached within the field"));
    findings.push_back({pattern, std::to_string(b + 1), Pair(base.X, base.Y), {}});
  }

  // Of the visits the start leads to, two of which neither leads to the other.
  std::vector<uint64_t> closure(n, 0);
  for (std::size_t v = 0; v < n; ++v) closure[v] = edges[v] | uint64_t{1} << v;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t v = 0; v < n; ++v)
      if ((closure[v] >> k & 1) != 0) closure[v] |= closure[k];
  for (std::size_t a = 0; a < n; ++a) {
    if ((reached >> a & 1) == 0) continue;
    for (std::size_t b = a + 1; b < n; ++b) {
      if ((reached >> b & 1) == 0 || (closure[a] >> b & 1) != 0 || (closure[b] >> a & 1) != 0) continue;
      auto walk = [&](std::size_t from, std::size_t to) {
        if (const std::optional<int> w = known(from, to)) return *w;
        return field.Walks(visits[from].point, false, kFar, {visits[to].point})[0];
      };
      const int there = walk(a, b), back = walk(b, a);
      const std::string first = std::to_string(visits[a].base);
      const std::string second = std::to_string(visits[b].base);
      // Each form whole, so that a translation words it as its language does.
      std::string why;
      if (there == kFar && back == kFar)
        why = base::Tr("no moves lead from base {0} to base {1} or back", {first, second});
      else if (there == back)
        why = base::TrN("bases {0} and {1} are {2} move apart", "bases {0} and {1} are {2} moves apart", there,
                        {first, second, std::to_string(there)});
      else if (back == kFar)
        why = base::TrN("base {1} is {2} move from base {0}, and no moves lead back",
                        "base {1} is {2} moves from base {0}, and no moves lead back", there,
                        {first, second, std::to_string(there)});
      else if (there == kFar)
        why = base::TrN("base {0} is {2} move from base {1}, and no moves lead back",
                        "base {0} is {2} moves from base {1}, and no moves lead back", back,
                        {first, second, std::to_string(back)});
      else
        // Each count takes its own form.
        why = base::TrN("base {1} is {2} move from base {0}", "base {1} is {2} moves from base {0}", there,
                        {first, second, std::to_string(there)}) +
              base::TrN(", and base {0} {2} move from base {1}", ", and base {0} {2} moves from base {1}", back,
                        {first, second, std::to_string(back)});
      // A hidden base that the fuel would reach if it floated.
      for (const auto& [to, moves] : {std::pair{b, there}, std::pair{a, back}})
        if (visits[to].hidden && Within(moves, refilled.floating)) {
          why += base::Tr(" (base {0} is hidden: an Enter there needs fuel left after the move)",
                          {std::to_string(visits[to].base)});
          break;
        }
      const int16_t tank = model.FullTank();
      if (!fuel)
        findings.push_back({base::N_("{0}: the bases cannot all be reached: {1}"), why, {}, {}});
      else
        findings.push_back({nullptr, {}, {}, [tank, why](const std::string& task) {
                              return base::TrN("{0}: the bases cannot all be reached with {1} unit of fuel: {2}",
                                               "{0}: the bases cannot all be reached with {1} units of fuel: {2}",
                                               static_cast<unsigned long>(tank), {task, std::to_string(tank), why});
                            }});
      return findings;
    }
  }
  return findings;
}

// What a task's bases depend on: its record, its bases and its route. The
// walks read neither the conditions nor the fuel-out task, which a lesson
// text sets to the task itself unless told otherwise.
std::string BaseKey(const lesson::Task& current) {
  std::string key(current.record.bytes.begin(), current.record.bytes.end());
  key[lesson::offset::kFuelOutTask] = 0;
  for (int b = 0; b < current.base_count; ++b) {
    const lesson::BaseEntry& base = current.bases[static_cast<std::size_t>(b)];
    key += {static_cast<char>(base.X), static_cast<char>(base.Y), static_cast<char>(base.Flags)};
  }
  key += '/';
  for (int p = 0; p < current.route_point_count; ++p) {
    const lesson::RoutePoint& point = current.route[static_cast<std::size_t>(p)];
    key += {static_cast<char>(point.Dx), static_cast<char>(point.Dy)};
  }
  return key;
}

// Lessons often repeat a task (the same field and bases with other
// conditions): its walks are made once a lesson.
using BaseMemo = std::map<std::string, std::vector<BaseFinding>>;

void CheckBases(const std::string& task, const simulation::Task& model, BaseMemo& memo,
                std::vector<std::string>& warnings) {
  const std::string key = BaseKey(model.Data());
  auto known = memo.find(key);
  if (known == memo.end()) known = memo.emplace(key, FindBaseFaults(model)).first;
  for (const BaseFinding& f : known->second)
    warnings.push_back(f.counted ? f.counted(task) : base::Tr(f.pattern, {task, f.first, f.second}));
}

}  // namespace

CheckResult CheckLesson(const std::vector<uint8_t>& bytes, const TaskKeys* written) {
  CheckResult result;
  lesson::Lesson lesson;
  result.error = LoadLessonBytes(bytes, lesson);
  if (!result.error.empty()) return result;
  const int count = lesson.TaskCount();
  BaseMemo base_memo;
  for (int n = 1; n <= count; ++n) {
    lesson::Task selected;
    if (lesson::SelectTask(lesson, static_cast<unsigned>(n), selected) != lesson::LessonError::kNone) break;
    const std::string task = base::Tr("task {0}", {std::to_string(n)});
    const lesson::TaskRecord& record = selected.record;
    const lesson::TaskModes& modes = selected.modes;
    std::vector<std::string>& warnings = result.warnings;

    CheckConditions(selected, task, warnings);
    const std::set<std::string>* task_keys =
        written != nullptr && static_cast<std::size_t>(n) <= written->size() ? &(*written)[n - 1] : nullptr;
    CheckKeysWithoutEffect(selected, task, task_keys, warnings);
    if (modes.FuelInUse && (record.FuelOutTask() < 1 || record.FuelOutTask() > count))
      warnings.push_back(
          base::Tr("{0}: the fuel-out task {1} is not in the lesson; the work ends when the fuel runs out",
                   {task, std::to_string(record.FuelOutTask())}));
    if (record.XUnitDx() * record.YUnitDy() - record.XUnitDy() * record.YUnitDx() == 0) {
      warnings.push_back(base::Tr("{0}: the chart's two steps are parallel; the field has no world image", {task}));
      continue;
    }
    const simulation::Task model(selected);
    const lesson::FieldBounds& box = model.Bounds();
    if (box.x_min < -kWorldReach || box.x_max > kWorldReach || box.y_min < -kWorldReach || box.y_max > kWorldReach)
      warnings.push_back(
          base::Tr("{0}: the field reaches x {1}..{2}, y {3}..{4}, beyond the -128..127 that positions "
                   "and tapes hold",
                   {task, std::to_string(box.x_min), std::to_string(box.x_max), std::to_string(box.y_min),
                    std::to_string(box.y_max)}));

    if (modes.RouteTask) CheckRoute(task, model, warnings);
    if (modes.BasesTask) CheckBases(task, model, base_memo, warnings);
  }
  return result;
}

}  // namespace lesson_text
