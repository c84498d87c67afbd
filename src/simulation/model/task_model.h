// The task model: the state of one task as it is played and the rules that
// change it, knowing nothing of the screen. Each command is one call that
// answers, as data, what happened in the order it happened: the lines for the
// protocol, the messages to show, what the screen must do, and the outcome
// when the task has ended. The task loop carries the steps out; the lesson
// check, the report and the replay step the same model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lesson/geometry.h"
#include "lesson/task.h"
#include "simulation/model/bases.h"
#include "simulation/model/events.h"
#include "simulation/model/route.h"

namespace simulation {

// A move of the ship in world units.
struct Displacement {
  int16_t Dx = 0;
  int16_t Dy = 0;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

// The ship's displacement for left thrust l and right thrust r under the
// record's steps and drift, every product and sum in 16 bits.
Displacement ShipDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r);
// The engines' own part of it, as if the task had no drift.
Displacement EngineDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r);

// The commands the keys carry; a key without one is kNone.
enum class Command : uint16_t {
  kNone = 0,
  kLeftUp = 1,
  kLeftDown = 2,
  kRightUp = 3,
  kRightDown = 4,
  kLaunch = 5,
  kPageUp = 7,
  kPageDown = 8,
  kResetOrigin = 11,
  kUserLine = 12,
  kAimRight = 14,
  kAimLeft = 15,
  kAimUp = 16,
  kAimDown = 17,
  kEraseLines = 23,
  kShowTrack = 24,
  kResetTask = 25,
  kConditions = 26,
  kHelp = 27,
  kSubmarine = 37,
  kTeacherMenu = 100,
};

// The messages a task shows.
enum class Notice : uint8_t {
  kPredictFirst,
  kOffTheEdge,
  kLegDone,
  kRouteDone,
  kBase,
  kBaseWithInstruments,
  kSubmarine,
  kFuelOut,
};

enum class Engine : uint8_t { kLeft, kRight };

// A real world position (the ship's and the pencil's).
struct WorldPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// A whole world point.
struct Cell {
  int16_t X = 0;
  int16_t Y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One thing that happened, in order. Only the fields that its kind names
// carry a meaning.
struct Step {
  enum class Kind : uint8_t {
    kEvent,         // text: a line for the protocol (code page 866, without the time)
    kNotice,        // notice: a message box, closed by any key; a refused prediction
                    // also says where the aid pointed (`to`) and where the ship
                    // would have gone (`cell`)
    kSlideShip,     // the ship slides from `from` to `to` and leaves its track; right_pupil: in the other colour
    kJumpPencil,    // the pencil jumps from `from` to `to` and leaves its path
    kPlaceAxes,     // the axes cross at `to`; while `pending`, a guide runs back to `cell`
    kUserLine,      // a finished user line from the aim point `to` to its start `cell`
    kHideLeg,       // the sailed leg `number` goes off the chart
    kSubmarineMark, // a submarine's mark comes up at `cell`
    kShipOnTop,     // the ship's mark is drawn over every other mark
    kPencilOnTop,   // and the pencil's
    kTapes,         // the coordinate tapes show `cell`
    kFuel,          // the fuel display shows `number`
    kGauge,         // the gauge of `engine` shows level `number`
    kEraseLines,    // the pupil's lines go and the track is hidden
    kShowTrack,     // the track shows again
    kPageUp,        // the view scrolls one step up
    kPageDown,      // and down
    kHelp,          // the help page
    kConditions,    // the task's conditions
  };
  Kind kind = Kind::kEvent;
  std::string text;
  Notice notice = Notice::kPredictFirst;
  WorldPoint from, to;
  Cell cell;
  int number = 0;
  Engine engine = Engine::kLeft;
  bool right_pupil = false;
  bool pending = false;
};

// What one command did.
struct Result {
  std::vector<Step> steps;
  std::optional<TaskOutcome> outcome;  // the task has ended
};

class Task {
 public:
  // The task at its start: the ship on the world origin, the gauges at
  // their starting levels, a full tank, the aids on their first points, every
  // leg and base still to be done.
  explicit Task(const lesson::Task& task);

  // One command. The teacher's menu is asked by MenuChoice instead.
  Result Do(Command command);
  // The teacher's menu answered with its item (1 next task, 2 previous, 3 by
  // number, 4 end of work); any other item goes back to the task.
  Result MenuChoice(uint16_t item);

