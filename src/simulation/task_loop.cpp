// The task loop and the table of command keys.
#include "simulation/task_loop.h"

#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/messages.h"
#include "instruments/axes.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"
#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "simulation/bases.h"
#include "simulation/route.h"
#include "simulation/ship.h"

namespace simulation {

namespace {

namespace key = dialogs::key;
using instruments::Engine;

// What the teacher's menu leads to: its items in order, then Esc.
TaskOutcome MenuOutcome(uint16_t item, bool& leave) {
  leave = true;
  switch (item) {
    case 1: return TaskOutcome::kNextTask;
    case 2: return TaskOutcome::kPreviousTask;
    case 3: return TaskOutcome::kTaskByNumber;
    case 4: return TaskOutcome::kEndOfWork;
    default: leave = false; return TaskOutcome::kSolved;
  }
}

// A key that moves the ship one pupil's step in pupil-step mode and sets a
// gauge in engine mode.
void StepOrGauge(int8_t l, int8_t r, Engine engine, bool up) {
  if (lesson::Modes().PupilStepMode) {
    MoveShip(l, r);
  } else if (up) {
    instruments::StepUp(engine);
  } else {
    instruments::StepDown(engine);
  }
}

}  // namespace

Command CommandOf(dialogs::KeyCode code) {
  switch (code) {
    case 'A': return Command::kLeftUp;
    case 'Z': return Command::kLeftDown;
    case '\'': return Command::kRightUp;
    case '/': return Command::kRightDown;
    case key::kSpace: return Command::kLaunch;
    case key::kPageUp: return Command::kPageUp;
    case key::kPageDown: return Command::kPageDown;
    case key::kHome: return Command::kResetOrigin;
    case '+': return Command::kUserLine;
    case 'S': return Command::kAimRight;
    case 'X': return Command::kAimLeft;
    case ';': return Command::kAimUp;
    case '.': return Command::kAimDown;
    case key::kDel: return Command::kEraseLines;
    case key::kIns: return Command::kShowTrack;
    case key::kF10: return Command::kResetTask;
    case key::kF2: return Command::kConditions;
    case key::kF1: return Command::kHelp;
    case key::kEnter: return Command::kSubmarine;
    case key::kAltQ: return Command::kTeacherMenu;
    default: return Command::kNone;
  }
}

Command ReadCommand() { return CommandOf(dialogs::ReadCommandKey()); }

TaskOutcome RunTask() {
  const lesson::TaskModes& modes = lesson::Modes();
  ResetShipCell();
  for (;;) {
    switch (ReadCommand()) {
      case Command::kLeftUp: StepOrGauge(1, 0, Engine::kLeft, true); break;
      case Command::kLeftDown: StepOrGauge(-1, 0, Engine::kLeft, false); break;
      case Command::kRightUp: StepOrGauge(0, 1, Engine::kRight, true); break;
      case Command::kRightDown: StepOrGauge(0, -1, Engine::kRight, false); break;
      case Command::kLaunch:
        if (!modes.PupilStepMode) MoveShip(instruments::Level(Engine::kLeft), instruments::Level(Engine::kRight));
        break;
      case Command::kPageUp: seaview::PageView(seaview::kPageUp); break;
      case Command::kPageDown: seaview::PageView(seaview::kPageDown); break;
      case Command::kResetOrigin: ResetOrigin(); break;
      case Command::kUserLine: instruments::ToggleUserLine(); break;
      case Command::kAimRight: MoveAim(1, 0); break;
      case Command::kAimLeft: MoveAim(-1, 0); break;
      case Command::kAimUp: MoveAim(0, 1); break;
      case Command::kAimDown: MoveAim(0, -1); break;
      case Command::kEraseLines:
        // The pencil's path and the user lines go; the track is hidden, so
        // that Ins can show it again.
        seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kUserLineGroup}));
        seaview::SetGroupsHidden(seaview::MakeGroupSet({seaview::kTrackGroup}), true);
        seaview::FullRedraw();
        break;
      case Command::kShowTrack:
        seaview::SetGroupsHidden(seaview::MakeGroupSet({seaview::kTrackGroup}), false);
        seaview::FullRedraw();
        break;
      case Command::kResetTask: return TaskOutcome::kReset;
      case Command::kConditions: dialogs::ShowConditions(); break;
      case Command::kHelp: dialogs::ShowHelp(); break;
      case Command::kSubmarine: SurfaceSubmarine(); break;
      case Command::kTeacherMenu: {
        bool leave = false;
        const TaskOutcome chosen = MenuOutcome(dialogs::TeacherMenu(), leave);
        if (leave) return chosen;
        break;
      }
      case Command::kNone: break;
    }
    // The ends of a task, after every command (one without effect too), in
    // this order: a move that sails the last leg or reaches the last base
    // with the last unit of fuel solves the task.
    if (modes.RouteTask && RemainingRoute().none()) return TaskOutcome::kSolved;
    if (modes.BasesTask && RemainingBases().none()) return TaskOutcome::kSolved;
    if (modes.FuelInUse && instruments::Fuel() == 0) {
      dialogs::ShowSystemMessage(dialogs::Message::kFuelOut);
      return TaskOutcome::kFuelOut;
    }
  }
}

}  // namespace simulation
