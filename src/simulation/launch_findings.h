// The findings of a launch: which common way of reading the task would have
// given exactly the levels the pupil launched with, and a pupil's pattern
// over the launches of a task. Everything is asked of the task model (where
// a pair of levels lands, which points a launch is meant to reach), so that
// the report, its data and the class server tell the same.
//
// The findings, by their ids (the report's data uses them as they stand):
//   exact                the launch lands on its target; it stands alone
//   engines-swapped      levels (b, a) would have landed on the target
//   sign-left            levels (-a, b) would have (a is not 0)
//   sign-right           levels (a, -b) would have (b is not 0)
//   drift-ignored        the task has drift, and the engines alone, without
//                        it, would have taken the ship to the target
//   rectangular-reading  the levels are those of reading the chart as square
//                        paper: the way to the target less the drift, as the
//                        chart draws it, projected at right angles onto the
//                        chart images of the engines' steps, each level the
//                        projection's length over the step's, rounded (none
//                        when a projection lies exactly half-way, or a step
//                        draws as a point); and they do not reach the target
//   off-by-one           one level one up or down would have landed on it
//   other                none of these
//   not-applicable       no finding can be made: a pupil's step, a task with
//                        nothing to reach (free sailing, or all of it done),
//                        the engines at 0
// A launch carries every finding that holds. Its target is the end of the
// leg still to sail (or the leg's first point, while the ship is off it) in
// a route task, and each base not yet reached in a bases task: the one the
// launch reaches, else the first whose findings are not only `other`, else
// the one nearest to where the launch ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "simulation/model/task_model.h"

namespace simulation {

enum class Finding : uint8_t {
  kExact,
  kEnginesSwapped,
  kSignLeft,
  kSignRight,
  kDriftIgnored,
  kRectangularReading,
  kOffByOne,
  kOther,
  kNotApplicable,
};
inline constexpr int kFindingCount = 9;

// The finding's id, as above.
std::string_view FindingId(Finding finding);
// The finding of an id; none for an unknown one.
std::optional<Finding> FindingOfId(std::string_view id);

struct Levels {
  int a = 0, b = 0;
  friend bool operator==(const Levels&, const Levels&) = default;
};

struct LaunchFindings {
  std::vector<Finding> findings;  // in the order of Finding, never empty
  std::optional<Task::Target> target;  // what they were found against; none when not applicable
  // Levels within the task's thrust range that land on the target, the
  // settable ones first and the nearest to the launch's; none when no pair
  // does.
  std::optional<Levels> right;
  // Rectangular reading: the levels that reading gives, when it gives any.
  std::optional<Levels> rectangular;

  bool Has(Finding f) const;
  bool Applicable() const { return !Has(Finding::kNotApplicable); }
  bool Missed() const { return Applicable() && !Has(Finding::kExact); }
};

// The findings of a launch with levels (a, b) that the task is about to
// make: `task` is the model as it stands before the launch.
LaunchFindings FindingsOfLaunch(const Task& task, int a, int b);
// A launch refused for its prediction: the same findings for the point the
// aid was at (the one target), against where the ship would have gone.
LaunchFindings FindingsOfPrediction(const Task& task, int a, int b, Cell aim);

// A pupil's pattern on a task: a finding other than exact in at least two
// launches and in at least half of the pupil's missed launches on it.
struct Pattern {
  Finding finding = Finding::kOther;
  int launches = 0;  // missed launches with the finding
  int missed = 0;    // all the missed launches
};
// The launches of a pupil on one task, counted as they come.
class PatternTally {
 public:
  void Add(const LaunchFindings& launch);
  // The patterns so far, in the order of Finding.
  std::vector<Pattern> Patterns() const;

 private:
  int missed_ = 0;
  int counts_[kFindingCount] = {};
};
// The patterns of a pupil's launches on one task, in the order of Finding.
std::vector<Pattern> PatternsOf(const std::vector<LaunchFindings>& launches);

}  // namespace simulation
