// The findings of a launch, each asked of the task model as "where would
// these levels have landed", and the patterns over a pupil's launches.
#include "simulation/launch_findings.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "lesson/geometry.h"

namespace simulation {

namespace {

// Indexed by the numeric value of Finding, and FindingOfId casts an index back, so the order here
// must follow the enum exactly. A new finding needs its enumerator, its id at the same position
// and a higher kFindingCount.
constexpr std::array<std::string_view, kFindingCount> kIds = {
    "exact",      "engines-swapped", "sign-left", "sign-right",     "drift-ignored",
    "rectangular-reading", "off-by-one",      "other",     "not-applicable",
};

// n / d rounded to the nearest whole number (d > 0); none when it lies
// exactly half-way between two.
std::optional<int64_t> RoundedRatio(int64_t n, int64_t d) {
  const int64_t twice = 2 * n;
  // A tie shows as twice the ratio being an odd whole number: for 3 / 2, 6 / 2 = 3 is odd, so
  // there is no answer.
  if (twice % d == 0 && (twice / d) % 2 != 0) return std::nullopt;
  const int64_t num = twice + d, den = 2 * d;
  int64_t q = num / den;
  // C++ division truncates toward zero, while this rounding needs the floor. For n = -5, d = 3:
  // num = -7, den = 6, q starts at -1 and becomes -2, the nearest to -1.67.
  if (num % den != 0 && num < 0) --q;
  return q;
}

// Reading the chart as square paper: the way to the target less the drift,
// as the chart draws it, projected onto the chart images of the two steps.
std::optional<Levels> RectangularLevels(const Task& task, const Task::Target& target) {
  const lesson::TaskRecord& record = task.Data().record;
  // The drift is taken off because a launch adds it by itself; the levels have to cover only the
  // rest of the way.
  const long double vx = target.at.X - static_cast<long double>(task.Ship().x) - record.DriftX();
  const long double vy = target.at.Y - static_cast<long double>(task.Ship().y) - record.DriftY();
  const lesson::ChartPoint v = lesson::WorldToChart(record, vx, vy);
  const lesson::ChartPoint left = lesson::WorldToChart(record, record.LeftStepX(), record.LeftStepY());
  const lesson::ChartPoint right = lesson::WorldToChart(record, record.RightStepX(), record.RightStepY());
  // The level is (v·s) / (s·s), the projection's length over the step's. With s = (2, 0) and v =
  // (6, 4) it is 12 / 4 = 3. Each engine is projected on its own, so the two levels together need
  // not reach the target when the images of the steps are not at right angles.
  auto level = [&](lesson::ChartPoint s) -> std::optional<int64_t> {
    const int64_t d = int64_t{s.x} * s.x + int64_t{s.y} * s.y;
    if (d == 0) return std::nullopt;
    return RoundedRatio(int64_t{v.x} * s.x + int64_t{v.y} * s.y, d);
  };
  const std::optional<int64_t> a = level(left), b = level(right);
  if (!a || !b || std::abs(*a) > 127 || std::abs(*b) > 127) return std::nullopt;
  return Levels{static_cast<int>(*a), static_cast<int>(*b)};
}

bool Lands(const Task& task, int a, int b, const Task::Target& target, bool with_drift = true) {
  if (a == 0 && b == 0) return false;  // the engines do not start
  // This must come before the casts to int8_t: Against also tries neighbours such as a + 1, and
  // 128 would not fit.
  if (std::abs(a) > 127 || std::abs(b) > 127) return false;
  return task.Reaches(task.LandingOf(static_cast<int8_t>(a), static_cast<int8_t>(b), with_drift), target);
}

// Every finding but `other` that holds against one target.
std::vector<Finding> Against(const Task& task, int a, int b, const Task::Target& target) {
  // Returning here keeps kExact alone in its list; FindingsAmong recognises a hit by comparing
  // with exactly that list.
  if (Lands(task, a, b, target)) return {Finding::kExact};
  std::vector<Finding> out;
  const lesson::TaskRecord& record = task.Data().record;
  if (Lands(task, b, a, target)) out.push_back(Finding::kEnginesSwapped);
  if (a != 0 && Lands(task, -a, b, target)) out.push_back(Finding::kSignLeft);
  if (b != 0 && Lands(task, a, -b, target)) out.push_back(Finding::kSignRight);
  if ((record.DriftX() != 0 || record.DriftY() != 0) && Lands(task, a, b, target, false))
    out.push_back(Finding::kDriftIgnored);
  // The reading must differ from the right levels: on square paper it gives
  // them (a launch that misses them only at the field's edge is no misreading).
  if (RectangularLevels(task, target) == Levels{a, b}) {
    // The coordinates are compared directly because Reaches has already refused this launch; a
    // landing on the target's own point is therefore left out of the misreadings.
    const Task::Landing landing = task.LandingOf(static_cast<int8_t>(a), static_cast<int8_t>(b));
    if (landing.x != target.at.X || landing.y != target.at.Y) out.push_back(Finding::kRectangularReading);
  }
  // Only one level changes at a time: a launch that needs both a + 1 and b + 1 is not off by one.
  if (Lands(task, a + 1, b, target) || Lands(task, a - 1, b, target) || Lands(task, a, b + 1, target) ||
      Lands(task, a, b - 1, target))
    out.push_back(Finding::kOffByOne);
  // May be empty; FindingsAmong then tries the other targets and falls back to kOther.
  return out;
}

// Tries every pair in the thrust range, so the work grows with the square of the range.
std::optional<Levels> RightLevels(const Task& task, int a, int b, const Task::Target& target) {
  const lesson::TaskRecord& record = task.Data().record;
  const int range = record.ThrustRange();
  std::optional<Levels> best;
  std::pair<bool, int> best_rank;
  for (int l = -range; l <= range; ++l) {
    for (int r = -range; r <= range; ++r) {
      if (!Lands(task, l, r, target)) continue;
      const bool disabled = lesson::LevelDisabled(record.LeftDisabledLevels(), l) ||
                            lesson::LevelDisabled(record.RightDisabledLevels(), r);
      // Pairs compare by their first member first, and false sorts before true, so a settable pair
      // beats a disabled one at any distance. For a launch of (2, 1), a settable (5, 1) with rank
      // {false, 3} wins over a disabled (2, 2) with rank {true, 1}. On equal ranks the pair met
      // first stays.
      const std::pair<bool, int> rank{disabled, std::abs(l - a) + std::abs(r - b)};
      if (!best || rank < best_rank) {
        best = Levels{l, r};
        best_rank = rank;
      }
    }
  }
  return best;
}

LaunchFindings NotApplicable() {
  LaunchFindings f;
  f.findings = {Finding::kNotApplicable};
  return f;
}

LaunchFindings FindingsAmong(const Task& task, int a, int b, const std::vector<Task::Target>& targets) {
  if (task.Modes().PupilStepMode || (a == 0 && b == 0) || targets.empty()) return NotApplicable();
  LaunchFindings out;
  std::optional<std::size_t> chosen;
  std::vector<std::vector<Finding>> each;
  for (const Task::Target& t : targets) each.push_back(Against(task, a, b, t));
  // A hit on any target is looked for before the misses are explained; otherwise a launch that
  // reaches the second base could be reported as off by one from the first.
  for (std::size_t i = 0; i < targets.size() && !chosen; ++i)
    if (each[i] == std::vector<Finding>{Finding::kExact}) chosen = i;
  for (std::size_t i = 0; i < targets.size() && !chosen; ++i)
    if (!each[i].empty()) chosen = i;
  if (!chosen) {
    // Nothing explains it: against the target nearest to where it ended.
    const Task::Landing landing = task.LandingOf(static_cast<int8_t>(a), static_cast<int8_t>(b));
    long double nearest = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const long double dx = targets[i].at.X - landing.x, dy = targets[i].at.Y - landing.y;
      const long double d = dx * dx + dy * dy;
      // Squared distances suffice for comparing, and on a tie the earlier target stays. The list
      // is not empty here, so the loop always chooses one.
      if (!chosen || d < nearest) {
        chosen = i;
        nearest = d;
      }
    }
    each[*chosen] = {Finding::kOther};
  }
  out.findings = each[*chosen];
  out.target = targets[*chosen];
  out.right = RightLevels(task, a, b, *out.target);
  // Filled whenever that reading gives levels, even if the launch did not use them; its presence
  // alone does not mean kRectangularReading was found.
  out.rectangular = RectangularLevels(task, *out.target);
  return out;
}

}  // namespace

