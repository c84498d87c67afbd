// The task loop, the table of command keys, and the carrying out of the
// model's steps by the views, the dialogs and the protocol.
#include "simulation/task_loop.h"

#include "base/access_options.h"
#include "base/colours.h"
#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/messages.h"
#include "instruments/axes.h"
#include "instruments/coordinate_tape.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"
#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"

namespace simulation {

namespace {

namespace key = dialogs::key;

// Both pointers are borrowed and may be null, so each use tests them first. An observer has to
// outlive its registration, or be replaced through SetResultObserver before it is destroyed.
EventWriter g_writer = nullptr;
ResultObserver* g_observer = nullptr;

// How the ship's track and the pencil's path are drawn.
constexpr uint8_t kTrackColour = base::colour::kRed;
constexpr uint8_t kRightPupilTrackColour = base::colour::kOrange;
constexpr uint8_t kPencilColour = base::colour::kCyan;

// There is no default case, so that a compiler which checks enum switches can point out a notice
// added without its message.
dialogs::Message MessageOf(Notice notice) {
  switch (notice) {
    case Notice::kPredictFirst: return dialogs::Message::kPredictFirst;
    case Notice::kOffTheEdge: return dialogs::Message::kOffTheEdge;
    case Notice::kLegDone: return dialogs::Message::kLegDone;
    case Notice::kRouteDone: return dialogs::Message::kRouteDone;
    case Notice::kBase: return dialogs::Message::kBase;
    case Notice::kBaseWithInstruments: return dialogs::Message::kBaseWithInstruments;
    case Notice::kSubmarine: return dialogs::Message::kSubmarine;
    case Notice::kFuelOut: return dialogs::Message::kFuelOut;
  }
  // Reached only by a value outside the cases above; it gives the function a result on every path.
  return dialogs::Message::kPredictFirst;
}

instruments::Engine GaugeOf(Engine engine) {
  return engine == Engine::kLeft ? instruments::Engine::kLeft : instruments::Engine::kRight;
}

// Carries out a single step. The kind decides which fields of the step are read, and the positions
// and amounts come ready from the model, so no rule of the game is worked out here. The marks to
// move are named by the task's modes.
void CarryOut(const Step& step, const Task& model) {
  const lesson::TaskModes& modes = model.Modes();
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::kEvent:
      if (g_writer != nullptr) g_writer(step.text);
      break;
    case Kind::kNotice: dialogs::ShowSystemMessage(MessageOf(step.notice)); break;
    case Kind::kSlideShip:
      // The right pupil's steps may be dashed too, for a pupil who does not
      // tell the two colours apart.
      seaview::MoveMarkTo(modes.ShipSprite, step.to.x, step.to.y, /*jump=*/false,
                          step.right_pupil ? kRightPupilTrackColour : kTrackColour, seaview::kThick,
                          seaview::kTrackGroup,
                          step.right_pupil && base::Access().dashed_steps ? seaview::kDashed : seaview::kSolid);
      break;
    case Kind::kJumpPencil:
      seaview::MoveMarkTo(modes.PencilSprite, step.to.x, step.to.y, /*jump=*/true, kPencilColour, seaview::kThin,
                          seaview::kUserLineGroup);
      break;
    case Kind::kPlaceAxes:
      instruments::PlaceAxes(step.to.x, step.to.y, step.pending, step.cell.X, step.cell.Y);
      seaview::FullRedraw();
      break;
    case Kind::kUserLine: instruments::DrawUserLine(step.to.x, step.to.y, step.cell.X, step.cell.Y); break;
    case Kind::kHideLeg:
      // The leg may have no item on the chart: one that repeats an earlier leg is not drawn
      // separately. The null test lets the task go on, and the redraw is needed only when
      // something was hidden.
      if (seaview::SegmentItem* leg = seaview::FindSegment(seaview::kRouteGroup, static_cast<uint8_t>(step.number))) {
        leg->SetHidden(true);
        seaview::FullRedraw();
      }
      break;
    case Kind::kSubmarineMark: seaview::AddMark(modes.SubmarineSprite, step.cell.X, step.cell.Y); break;
    case Kind::kShipOnTop: seaview::RaiseMark(modes.ShipSprite); break;
    case Kind::kPencilOnTop: seaview::RaiseMark(modes.PencilSprite); break;
    case Kind::kTapes:
      // Here the cell holds the readings themselves: no origin is subtracted, so the model must
      // have done that already.
      instruments::SetTapeValue(instruments::Tape::kX, step.cell.X);
      instruments::SetTapeValue(instruments::Tape::kY, step.cell.Y);
      break;
    // The number is the amount to show, not a change to it, so carrying out the same step twice
    // would not use fuel twice.
    case Kind::kFuel: instruments::SetFuel(static_cast<int16_t>(step.number)); break;
    case Kind::kGauge: instruments::SetLevel(GaugeOf(step.engine), static_cast<int8_t>(step.number)); break;
    case Kind::kEraseLines:
      // The pencil's path and the user lines go; the track is hidden, so
      // that Ins can show it again.
      seaview::DeleteGroups(seaview::MakeGroupSet({seaview::kUserLineGroup}));
      seaview::SetGroupsHidden(seaview::MakeGroupSet({seaview::kTrackGroup}), true);
      seaview::FullRedraw();
      break;
    case Kind::kShowTrack:
      // Brings back the track only. The pencil's path and the user lines were deleted by
      // kEraseLines, not hidden, and cannot return this way.
      seaview::SetGroupsHidden(seaview::MakeGroupSet({seaview::kTrackGroup}), false);
      seaview::FullRedraw();
      break;
    case Kind::kPageUp: seaview::PageView(seaview::kPageUp); break;
    case Kind::kPageDown: seaview::PageView(seaview::kPageDown); break;
    case Kind::kHelp: dialogs::ShowHelp(); break;
    case Kind::kConditions: dialogs::ShowConditions(model.Data().conditions); break;
  }
}

}  // namespace

