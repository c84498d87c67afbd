// The task model without a screen: commands in, and out the protocol's
// lines, the messages, what the screen must do and the outcome, in the order
// they happen. Each case plays a small task from its start; the transcript
// names every step of every answer (events as the protocol's text, messages
// in brackets, the screen's steps by short names, the outcome after "=>").
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "lesson/geometry.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "simulation/model/task_model.h"
#include "task_fixture.h"

namespace {

using lesson::TaskSource;
using simulation::Command;
using simulation::Step;
namespace flag = lesson::flag;
namespace offset = lesson::offset;

using tasks::Make;
using tasks::Upright;

std::string Point(const simulation::WorldPoint& p) {
  std::ostringstream s;
  s << p.x << "," << p.y;
  return s.str();
}

std::string Point(const simulation::Cell& c) { return std::to_string(c.X) + "," + std::to_string(c.Y); }

const char* NoticeName(simulation::Notice n) {
  switch (n) {
    case simulation::Notice::kPredictFirst: return "[predict first]";
    case simulation::Notice::kOffTheEdge: return "[off the edge]";
    case simulation::Notice::kLegDone: return "[leg done]";
    case simulation::Notice::kRouteDone: return "[route done]";
    case simulation::Notice::kBase: return "[base]";
    case simulation::Notice::kBaseWithInstruments: return "[base, instruments]";
    case simulation::Notice::kSubmarine: return "[submarine]";
    case simulation::Notice::kFuelOut: return "[fuel out]";
  }
  return "?";
}

std::string Describe(const Step& s) {
  using Kind = Step::Kind;
  switch (s.kind) {
    case Kind::kEvent: return base::ToUtf8(s.text);
    case Kind::kNotice:
      if (s.notice == simulation::Notice::kPredictFirst)
        return std::string(NoticeName(s.notice)) + " aim " + Point(s.to) + " landing " + Point(s.cell);
      return NoticeName(s.notice);
    case Kind::kSlideShip: return "slide " + Point(s.to) + (s.right_pupil ? " right" : "");
    case Kind::kJumpPencil: return "pencil " + Point(s.to);
    case Kind::kPlaceAxes: return "axes " + Point(s.to) + (s.pending ? " guide " + Point(s.cell) : "");
    case Kind::kUserLine: return "line " + Point(s.to) + " " + Point(s.cell);
    case Kind::kHideLeg: return "hide " + std::to_string(s.number);
    case Kind::kSubmarineMark: return "submarine " + Point(s.cell);
    case Kind::kShipOnTop: return "ship on top";
    case Kind::kPencilOnTop: return "pencil on top";
    case Kind::kTapes: return "tapes " + Point(s.cell);
    case Kind::kFuel: return "fuel " + std::to_string(s.number);
    case Kind::kGauge: return (s.engine == simulation::Engine::kLeft ? "L" : "R") + std::to_string(s.number);
    case Kind::kEraseLines: return "erase";
    case Kind::kShowTrack: return "show track";
    case Kind::kPageUp: return "page up";
    case Kind::kPageDown: return "page down";
    case Kind::kHelp: return "help";
    case Kind::kConditions: return "conditions";
  }
  return "?";
}

const char* OutcomeName(simulation::TaskOutcome o) {
  switch (o) {
    case simulation::TaskOutcome::kSolved: return "=> solved";
    case simulation::TaskOutcome::kFuelOut: return "=> fuel out";
    case simulation::TaskOutcome::kEndOfWork: return "=> end of work";
    case simulation::TaskOutcome::kReset: return "=> reset";
    case simulation::TaskOutcome::kPreviousTask: return "=> previous task";
    case simulation::TaskOutcome::kTaskByNumber: return "=> task by number";
    case simulation::TaskOutcome::kNextTask: return "=> next task";
  }
  return "?";
}

// The keys by their names; "menuN" answers the teacher's menu with item N.
const std::map<std::string, Command> kKeys = {
    {"A", Command::kLeftUp},       {"Z", Command::kLeftDown},      {"'", Command::kRightUp},
    {"/", Command::kRightDown},    {"Space", Command::kLaunch},    {"PgUp", Command::kPageUp},
    {"PgDn", Command::kPageDown},  {"Home", Command::kResetOrigin}, {"+", Command::kUserLine},
    {"S", Command::kAimRight},     {"X", Command::kAimLeft},       {";", Command::kAimUp},
    {".", Command::kAimDown},      {"Del", Command::kEraseLines},  {"Ins", Command::kShowTrack},
    {"F10", Command::kResetTask},  {"F2", Command::kConditions},   {"F1", Command::kHelp},
    {"Enter", Command::kSubmarine}, {"Q", Command::kNone},
};

// Plays the keys; the transcript stops at the outcome.
std::vector<std::string> Play(simulation::Task& task, const std::string& keys) {
  std::vector<std::string> out;
  std::istringstream in(keys);
  for (std::string key; in >> key;) {
    simulation::Result r;
    if (key.rfind("menu", 0) == 0) {
      r = task.MenuChoice(static_cast<uint16_t>(std::stoi(key.substr(4))));
    } else {
      const auto found = kKeys.find(key);
      if (found == kKeys.end()) {
        ADD_FAILURE() << "no key " << key;
        return out;
      }
      r = task.Do(found->second);
    }
    for (const Step& s : r.steps) out.push_back(Describe(s));
    if (r.outcome) {
      out.push_back(OutcomeName(*r.outcome));
      break;
    }
  }
  return out;
}

std::vector<std::string> Play(const TaskSource& source, const std::string& keys) {
  simulation::Task task = Make(source);
  return Play(task, keys);
}

using Lines = std::vector<std::string>;

TEST(TaskModel, ALaunchMovesByTheGaugesAndSailsTheRouteLegByLeg) {
  TaskSource t = Upright();
  t.route = {{3, 0}, {0, 2}};
  EXPECT_EQ(Play(t, "A A A Space Z Z Z ' ' Space"),
            (Lines{"L1", "L2", "L3", "slide 3,0", "Уплыл в точку 3,0", "[leg done]",
                   "Закончил участок маршрута номер 1", "hide 1", "L2", "L1", "L0", "R1", "R2", "slide 3,2",
                   "Уплыл в точку 3,2", "[route done]", "Закончил заданный маршрут", "hide 2", "=> solved"}));
  // A leg counts only when sailed in one move from its first point, and only
  // the lowest leg not yet sailed is looked at.
  EXPECT_EQ(Play(t, "A Space A A Space ' ' Space"),
            (Lines{"L1", "slide 1,0", "Уплыл в точку 1,0", "L2", "L3", "slide 4,0", "Уплыл в точку 4,0", "R1",
                   "R2", "slide 7,2", "Уплыл в точку 7,2"}));
}

TEST(TaskModel, KeysWithoutEffectAndTheEnginesAtZero) {
  const TaskSource t = Upright();
  // Both gauges at 0: the engines do not start. The ends of the gauges hold.
  EXPECT_EQ(Play(t, "Space Q Enter Home + S A A A A"), (Lines{"L1", "L2", "L3"}));
  // Scrolling, erasing, help and conditions are the screen's.
  EXPECT_EQ(Play(t, "PgDn PgUp Del Ins F1 F2"),
            (Lines{"page down", "page up", "erase", "show track", "help", "conditions"}));
  EXPECT_EQ(Play(t, "A F10 A"), (Lines{"L1", "=> reset"}));
}

TEST(TaskModel, AMoveOffTheFieldIsRefusedAndTheShipStays) {
  TaskSource t = Upright();
  t.SetSteps(10, 0, 0, -30);
  // The field reaches 13.6 units right and 24 down from the origin.
  simulation::Task task = Make(t);
  EXPECT_EQ(Play(task, "A A Space / Space"),
            (Lines{"L1", "L2", "ship on top", "Попытка плыть в точку 20,0 - выход за рабочее поле", "[off the edge]",
                   "R-1", "ship on top", "Попытка плыть в точку 20,30 - выход за рабочее поле", "[off the edge]"}));
  EXPECT_EQ(task.Ship(), (simulation::WorldPoint{0, 0}));
  EXPECT_EQ(Play(task, "Z Space"), (Lines{"L1", "ship on top", "Попытка плыть в точку 10,30 - выход за рабочее поле",
                                          "[off the edge]"}));
  EXPECT_EQ(Play(task, "' Space"), (Lines{"R0", "slide 10,0", "Уплыл в точку 10,0"}));
  EXPECT_EQ(task.ShipCell(), (simulation::Cell{10, 0}));
}

TEST(TaskModel, APredictionMustNameTheLandingPoint) {
  TaskSource pencil = Upright();
  pencil.SetByte(offset::kModeFlags, flag::kPencilAid);
  // The pencil starts at (0, 1); the launch would land on (1, 0).
  EXPECT_EQ(Play(pencil, "A Space S . Space"),
            (Lines{"L1", "[predict first] aim 0,1 landing 1,0", "pencil 1,1", "pencil 1,0", "slide 1,0",
                   "Уплыл в точку 1,0"}));
  TaskSource axes = Upright();
  axes.SetByte(offset::kModeFlags, flag::kAxesAid);
  EXPECT_EQ(Play(axes, "' Space ; Space"), (Lines{"R1", "[predict first] aim 0,0 landing 0,1", "axes 0,1", "slide 0,1",
                                                  "Уплыл в точку 0,1"}));
  // Without prediction the aid is only a pencil.
  pencil.SetByte(offset::kInstrumentFlags, flag::kNoPrediction);
  EXPECT_EQ(Play(pencil, "A Space"), (Lines{"L1", "slide 1,0", "Уплыл в точку 1,0"}));
}

TEST(TaskModel, TheAidsStopAtTheirEdges) {
  TaskSource axes = Upright();
  axes.SetByte(offset::kModeFlags, flag::kAxesAid);
  // The field's whole-unit bounds are x -14..14: the bounds themselves are
  // allowed, beyond them nothing changes.
  simulation::Task task = Make(axes);
  ASSERT_EQ(task.Bounds().x_max, 14);
  const Lines right = Play(task, "S S S S S S S S S S S S S S S S");
  EXPECT_EQ(right.size(), 14u);
  EXPECT_EQ(right.back(), "axes 14,0");
  EXPECT_EQ(task.Aim(), (simulation::WorldPoint{14, 0}));
  TaskSource pencil = Upright();
  pencil.SetBasis(20, 0, 0, -100);
  pencil.SetByte(offset::kModeFlags, flag::kPencilAid);
  // 100 pixels a unit up: the pencil at (0, 1) is 100 pixels up, (0, 4) 400,
  // (0, 5) beyond the field's top.
  EXPECT_EQ(Play(pencil, "; ; ; ;"), (Lines{"pencil 0,2", "pencil 0,3", "pencil 0,4", "pencil on top"}));
}

TEST(TaskModel, UserLinesRunFromWherePlusWasPressed) {
  TaskSource t = Upright();
  t.SetByte(offset::kModeFlags, flag::kAxesAid);
  EXPECT_EQ(Play(t, "+ S S + +"), (Lines{"axes 1,0 guide 0,0", "axes 2,0 guide 0,0", "line 2,0 0,0"}));
  // Del erases the lines, not the one under way; a task starts without one.
  simulation::Task task = Make(t);
  EXPECT_EQ(Play(task, "+ Del ;"), (Lines{"erase", "axes 0,1 guide 0,0"}));
  EXPECT_TRUE(task.LinePending());
  EXPECT_FALSE(Make(t).LinePending());
  // Without the axes, + does nothing.
  t.SetByte(offset::kModeFlags, flag::kPencilAid);
  EXPECT_EQ(Play(t, "+ S +"), (Lines{"pencil 1,1"}));
}

TEST(TaskModel, PupilsStepTheShipAtOnce) {
  TaskSource t = Upright();
  t.SetByte(offset::kModeFlags, flag::kPupilSteps).SetSteps(1, 0, 0, 1, 1, 0);
  EXPECT_EQ(Play(t, "A / Space"),
            (Lines{"slide 2,0", "Шаг левого ученика вверх", "slide 3,-1", "Шаг правого ученика вниз"}));
  t.SetByte(offset::kTrackFlags, flag::kRightPupilColour);
  EXPECT_EQ(Play(t, "Z '"), (Lines{"slide 0,0", "Шаг левого ученика вниз", "slide 1,1 right",
                                   "Шаг правого ученика вверх"}));
}

TEST(TaskModel, EveryMoveCostsAUnitOfFuelAndBasesFillTheTank) {
  TaskSource t = Upright();
  t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 2);
  t.route = {{5, 5}};
  EXPECT_EQ(Play(t, "A Space Space"), (Lines{"L1", "slide 1,0", "Уплыл в точку 1,0", "fuel 1", "slide 2,0",
                                             "Уплыл в точку 2,0", "fuel 0", "[fuel out]", "=> fuel out"}));
  // An empty tank ends the task at the first command, whatever it is.
  t.SetByte(offset::kFuelAmount, 0);
  EXPECT_EQ(Play(t, "PgDn"), (Lines{"page down", "[fuel out]", "=> fuel out"}));
  // Reaching a base with the last unit refills the tank; the last base solves
  // the task before the fuel is looked at.
  TaskSource bases = Upright();
  bases.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 1);
  bases.route.clear();
  bases.bases = {{1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(Play(bases, "A Space Space"),
            (Lines{"L1", "slide 1,0", "Уплыл в точку 1,0", "fuel 0", "[base]", "Приплыл на плавучую базу номер 1",
                   "fuel 1", "slide 2,0", "Уплыл в точку 2,0", "fuel 0", "[base]",
                   "Приплыл на плавучую базу номер 2", "fuel 1", "=> solved"}));
}

TEST(TaskModel, HiddenBasesComeUpWithEnterWhereTheyLie) {
  TaskSource t = Upright();
  t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 5);
  t.bases = {{1, 0, flag::kHiddenBase}, {1, 0, flag::kHiddenBase}, {3, 3, 0}};
  simulation::Task task = Make(t);
  // A stop over a hidden base finds nothing; Enter finds every one there,
  // and again at the next Enter.
  EXPECT_EQ(Play(task, "Enter A Space Enter"),
            (Lines{"L1", "slide 1,0", "Уплыл в точку 1,0", "fuel 4", "submarine 1,0", "fuel 5", "ship on top",
                   "[submarine]", "Нашел скрытую базу номер 1", "submarine 1,0", "fuel 5", "ship on top",
                   "[submarine]", "Нашел скрытую базу номер 2"}));
  EXPECT_EQ(task.RemainingBases().count(), 1u);
  EXPECT_EQ(Play(task, "Enter"), (Lines{"submarine 1,0", "fuel 5", "ship on top", "[submarine]",
                                        "Нашел скрытую базу номер 1", "submarine 1,0", "fuel 5", "ship on top",
                                        "[submarine]", "Нашел скрытую базу номер 2"}));
}

