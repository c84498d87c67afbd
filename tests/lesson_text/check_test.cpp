// The lesson checker: it warns, naming the task and the leg or base, about
// what would stop a pupil (a leg no move sails, a base out of reach of the
// field or the fuel, bases that cannot all be visited in one voyage, a
// retraced leg) and about conditions that do not fit their box, and stays
// quiet about tasks that can be solved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"
#include "simulation/model/task_model.h"

namespace {

// The check of a text, as kvtool lesson check of a .toml runs it.
std::vector<std::string> Check(const std::string& text) {
  const lesson_text::Compiled c = lesson_text::CompileLesson(text, "c.toml");
  std::string faults;
  for (const auto& d : c.errors) faults += d.Text() + "\n";
  EXPECT_TRUE(c.ok()) << text << "\n" << faults;
  const lesson_text::CheckResult result = lesson_text::CheckLesson(c.bytes, &c.keys);
  EXPECT_TRUE(result.ok()) << result.error;
  return result.warnings;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(CheckLesson, AnUnsolvableLegAnUnreachableBaseAndALongLineGetThreeWarnings) {
  const std::vector<std::string> warnings = Check(
      "[[task]]\n"
      "conditions = \"Эта строка условий задачи длиной в сорок пять знаков\"\n"
      "route = [[2, 0], [2, 9]]\n"  // the second leg needs the right engine at 9
      "[[task]]\n"
      "conditions = \"Базы\"\n"
      "left_engine = [2, 0]\nright_engine = [0, 2]\n"
      "bases = [{ at = [2, 2] }, { at = [3, 2] }]\n");  // odd x: never reached with even steps
  EXPECT_EQ(Joined(warnings),
            "task 1, conditions line 1: 52 characters; the box shows 39\n"
            "task 1, leg 2 (2, 0) -> (2, 9): no allowed thrust pair sails (0, 9) in one move\n"
            "task 2, base 2 (3, 2): no combination of the moves lands on it\n");
}

struct Case {
  const char* what;
  std::string task;  // the keys of one task besides its conditions
  std::vector<std::string> warnings;
};

TEST(CheckLesson, WarnsWhereThePupilWouldBeStuckAndOnlyThere) {
  std::string long_text = "conditions = \"\"\"\n";
  for (int i = 0; i < 29; ++i) long_text += "строка\n";
  long_text += "\"\"\"\n";
  const std::vector<Case> cases = {
      {"a route sailed leg by leg", "route = [[3, 1], [2, 3], [0, 0]]", {}},
      {"a leg beyond the gauges", "thrust_range = 2\nroute = [[3, 0]]",
       {"task 1, leg 1 (0, 0) -> (3, 0): no allowed thrust pair sails (3, 0) in one move"}},
      // Range 200 acts as 8, so level 8 is there and 9 is not.
      {"a range above 8 acts as 8", "thrust_range = 200\nroute = [[8, 0], [17, 0]]",
       {"task 1, leg 2 (8, 0) -> (17, 0): no allowed thrust pair sails (9, 0) in one move"}},
      {"a disabled level", "left_disabled = [2]\nroute = [[1, 0], [3, 0]]",
       {"task 1, leg 2 (1, 0) -> (3, 0): no allowed thrust pair sails (2, 0) in one move"}},
      // Both gauges at 0 start no engine; only the drift would move the ship.
      {"the drift alone never moves the ship", "drift = [1, 0]\nleft_disabled = [-3, -2, -1, 1, 2, 3]\n"
                                               "right_disabled = [-3, -2, -1, 1, 2, 3]\nroute = [[1, 0]]",
       {"task 1, leg 1 (0, 0) -> (1, 0): no allowed thrust pair sails (1, 0) in one move"}},
      {"a gauge without any enabled level stays at 0", "left_disabled = [-1, 0, 1]\nthrust_range = 1\n"
                                                       "route = [[0, 1], [1, 1]]",
       {"task 1, leg 2 (0, 1) -> (1, 1): no allowed thrust pair sails (1, 0) in one move"}},
      {"pupils take one step a move", "mode = \"pupils\"\nroute = [[0, 1], [2, 1]]",
       {"task 1, leg 2 (0, 1) -> (2, 1): no single step sails (2, 0) in one move"}},
      {"a leg off the field", "thrust_range = 8\nroute = [[8, 0], [16, 0]]",
       {"task 1, leg 2 (8, 0) -> (16, 0): ends outside the field"}},
      {"a leg retraced backwards", "route = [[2, 0], [0, 0]]",
       {"task 1, leg 2 (2, 0) -> (0, 0): retraces an earlier leg on the chart, so it has no line of its own"}},
      {"a leg retraced vertically on the chart is a line of its own", "route = [[0, 2], [0, 0]]", {}},
      {"a route longer than the fuel", "fuel = 2\nroute = [[1, 0], [2, 0], [3, 0]]",
       {"task 1: the route needs 3 moves; the fuel lasts 2"}},
      {"the fuel reaches a base after refuelling on the way",
       "fuel = 1\nthrust_range = 1\nbases = [{ at = [1, 0] }, { at = [2, 0] }, { at = [3, 1] }]", {}},
      {"a base beyond the fuel", "fuel = 2\nthrust_range = 1\nbases = [{ at = [3, 0] }]",
       {"task 1, base 1 (3, 0): cannot be reached within the field and the fuel"}},
      // The last unit of fuel ends the task before Enter can be pressed.
      {"a submarine needs fuel left to be called up", "fuel = 1\nbases = [{ at = [1, 0], hidden = true }]",
       {"task 1, base 1 (1, 0): cannot be found within the field and the fuel"}},
      {"a submarine refuels", "fuel = 2\nthrust_range = 1\n"
                              "bases = [{ at = [1, 0], hidden = true }, { at = [2, 1], hidden = true }]", {}},
      {"a base off the field", "bases = [{ at = [20, 0] }]",
       {"task 1, base 1 (20, 0): cannot be reached within the field"}},
      // Every move keeps x + y even.
      {"a base off every combination of the moves",
       "left_engine = [1, 1]\nright_engine = [1, -1]\nthrust_range = 1\n"
       "bases = [{ at = [1, 0] }, { at = [2, 0], hidden = true }, { at = [1, 1] }]",
       {"task 1, base 1 (1, 0): no combination of the moves lands on it"}},
      {"a hidden base off every combination of the moves",
       "left_engine = [3, 0]\nright_engine = [0, 2]\nbases = [{ at = [4, 2], hidden = true }, { at = [3, 4] }]",
       {"task 1, base 1 (4, 2): no combination of the moves lands on it"}},
      {"a base at the start needs a move away and back", "bases = [{ at = [0, 0] }]", {}},
      // Each base is one move from the start, but two moves apart.
      {"bases farther apart than the tank", "fuel = 1\nbases = [{ at = [2, 2] }, { at = [-3, -3] }]",
       {"task 1: the bases cannot all be reached with 1 unit of fuel: bases 1 and 2 are 2 moves apart"}},
      {"a floating base reached with the last unit refills", "fuel = 2\nbases = [{ at = [3, 0] }, { at = [-3, 0] }]",
       {}},
      {"two submarines two moves apart need fuel left for the second Enter",
       "fuel = 2\nbases = [{ at = [3, 0], hidden = true }, { at = [-3, 0], hidden = true }]",
       {"task 1: the bases cannot all be reached with 2 units of fuel: bases 1 and 2 are 2 moves apart "
        "(base 2 is hidden: an Enter there needs fuel left after the move)"}},
      {"a submarine first, then the floating base with the last unit",
       "fuel = 2\nbases = [{ at = [3, 0] }, { at = [-3, 0], hidden = true }]", {}},
      // The drift carries every move 1..7 units to the right.
      {"moves one way only: a base the other way must come first",
       "drift = [4, 0]\nbases = [{ at = [5, 0] }, { at = [2, 3] }]", {}},
      {"moves one way only: neither base leads to the other",
       "drift = [4, 0]\nbases = [{ at = [2, 3] }, { at = [3, -3] }]",
       {"task 1: the bases cannot all be reached: no moves lead from base 1 to base 2 or back"}},
      {"a field too large for the tapes", "chart = { x = [1, 0], y = [0, -1] }",
       {"task 1: the field reaches x -272..272, y -479..481, beyond the -128..127 that positions and tapes hold"}},
      {"too many conditions lines", long_text, {"task 1: the conditions have 29 lines; the box shows 28"}},
      {"an unchecked fuel-out task", "fuel = 3\nunchecked_fuel_out_task = 5",
       {"task 1: the fuel-out task 5 is not in the lesson; the work ends when the fuel runs out"}},
      {"an unchecked parallel chart", "unchecked_chart = { x = [2, 1], y = [4, 2] }\nroute = [[1, 0]]",
       {"task 1: the chart's two steps are parallel; the field has no world image"}},
  };
  for (const Case& c : cases) {
    const std::string conditions = c.task.rfind("conditions", 0) == 0 ? "" : "conditions = \"Задача\"\n";
    const std::vector<std::string> warnings = Check("[[task]]\n" + conditions + c.task + "\n");
    EXPECT_EQ(Joined(warnings), Joined(c.warnings)) << c.what;
  }
}

// What the real model lets a pupil do in a small task, found by trying
// every key in every state it can reach (the ship's point, the fuel, the
// bases still to do): whether some keys solve it, and which bases some keys
// reach. A launch is taken with the gauges set to each pair of levels first.
struct Search {
  bool solved = false;
  std::set<int> found;
};

Search Explore(const lesson::Task& current) {
  using simulation::Command;
  using simulation::Engine;
  Search out;
  const simulation::Task start(current);
  const int range = current.record.ThrustRange();
  std::vector<std::vector<Command>> moves;
  if (start.Modes().PupilStepMode) {
    for (Command c : {Command::kLeftUp, Command::kLeftDown, Command::kRightUp, Command::kRightDown}) moves.push_back({c});
  } else {
    for (int l = -range; l <= range; ++l)
      for (int r = -range; r <= range; ++r) {
        std::vector<Command> keys;
        for (int i = 0; i < std::abs(l); ++i) keys.push_back(l > 0 ? Command::kLeftUp : Command::kLeftDown);
        for (int i = 0; i < std::abs(r); ++i) keys.push_back(r > 0 ? Command::kRightUp : Command::kRightDown);
        keys.push_back(Command::kLaunch);
        moves.push_back(keys);
      }
  }
  moves.push_back({Command::kSubmarine});
  std::set<std::tuple<int, int, int, unsigned long>> seen;
  std::vector<simulation::Task> queue{start};
  for (std::size_t next = 0; next < queue.size() && !out.solved; ++next) {
    for (const std::vector<Command>& keys : moves) {
      simulation::Task task = queue[next];
      if (!task.Modes().PupilStepMode)  // the gauges back at 0 first
        for (Engine e : {Engine::kLeft, Engine::kRight})
          for (int8_t level = task.Level(e); level != 0; level = task.Level(e))
            task.Do(level > 0 ? (e == Engine::kLeft ? Command::kLeftDown : Command::kRightDown)
                              : (e == Engine::kLeft ? Command::kLeftUp : Command::kRightUp));
      simulation::Result result;
      for (Command c : keys) result = task.Do(c);
      for (int b = 1; b <= task.BaseCount(); ++b)
        if (!task.RemainingBases().test(static_cast<std::size_t>(b))) out.found.insert(b);
      if (result.outcome == simulation::TaskOutcome::kSolved) out.solved = true;
      if (result.outcome) continue;
      if (seen.insert({task.ShipCell().X, task.ShipCell().Y, task.Fuel(), task.RemainingBases().to_ulong()}).second)
        queue.push_back(task);
    }
  }
  return out;
}

// Small random tasks: the check warns about a base exactly when no keys
// reach it, and about the task at all exactly when no keys solve it.
TEST(CheckLesson, AgreesWithEveryWayThroughSmallTasks) {
  std::mt19937 random(2026);
  auto pick = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
  // The last chart is steep and narrow: its field runs far along a slant.
  const char* charts[] = {"{ x = [40, 0], y = [0, -40] }", "{ x = [35, 10], y = [12, -30] }",
                          "{ x = [30, -15], y = [5, -45] }", "{ x = [60, 7], y = [43, 7] }"};
  int solved = 0, unsolved = 0, unsolved_whole = 0;  // unsolved_whole: though every base can be reached
  for (int n = 0; n < 200; ++n) {
    const int chart = pick(0, 3);
    std::string text = "[[task]]\nconditions = \"x\"\nchart = " + std::string(charts[chart]) + "\n";
    const bool pupils = pick(0, 3) == 0;
    int drift[2] = {0, 0};
    if (pupils) {
      text += "mode = \"pupils\"\n";
    } else {
      text += "thrust_range = 1\n";
      if (pick(0, 2) == 0) {
        drift[0] = pick(-1, 1);
        drift[1] = pick(-1, 1);
        text += "drift = [" + std::to_string(drift[0]) + ", " + std::to_string(drift[1]) + "]\n";
      }
    }
    const int left[2] = {pick(-2, 2), pick(-2, 2)}, right[2] = {pick(-2, 2), pick(-2, 2)};
    text += "left_engine = [" + std::to_string(left[0]) + ", " + std::to_string(left[1]) + "]\n";
    text += "right_engine = [" + std::to_string(right[0]) + ", " + std::to_string(right[1]) + "]\n";
    if (const int f = pick(0, 9); f > 2 || chart == 3) text += "fuel = " + std::to_string(f == 3 ? 0 : pick(1, 3)) + "\n";
    text += "bases = [";
    const int bases = pick(1, 4);
    for (int b = 0; b < bases; ++b) {
      // Mostly a move or two from the start, so that the fuel is what counts.
      int x = 0, y = 0;
      if (pick(0, 7) == 0) {
        x = pick(-4, 4);
        y = pick(-5, 5);
      } else {
        for (int m = pick(0, 2) == 0 ? 2 : 1; m > 0; --m) {
          const int l = pick(-1, 1), r = pupils ? 0 : pick(-1, 1);
          x += l * left[0] + r * right[0] + (pupils ? 0 : drift[0]);
          y += l * left[1] + r * right[1] + (pupils ? 0 : drift[1]);
        }
      }
      text += std::string(b ? ", " : "") + "{ at = [" + std::to_string(x) + ", " + std::to_string(y) + "]" +
              (pick(0, 3) == 0 ? ", hidden = true" : "") + " }";
    }
    text += "]\n";

    const lesson_text::Compiled c = lesson_text::CompileLesson(text, "r.toml");
    ASSERT_TRUE(c.ok()) << text;
    std::set<int> warned;
    bool any = false;
    for (const std::string& w : lesson_text::CheckLesson(c.bytes).warnings) {
      if (w.rfind("task 1, base ", 0) == 0) warned.insert(std::stoi(w.substr(13)));
      any = any || w.rfind("task 1, base ", 0) == 0 || w.rfind("task 1: the bases ", 0) == 0;
    }
    const lesson::Lesson lesson = lesson::ParseLesson(c.bytes);
    lesson::Task task;
    ASSERT_EQ(lesson::SelectTask(lesson, 1, task), lesson::LessonError::kNone);
    const Search search = Explore(task);
    std::set<int> missed;
    for (int b = 1; b <= bases; ++b)
      if (!search.solved && search.found.count(b) == 0) missed.insert(b);
    EXPECT_EQ(warned, missed) << text;
    EXPECT_EQ(any, !search.solved) << text;
    ++(search.solved ? solved : unsolved);
    if (!search.solved && missed.empty()) ++unsolved_whole;
  }
  // Every kind came up.
  EXPECT_GT(solved, 20);
  EXPECT_GT(unsolved_whole, 10);
  EXPECT_GT(unsolved - unsolved_whole, 10);
}


// A key that changes nothing where it stands is warned about; the same key
// where it acts is not.
// Tasks alike in all the walks see share their findings, each under its own
// name; a task that differs in one base, in the tank or in the engines gets
// its own.
TEST(CheckLesson, RepeatedTasksShareTheirWalksButNotTheirNames) {
  const std::string engines = "left_engine = [2, 0]\nright_engine = [0, 2]\n";
  const std::string two_bases = "bases = [{ at = [4, 0] }, { at = [3, 2] }]\n";
  const std::string far_bases = "bases = [{ at = [4, 0] }, { at = [12, 0] }]\n";
  std::string text;
  for (const std::string& keys :
       {engines + two_bases,                                         // base 2 off the moves' lattice
        engines + two_bases,                                         // the same again
        "conditions = \"Другие условия\"\n" + engines + two_bases,  // other conditions only
        engines + "bases = [{ at = [4, 0] }, { at = [4, 2] }]\n",     // base 2 moved onto the lattice
        "fuel = 1\n" + far_bases,                                    // one move of at most 3 reaches neither
        "fuel = 1\nfuel_out_task = 1\n" + far_bases,                // the same bar the fuel-out task
        "fuel = 3\n" + far_bases})                                  // a tank that sails there
    text += "[[task]]\n" + (keys.rfind("conditions", 0) == 0 ? keys : "conditions = \"Базы\"\n" + keys);
  EXPECT_EQ(Joined(Check(text)),
            "task 1, base 2 (3, 2): no combination of the moves lands on it\n"
            "task 2, base 2 (3, 2): no combination of the moves lands on it\n"
            "task 3, base 2 (3, 2): no combination of the moves lands on it\n"
            "task 5, base 1 (4, 0): cannot be reached within the field and the fuel\n"
            "task 5, base 2 (12, 0): cannot be reached within the field and the fuel\n"
            "task 6, base 1 (4, 0): cannot be reached within the field and the fuel\n"
            "task 6, base 2 (12, 0): cannot be reached within the field and the fuel\n");
}

TEST(CheckLesson, WarnsWhereAKeyHasNoEffect) {
  const std::vector<Case> cases = {
      {"the grid in engine mode", "grid = true",
       {"task 1: 'grid' has no effect in engine mode; the grid is drawn only in \"pupils\" mode"}},
      {"the grid of pupils", "mode = \"pupils\"\ngrid = true", {}},
      {"no prediction without an aid", "prediction = false",
       {"task 1: 'prediction = false' has no effect without an aid; only a launch with the pencil or the axes "
        "is checked against a prediction"}},
      {"no prediction for pupils", "mode = \"pupils\"\naid = \"pencil\"\nprediction = false",
       {"task 1: 'prediction = false' has no effect in \"pupils\" mode; no step is checked against a prediction"}},
      // The axes still move and draw lines; only the launch goes unchecked.
      {"an aid without prediction", "aid = \"axes\"\nprediction = false", {}},
      {"an aid for pupils", "mode = \"pupils\"\naid = \"pencil\"", {}},
      {"the origin by Home without tapes", "origin_by_home = true",
       {"task 1: 'origin_by_home' has no effect without instruments; Home moves the origin of the coordinate "
        "tapes"}},
      {"the origin by Home with tapes", "instruments = true\norigin_by_home = true", {}},
      {"the right pupil's colour in engine mode", "right_pupil_colour = true",
       {"task 1: 'right_pupil_colour' has no effect in engine mode; it colours the steps of the right pupil"}},
      {"disabled levels for pupils", "mode = \"pupils\"\nright_disabled = [1]\nleft_disabled = [2]",
       {"task 1: 'left_disabled' has no effect in \"pupils\" mode; there are no thrust gauges",
        "task 1: 'right_disabled' has no effect in \"pupils\" mode; there are no thrust gauges"}},
      {"bases beside a route", "route = [[1, 0]]\nbases = [{ at = [0, 1] }]",
       {"task 1: 'bases' have no effect in a task with a route; a route task neither shows nor counts them"}},
      {"a fuel-out task without fuel", "fuel_out_task = 1", {"task 1: 'fuel_out_task' has no effect without 'fuel'"}},
      // The field that a decompiled task without fuel carries is none of the
      // teacher's keys.
      {"the unused fuel-out task of a task without fuel", "unused_fuel_out_task = 1", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Joined(Check("[[task]]\nconditions = \"Задача\"\n" + c.task + "\n")), Joined(c.warnings)) << c.what;
}

// Every record holds its fuel-out task, a task without fuel too (1..the
// number of tasks, as a lesson editor writes it): a lesson file so made gets
// no warning for it, and its decompiled text checks as cleanly.
TEST(CheckLesson, TheFuelOutTaskOfATaskWithoutFuelIsAFieldNotAKey) {
  std::vector<lesson::TaskSource> tasks(3);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(lesson::offset::kThrustRange, 3);
    tasks[i].AddConditionLine("Task").route.push_back({2, 0});
    tasks[i].SetByte(lesson::offset::kFuelOutTask, static_cast<uint8_t>(i == 2 ? 3 : 1));
  }
  tasks[1].SetByte(lesson::offset::kFuelFlags, lesson::flag::kFuelInUse).SetByte(lesson::offset::kFuelAmount, 5);
  const std::vector<uint8_t> bytes = lesson::EncodeLesson(tasks);
  const lesson_text::CheckResult file = lesson_text::CheckLesson(bytes);
  ASSERT_TRUE(file.ok()) << file.error;
  EXPECT_EQ(Joined(file.warnings), "");

  const lesson_text::Decompiled text = lesson_text::DecompileLesson(bytes);
  ASSERT_TRUE(text.ok()) << text.error;
  EXPECT_EQ(Joined(Check(text.text)), "") << text.text;
  EXPECT_EQ(lesson_text::CompileLesson(text.text, "d.toml").bytes, bytes) << text.text;
}

TEST(CheckLesson, ALessonThatCannotRunIsAnError) {
  const lesson_text::CheckResult result = lesson_text::CheckLesson({'K', 'X'});
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(lesson_text::CheckLesson(lesson::EncodeLesson({})).error, "the lesson has no tasks");
}

}  // namespace