  // The state, for the views and the tools.
  const lesson::Task& Data() const { return task_; }
  const lesson::TaskModes& Modes() const { return task_.modes; }
  const lesson::FieldBounds& Bounds() const { return bounds_; }
  const WorldPoint& Ship() const { return ship_; }
  const Cell& ShipCell() const { return cell_; }
  int16_t Fuel() const { return fuel_; }
  int8_t Level(Engine engine) const { return levels_[engine == Engine::kLeft ? 0 : 1]; }
  const WorldPoint& Aim() const { return aim_; }
  const WorldPoint& Pencil() const { return pencil_; }
  // Whether the axes stand on the chart (they cannot outside the field's bounds).
  bool AxesPlaced() const { return axes_placed_; }
  bool LinePending() const { return line_pending_; }
  const Cell& LineStart() const { return line_start_; }
  const Cell& Origin() const { return origin_; }
  const RouteTable& Route() const { return route_; }
  int LegCount() const;
  const SegmentSet& RemainingLegs() const { return remaining_legs_; }
  int BaseCount() const;
  const BaseSet& RemainingBases() const { return remaining_bases_; }
  // Whether route leg i (1..LegCount) has a line of its own on the chart: one
  // that draws as an earlier leg does has none, and nothing hides when it is
  // sailed.
  bool LegHasOwnLine(int leg) const;

  // Every displacement one move of the ship can have: the four single steps
  // in pupil-step mode, otherwise every pair of levels the gauges can take
  // but both at 0, each displacement once, in the order of the pairs.
  std::vector<Displacement> Moves() const;
  // Whether the whole world point lies on the field.
  bool OnField(long double x, long double y) const;
  // The whole points of the field on each line of constant x, from
  // Bounds().x_min to Bounds().x_max. The chart image of such a line is
  // straight, so its points on the field form one run of y, from `first` to
  // `last` (none when first > last), the points OnField takes.
  struct FieldRun {
    int16_t first = 1;
    int16_t last = 0;
  };
  std::vector<FieldRun> FieldColumns() const;
  // The rules of the fuel and the bases as the commands apply them, for a
  // search over the task's moves: the tank after a refill, the fuel after one
  // move (one unit whatever the thrust; an empty tank stays empty; unchanged
  // without fuel), whether a tank that holds `fuel` once a command is done
  // ends the task (after any refill the command brought), and whether a stop
  // at a whole point reaches a floating base or an Enter there finds a hidden
  // one (each refills the tank).
  int16_t FullTank() const;
  int16_t FuelAfterMove(int16_t fuel) const;
  bool FuelOut(int16_t fuel) const;
  bool FloatingBaseAt(int16_t x, int16_t y) const;
  bool HiddenBaseAt(int16_t x, int16_t y) const;

  // Where a launch with levels (l, r) from where the ship stands now would
  // end, as a launch computes it (with the task's drift, or as if it had
  // none), and whether the point lies on the field; nothing changes.
  struct Landing {
    long double x = 0, y = 0;
    bool on_field = false;
  };
  Landing LandingOf(int8_t l, int8_t r, bool with_drift = true) const;
  // The points a launch is meant to reach now: in a route task the end of
  // the lowest leg not yet sailed, and, while the ship is not on that leg's
  // first point, the first point too (the leg counts only when sailed from
  // there); in a bases task every base not yet reached or found, in number
  // order. None in pupil-step mode or once nothing is left to do.
  struct Target {
    Cell at;
    int leg = 0;          // the leg whose point it is, or 0
    bool leg_start = false;
    int base = 0;         // the base, or 0
  };
  std::vector<Target> Targets() const;
  // Whether a launch that ends at `landing` reaches the target: a leg's point
  // (or any target that is no base: a point the aid names) exactly, a floating base by the rounding that a stop on it takes, a
  // hidden base at the whole point where Enter finds it.
  bool Reaches(const Landing& landing, const Target& target) const;

 private:
  // A launch with these thrusts, or a pupil's step ((1, 0), (-1, 0), (0, 1)
  // or (0, -1)).
  void MoveShip(int8_t left, int8_t right, Result& out);
  void MoveAim(int8_t dx, int8_t dy, Result& out);
  void StepOrGauge(int8_t left, int8_t right, Engine engine, int direction, Result& out);
  void TestRoute(const WorldPoint& from, const WorldPoint& to, Result& out);
  void ReachBases(const WorldPoint& at, Result& out);
  void SurfaceSubmarine(Result& out);
  void ToggleUserLine(Result& out);
  void MoveOriginToShip(Result& out);
  void Refuel(Result& out);
  void EndTests(Result& out) const;

  lesson::Task task_;
  lesson::FieldBounds bounds_;
  WorldPoint ship_;
  Cell cell_;
  int16_t fuel_ = 0;
  int8_t levels_[2] = {0, 0};
  WorldPoint aim_;
  WorldPoint pencil_;
  bool axes_placed_ = false;
  bool line_pending_ = false;
  Cell line_start_;
  Cell origin_;
  RouteTable route_{};
  SegmentSet remaining_legs_;
  BaseSet remaining_bases_;
  std::vector<bool> own_line_;  // by leg number
};

}  // namespace simulation