TEST(TaskModel, TheTapesCountFromTheOriginThatBasesOrHomeSet) {
  TaskSource t = Upright();
  t.SetByte(offset::kInstrumentFlags, flag::kInstrumentsShown);
  t.bases = {{2, 0, 0}, {9, 9, 0}};
  EXPECT_EQ(Play(t, "A A Space Home Z ' Space"),
            (Lines{"L1", "L2", "slide 2,0", "tapes 2,0", "Уплыл в точку 2,0", "[base, instruments]",
                   "Приплыл на плавучую базу номер 1", "tapes 0,0", "L1", "R1", "slide 3,1", "tapes 1,1",
                   "Уплыл в точку 3,1"}));
  // With the origin left to Home, the base leaves it alone.
  t.SetByte(offset::kInstrumentFlags, flag::kInstrumentsShown | flag::kManualOrigin);
  EXPECT_EQ(Play(t, "A A Space Z ' Space Home"),
            (Lines{"L1", "L2", "slide 2,0", "tapes 2,0", "Уплыл в точку 2,0", "[base, instruments]",
                   "Приплыл на плавучую базу номер 1", "L1", "R1", "slide 3,1", "tapes 3,1", "Уплыл в точку 3,1",
                   "tapes 0,0"}));
}

TEST(TaskModel, TheTeachersMenuEndsTheTaskOrGoesBack) {
  TaskSource t = Upright();
  t.route = {{1, 0}};
  const std::pair<const char*, const char*> cases[] = {
      {"menu1", "=> next task"}, {"menu2", "=> previous task"}, {"menu3", "=> task by number"},
      {"menu4", "=> end of work"}};
  for (const auto& [key, outcome] : cases) EXPECT_EQ(Play(t, key), (Lines{outcome})) << key;
  // Esc goes back to the task, whose end tests then run as after any key.
  TaskSource empty = Upright();
  empty.SetByte(offset::kFuelFlags, flag::kFuelInUse);
  EXPECT_EQ(Play(empty, "menu0"), (Lines{"[fuel out]", "=> fuel out"}));
  EXPECT_EQ(Play(t, "menu0 A"), (Lines{"L1"}));
}

