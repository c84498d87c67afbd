// The findings of launches, each table a chart and its task with the
// launches that show each finding, and the pupils' patterns over them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "simulation/launch_findings.h"
#include "simulation/model/task_model.h"
#include "task_fixture.h"

namespace {

using lesson::TaskSource;
using simulation::Command;
using simulation::Finding;
using simulation::LaunchFindings;
namespace flag = lesson::flag;
namespace offset = lesson::offset;

using tasks::Make;
using tasks::Upright;

// The findings' ids, joined by blanks.
std::string Ids(const LaunchFindings& f) {
  std::string out;
  for (const Finding x : f.findings) out += (out.empty() ? "" : " ") + std::string(simulation::FindingId(x));
  return out;
}

struct Case {
  int a, b;
  const char* findings;
};

void ExpectFindings(const simulation::Task& task, const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(Ids(simulation::FindingsOfLaunch(task, c.a, c.b)), c.findings) << "levels " << c.a << ", " << c.b;
}

TEST(Findings, AnUprightChart) {
  TaskSource t = Upright();
  t.route = {{3, 1}};
  const simulation::Task task = Make(t);
  ExpectFindings(task, {{3, 1, "exact"},
                        {1, 3, "engines-swapped"},
                        {-3, 1, "sign-left"},
                        {3, -1, "sign-right"},
                        {2, 1, "off-by-one"},
                        {3, 2, "off-by-one"},
                        {-2, -2, "other"},
                        // Equal levels swapped are the same launch.
                        {2, 2, "other"}});
  // Square paper read on square paper gives the right levels: no finding.
  const LaunchFindings f = simulation::FindingsOfLaunch(task, 1, 3);
  ASSERT_TRUE(f.right && f.rectangular);
  EXPECT_EQ(*f.right, (simulation::Levels{3, 1}));
  EXPECT_EQ(*f.rectangular, *f.right);
  ASSERT_TRUE(f.target);
  EXPECT_EQ(f.target->at, (simulation::Cell{3, 1}));
  // Swapped and a sign at once.
  TaskSource back = Upright();
  back.route = {{-1, 1}};
  ExpectFindings(Make(back), {{1, -1, "engines-swapped"}, {-1, -1, "sign-right"}, {1, 1, "sign-left"}});
  TaskSource diagonal = Upright();
  diagonal.route = {{-2, -2}};
  ExpectFindings(Make(diagonal), {{2, -2, "sign-left"}, {-2, 2, "sign-right"}, {2, 2, "other"}});
}

TEST(Findings, AnObliqueChartIsReadAsSquarePaper) {
  TaskSource t = Upright();
  // The y axis leans right: a unit up is 10 pixels right and 20 up.
  t.SetBasis(20, 0, 10, -20);
  t.route = {{2, 2}};
  const simulation::Task task = Make(t);
  // The way (2, 2) draws as (60, -40): 3 steps of the left engine across and
  // 2.8 of the right one along its image.
  ExpectFindings(task, {{2, 2, "exact"}, {3, 3, "rectangular-reading"}, {3, 2, "off-by-one"}, {1, 1, "other"}});
  const LaunchFindings f = simulation::FindingsOfLaunch(task, 3, 3);
  EXPECT_EQ(f.rectangular, (simulation::Levels{3, 3}));
  EXPECT_EQ(f.right, (simulation::Levels{2, 2}));
  // (2, 1) draws as (50, -20): the left projection lies half-way, no reading.
  TaskSource half = t;
  half.route = {{2, 1}};
  EXPECT_FALSE(simulation::FindingsOfLaunch(Make(half), 3, 1).rectangular);
  ExpectFindings(Make(half), {{3, 1, "off-by-one"}, {2, 2, "off-by-one"}, {1, 2, "engines-swapped"}});
}

TEST(Findings, ATurnedChartWithCombinedEngines) {
  TaskSource t = Upright();
  // x points up the screen and y to the left; the right engine moves the
  // ship along the diagonal (1, 1).
  t.SetBasis(0, -20, -20, 0).SetSteps(1, 0, 1, 1);
  t.route = {{4, 2}};
  const simulation::Task task = Make(t);
  // (4, 2) projects 4 onto the left step and 6/2 = 3 onto the right one,
  // where (2, 2) is right.
  ExpectFindings(task, {{2, 2, "exact"},
                        {4, 3, "rectangular-reading"},
                        {-2, 2, "sign-left"},
                        {2, -2, "sign-right"},
                        {3, 2, "off-by-one"},
                        {-3, 1, "other"}});
  TaskSource swap = t;
  swap.route = {{3, 1}};  // (2, 1) is right; (1, 2) lands on (3, 2)
  ExpectFindings(Make(swap), {{2, 1, "exact"}, {1, 2, "engines-swapped"}, {-2, 1, "sign-left"}});
  // (3, 2) projects 3 and 2.5: half-way, so no reading at all.
  TaskSource half = t;
  half.route = {{3, 2}};
  EXPECT_FALSE(simulation::FindingsOfLaunch(Make(half), 3, 3).rectangular);
}

TEST(Findings, DriftIgnored) {
  TaskSource t = Upright();
  t.SetSteps(1, 0, 0, 1, 2, -1);
  t.route = {{3, 1}};
  const simulation::Task task = Make(t);
  // Right: (1, 2), the drift adding (2, -1).
  ExpectFindings(task, {{1, 2, "exact"}, {3, 1, "drift-ignored"}, {2, 1, "engines-swapped"}, {1, 1, "off-by-one"}});
  // Drift of one unit along an engine: forgetting it is also one level off.
  TaskSource one = Upright();
  one.SetSteps(1, 0, 0, 1, 1, 0);
  one.route = {{3, 1}};
  ExpectFindings(Make(one), {{3, 1, "drift-ignored off-by-one"}, {2, 1, "exact"}});
  // The same levels without drift are no drift finding.
  TaskSource none = Upright();
  none.route = {{3, 1}};
  EXPECT_FALSE(simulation::FindingsOfLaunch(Make(none), 2, 1).Has(Finding::kDriftIgnored));
}

TEST(Findings, DisabledLevelsAreJudgedAsLaunchedAndTheRightLevelsAreSettable) {
  TaskSource t = Upright();
  t.SetSteps(1, 0, 2, 0);
  // Level 2 of the left engine cannot be set (bit 2 + 8).
  t.SetByte(offset::kLeftDisabledLevels + 1, 0x04);
  t.route = {{4, 0}};
  const simulation::Task task = Make(t);
  const LaunchFindings f = simulation::FindingsOfLaunch(task, 1, 1);
  EXPECT_EQ(Ids(f), "off-by-one");
  // (2, 1) is nearer but cannot be set; (0, 2) can.
  EXPECT_EQ(f.right, (simulation::Levels{0, 2}));
  ExpectFindings(task, {{0, 2, "exact"}, {2, 0, "engines-swapped off-by-one"}, {-4, 0, "sign-left"}, {-2, 2, "off-by-one"}});
}

TEST(Findings, AtTheFieldsEdge) {
  TaskSource t = Upright();
  t.SetSteps(5, 0, 0, 1);
  t.route = {{10, 0}};
  simulation::Task task = Make(t);
  // (3, 0) would go to (15, 0), off the field, and is refused; still it is
  // one level off.
  ExpectFindings(task, {{3, 0, "off-by-one"}, {2, 0, "exact"}, {0, 2, "engines-swapped"}});
  // A target off the field is never reached, and the square reading that
  // would be right but for the edge is no misreading.
  TaskSource off = t;
  off.route = {{15, 0}};
  ExpectFindings(Make(off), {{3, 0, "other"}});
}

TEST(Findings, BasesAndTheLegsFirstPoint) {
  TaskSource t = Upright();
  t.bases = {{3, 1, 0}, {1, 3, 0}, {2, 2, flag::kHiddenBase}};
  const simulation::Task task = Make(t);
  ExpectFindings(task, {{1, 3, "exact"}, {2, 2, "exact"}, {3, -1, "sign-right"}, {-1, 3, "sign-left"}});
  EXPECT_EQ(simulation::FindingsOfLaunch(task, -1, 3).target->base, 2);
  // Nothing explains it: against the nearest base.
  EXPECT_EQ(Ids(simulation::FindingsOfLaunch(task, 3, -3)), "other");
  EXPECT_EQ(simulation::FindingsOfLaunch(task, 3, -3).target->base, 1);

  TaskSource route = Upright();
  route.route = {{3, 1}, {0, 2}};
  simulation::Task off = Make(route);
  for (const Command c : {Command::kLeftUp, Command::kLaunch}) off.Do(c);
  ASSERT_EQ(off.Ship(), (simulation::WorldPoint{1, 0}));
  // Back to the leg's first point, or on to its end.
  EXPECT_EQ(simulation::FindingsOfLaunch(off, -1, 0).target->leg_start, true);
  ExpectFindings(off, {{-1, 0, "exact"}, {2, 1, "exact"}, {1, 2, "engines-swapped"}});
}

TEST(Findings, WhereNoneApply) {
  TaskSource steps = Upright();
  steps.SetByte(offset::kModeFlags, flag::kPupilSteps);
  steps.route = {{3, 1}};
  TaskSource free = Upright();
  TaskSource done = Upright();
  done.route = {{1, 0}};
  simulation::Task finished = Make(done);
  finished.Do(Command::kLeftUp);
  finished.Do(Command::kLaunch);
  for (const simulation::Task& task : {Make(steps), Make(free), finished})
    EXPECT_EQ(Ids(simulation::FindingsOfLaunch(task, 1, 3)), "not-applicable");
  TaskSource route = Upright();
  route.route = {{3, 1}};
  EXPECT_EQ(Ids(simulation::FindingsOfLaunch(Make(route), 0, 0)), "not-applicable");
}

TEST(Findings, ARefusedPredictionIsJudgedAgainstTheAidsPoint) {
  TaskSource t = Upright();
  t.SetByte(offset::kModeFlags, flag::kPencilAid);
  const simulation::Task task = Make(t);
  EXPECT_EQ(Ids(simulation::FindingsOfPrediction(task, 1, 3, {3, 1})), "engines-swapped");
  EXPECT_EQ(Ids(simulation::FindingsOfPrediction(task, 3, -1, {3, 1})), "sign-right");
  EXPECT_EQ(simulation::FindingsOfPrediction(task, 3, -1, {3, 1}).target->at, (simulation::Cell{3, 1}));
}

TEST(Findings, APatternIsInTwoLaunchesAndHalfTheMisses) {
  auto of = [](std::vector<Finding> f) {
    LaunchFindings l;
    l.findings = std::move(f);
    return l;
  };
  const LaunchFindings swapped = of({Finding::kEnginesSwapped}), other = of({Finding::kOther}),
                       exact = of({Finding::kExact}), none = of({Finding::kNotApplicable}),
                       both = of({Finding::kEnginesSwapped, Finding::kOffByOne});
  struct PatternCase {
    std::vector<LaunchFindings> launches;
    std::string patterns;
  };
  const std::vector<PatternCase> cases = {
      {{swapped, swapped, other, exact, none}, "engines-swapped 2/3"},
      {{swapped, other, other, both}, "engines-swapped 2/4 other 2/4"},
      {{swapped, other, other, other, exact}, "other 3/4"},
      {{swapped, exact, exact}, ""},                // once is no pattern
      {{swapped, swapped, other, other, other}, "other 3/5"},  // 2 of 5 is under half
      {{both, both, exact}, "engines-swapped 2/2 off-by-one 2/2"},
      {{none, none, none}, ""},
  };
  for (const PatternCase& c : cases) {
    std::string got;
    for (const simulation::Pattern& p : simulation::PatternsOf(c.launches))
      got += (got.empty() ? "" : " ") + std::string(simulation::FindingId(p.finding)) + " " +
             std::to_string(p.launches) + "/" + std::to_string(p.missed);
    EXPECT_EQ(got, c.patterns);
  }
}

// The findings of random launches on random tasks, against the definitions
// computed directly from the steps, the drift and the chart's basis.
TEST(Findings, RandomLaunchesFollowTheDefinitions) {
  std::mt19937 random(20270103);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int bases[][4] = {{20, 0, 0, -20}, {20, 0, 10, -20}, {0, -20, -20, 0}, {15, 5, -5, -20}};
  for (int n = 0; n < 3000; ++n) {
    const int* basis = bases[pick(0, 3)];
    const int lx = pick(-3, 3), ly = pick(-3, 3), rx = pick(-3, 3), ry = pick(-3, 3);
    const int dx = pick(0, 1) ? 0 : pick(-2, 2), dy = pick(0, 1) ? 0 : pick(-2, 2);
    const int tx = pick(-6, 6), ty = pick(-6, 6);
    if (tx == 0 && ty == 0) continue;
    TaskSource t = Upright();
    t.SetBasis(basis[0], basis[1], basis[2], basis[3]).SetSteps(lx, ly, rx, ry, dx, dy);
    t.route = {{static_cast<int8_t>(tx), static_cast<int8_t>(ty)}};
    const simulation::Task task = Make(t);
    const int a = pick(-3, 3), b = pick(-3, 3);
    if (a == 0 && b == 0) continue;
    // The target lies well inside the field, so landing on it is reaching it.
    auto lands = [&](int l, int r, bool drift = true) {
      return (l != 0 || r != 0) && l * lx + r * rx + (drift ? dx : 0) == tx && l * ly + r * ry + (drift ? dy : 0) == ty;
    };
    std::vector<Finding> expected;
    if (lands(a, b)) {
      expected = {Finding::kExact};
    } else {
      if (lands(b, a)) expected.push_back(Finding::kEnginesSwapped);
      if (a != 0 && lands(-a, b)) expected.push_back(Finding::kSignLeft);
      if (b != 0 && lands(a, -b)) expected.push_back(Finding::kSignRight);
      if ((dx != 0 || dy != 0) && lands(a, b, false)) expected.push_back(Finding::kDriftIgnored);
      const double vx = basis[0] * (tx - dx) + basis[2] * (ty - dy), vy = basis[1] * (tx - dx) + basis[3] * (ty - dy);
      auto projected = [&](int sx, int sy, int& level) {
        const double px = basis[0] * sx + basis[2] * sy, py = basis[1] * sx + basis[3] * sy;
        if (px == 0 && py == 0) return false;
        const double q = (vx * px + vy * py) / (px * px + py * py);
        if (std::abs(q - std::floor(q) - 0.5) < 1e-9) return false;
        level = static_cast<int>(std::lround(q));
        return true;
      };
      int pa = 0, pb = 0;
      if (projected(lx, ly, pa) && projected(rx, ry, pb) && pa == a && pb == b)
        expected.push_back(Finding::kRectangularReading);
      if (lands(a + 1, b) || lands(a - 1, b) || lands(a, b + 1) || lands(a, b - 1))
        expected.push_back(Finding::kOffByOne);
      if (expected.empty()) expected = {Finding::kOther};
    }
    const LaunchFindings got = simulation::FindingsOfLaunch(task, a, b);
    ASSERT_EQ(got.findings, expected) << "steps " << lx << "," << ly << " " << rx << "," << ry << " drift " << dx
                                      << "," << dy << " target " << tx << "," << ty << " levels " << a << "," << b
                                      << " basis " << basis[0] << "," << basis[1] << "," << basis[2] << ","
                                      << basis[3];
  }
}

}  // namespace