void SetEventWriter(EventWriter writer) { g_writer = writer; }

void SetResultObserver(ResultObserver* observer) { g_observer = observer; }

// Letters match in their capital form only; a code without a case, a small 'a' for instance, gives
// kNone.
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
    // RunTask treats this command apart: it opens the menu instead of passing the command to Do.
    case key::kAltQ: return Command::kTeacherMenu;
    default: return Command::kNone;
  }
}

Command ReadCommand() { return CommandOf(dialogs::ReadCommandKey()); }

// The order of the list matters where steps build on each other: the ship can be raised over a
// submarine's mark only once that mark has been added.
void CarryOut(const Result& result, const Task& model) {
  for (const Step& step : result.steps) CarryOut(step, model);
}

// Each turn reads a key, shows the observer the model as it stands, lets the model answer, tells
// the observer the answer and then carries it out. At CommandDone the model has therefore already
// changed while the screen has not. Keys that mean nothing go through the same path as kNone.
TaskOutcome RunTask(Task& model, dialogs::TaskNumber& number) {
  if (g_observer != nullptr) g_observer->TaskStarted(model);
  for (;;) {
    const Command command = ReadCommand();
    // Has to come before the model acts: the Sonifier takes its sets of legs and bases here and
    // would otherwise find no difference afterwards.
    if (g_observer != nullptr) g_observer->CommandRead(command, model);
    // Only the chosen branch runs, so the menu opens for its own command alone. The menu's choice
    // goes to the model, which answers with a Result just as it does for a key.
    const Result result =
        command == Command::kTeacherMenu ? model.MenuChoice(dialogs::TeacherMenu(number)) : model.Do(command);
    if (g_observer != nullptr) g_observer->CommandDone(command, result, model);
    CarryOut(result, model);
    // Tested after CarryOut, so the steps of the answer that ends the task are still shown and
    // recorded. Without an outcome the loop waits for the next key.
    if (result.outcome) return *result.outcome;
  }
}

}  // namespace simulation