TEST(TaskModel, ALegThatDrawsAsAnEarlierOneHasNoLineOfItsOwn) {
  TaskSource t = Upright();
  // Back along the first leg, then the first leg again; a vertical leg and
  // its reverse are drawn from their own first points and differ.
  t.route = {{2, 0}, {-2, 0}, {2, 0}, {0, 2}, {0, -2}};
  const simulation::Task task = Make(t);
  const bool expected[] = {true, false, false, true, true};
  for (int leg = 1; leg <= 5; ++leg) EXPECT_EQ(task.LegHasOwnLine(leg), expected[leg - 1]) << leg;
  EXPECT_EQ(Play(t, "A A Space Z Z Z Z Space"),
            (Lines{"L1", "L2", "slide 2,0", "Уплыл в точку 2,0", "[leg done]", "Закончил участок маршрута номер 1",
                   "hide 1", "L1", "L0", "L-1", "L-2", "slide 0,0", "Уплыл в точку 0,0", "[leg done]",
                   "Закончил участок маршрута номер 2"}));
}

TEST(TaskModel, TheMovesOfATaskAreItsGaugesPairsOrThePupilsSteps) {
  TaskSource t = Upright();
  t.SetByte(offset::kThrustRange, 1).SetSteps(1, 0, 1, 0);
  // Pairs (l, r) of -1..1 but (0, 0); (1, 0) and (0, 1) are the same move.
  const std::vector<simulation::Displacement> moves = Make(t).Moves();
  EXPECT_EQ(moves, (std::vector<simulation::Displacement>{{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}}));
  t.SetByte(offset::kModeFlags, flag::kPupilSteps).SetSteps(1, 0, 0, 1);
  EXPECT_EQ(Make(t).Moves(), (std::vector<simulation::Displacement>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}));
}