std::string_view FindingId(Finding finding) { return kIds[static_cast<std::size_t>(finding)]; }

std::optional<Finding> FindingOfId(std::string_view id) {
  for (std::size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == id) return static_cast<Finding>(i);
  return std::nullopt;
}

bool LaunchFindings::Has(Finding f) const { return std::find(findings.begin(), findings.end(), f) != findings.end(); }

LaunchFindings FindingsOfLaunch(const Task& task, int a, int b) { return FindingsAmong(task, a, b, task.Targets()); }

LaunchFindings FindingsOfPrediction(const Task& task, int a, int b, Cell aim) {
  // With the aim as the single target there is nothing to choose between: a launch that nothing
  // explains gets kOther against the aim itself.
  Task::Target target;
  target.at = aim;
  return FindingsAmong(task, a, b, {target});
}

void PatternTally::Add(const LaunchFindings& launch) {
  // Exact and not-applicable launches leave both counters alone, so they do not dilute the share
  // that Patterns measures.
  if (!launch.Missed()) return;
  ++missed_;
  // A launch counts once for each of its findings, so the counts together may exceed missed_.
  for (const Finding f : launch.findings) ++counts_[static_cast<std::size_t>(f)];
}

std::vector<Pattern> PatternTally::Patterns() const {
  std::vector<Pattern> out;
  for (int i = 0; i < kFindingCount; ++i) {
    const auto f = static_cast<Finding>(i);
    if (f == Finding::kExact || f == Finding::kNotApplicable) continue;
    const int n = counts_[i];
    // Doubling n avoids the truncation of missed_ / 2: of 5 misses, 2 are too few (4 < 5) and 3
    // are enough (6 >= 5). The first condition keeps a single miss from making a pattern. kOther
    // can be a pattern too.
    if (n >= 2 && 2 * n >= missed_) out.push_back({f, n, missed_});
  }
  return out;
}

std::vector<Pattern> PatternsOf(const std::vector<LaunchFindings>& launches) {
  PatternTally tally;
  for (const LaunchFindings& l : launches) tally.Add(l);
  return tally.Patterns();
}

}  // namespace simulation