// The runs of the field's columns hold exactly the points OnField takes, on
// square, oblique, steep and fine charts.
TEST(TaskModel, TheFieldsColumnsAreTheRunsOfItsPoints) {
  const int charts[][4] = {{20, 0, 0, -20}, {20, 0, 10, -17}, {6, 0, 1, -6}, {3, 40, 1, 20}, {-7, 1, 30, 9}, {2, -50, 1, 3}};
  for (const auto& c : charts) {
    TaskSource t = Upright();
    t.SetBasis(c[0], c[1], c[2], c[3]);
    const simulation::Task task = Make(t);
    const lesson::FieldBounds& b = task.Bounds();
    const std::vector<simulation::Task::FieldRun> runs = task.FieldColumns();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(b.x_max - b.x_min + 1));
    int points = 0;
    for (int x = b.x_min; x <= b.x_max; ++x)
      for (int y = b.y_min; y <= b.y_max; ++y) {
        const simulation::Task::FieldRun& run = runs[static_cast<std::size_t>(x - b.x_min)];
        ASSERT_EQ(task.OnField(x, y), run.first <= y && y <= run.last) << c[0] << " " << c[1] << " " << c[2] << " "
                                                                       << c[3] << ": " << x << ", " << y;
        points += task.OnField(x, y) ? 1 : 0;
      }
    EXPECT_GT(points, 0);
  }
}

// The gauges' levels: where each starts, and a press up or down.
uint32_t Off(std::initializer_list<int> levels) {
  uint32_t set = 0;
  for (int v : levels) set |= 1u << (v + 8);
  return set;
}

TEST(Levels, AGaugeStartsAtTheEnabledLevelNearestToZeroThePositiveFirst) {
  const uint32_t all = 0x1FFFF;
  struct Case {
    const char* what;
    int range;
    uint32_t disabled;
    std::optional<int8_t> start;
  } cases[] = {
      {"none disabled", 3, 0, 0},
      {"zero disabled", 3, Off({0}), 1},
      {"zero and plus one disabled", 3, Off({0, 1}), -1},
      {"equal distance, positive first", 3, Off({0, 1, -1}), 2},
      {"only minus two near", 3, Off({0, 1, -1, 2}), -2},
      {"only the far end", 8, all & ~Off({-8}), -8},
      {"bits beyond +8 count for nothing", 8, 0xFE0000, 0},
      {"range zero", 0, 0, 0},
      {"range zero, zero disabled", 0, Off({0}), std::nullopt},
      {"every enabled level beyond the range", 2, Off({-2, -1, 0, 1, 2}), std::nullopt},
      {"every level disabled", 8, all, std::nullopt},
      {"a range above 8 counts as 8", 12, all & ~Off({8}), 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lesson::StartLevel(static_cast<uint8_t>(c.range), c.disabled), c.start) << c.what;
}

TEST(Levels, APressJumpsOverDisabledLevelsAndTheEndsHold) {
  struct Case {
    int range;
    uint32_t disabled;
    const char* keys;  // ' up, / down (the right engine's keys)
    Lines levels;
  } cases[] = {
      {3, 0, "' ' ' '", {"R1", "R2", "R3"}},
      {3, 0, "/ / / / '", {"R-1", "R-2", "R-3", "R-2"}},
      {3, Off({1, 2}), "' /", {"R3", "R0"}},
      {2, Off({1, 2}), "' /", {"R-1"}},
      {3, Off({2}), "' ' /", {"R1", "R3", "R1"}},
      {3, Off({-1, -2, 0}), "/ ' '", {"R-3", "R1", "R2"}},  // it starts at 1
      {8, Off({-7, -6, -5, -4, -3, -2, -1}), "/ / '", {"R-8", "R0"}},
      {0, Off({0}), "' /", {}},  // an idle gauge: no key moves it
  };
  for (const Case& c : cases) {
    TaskSource t = Upright();
    t.SetByte(offset::kThrustRange, static_cast<uint8_t>(c.range));
    t.SetByte(offset::kRightDisabledLevels, static_cast<uint8_t>(c.disabled));
    t.SetByte(offset::kRightDisabledLevels + 1, static_cast<uint8_t>(c.disabled >> 8));
    t.SetByte(offset::kRightDisabledLevels + 2, static_cast<uint8_t>(c.disabled >> 16));
    EXPECT_EQ(Play(t, c.keys), c.levels) << "range " << c.range << ", keys " << c.keys;
  }
}

TEST(Outcomes, EachOutcomeHasItsProtocolLine) {
  EXPECT_EQ(base::ToUtf8(simulation::OutcomeLine(simulation::TaskOutcome::kSolved)), "Задача решена");
  EXPECT_EQ(base::ToUtf8(simulation::OutcomeLine(simulation::TaskOutcome::kFuelOut)), "Кончилось топливо");
  EXPECT_EQ(base::ToUtf8(simulation::OutcomeLine(simulation::TaskOutcome::kNextTask)),
            "Переход к следующей задаче через меню");
}

}  // namespace
