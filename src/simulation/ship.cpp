// The ship's moves and everything that follows from them: the prediction
// check, the field's edge, the track, the tapes, the protocol, the fuel, the
// route and the bases; the aids' moves; the submarine and the origin.
#include "simulation/ship.h"

#include <string>

#include "base/colours.h"
#include "base/text.h"
#include "dialogs/messages.h"
#include "instruments/axes.h"
#include "instruments/coordinate_tape.h"
#include "instruments/instruments.h"
#include "instruments/value_display.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "simulation/bases.h"
#include "simulation/events.h"
#include "simulation/route.h"

namespace simulation {

namespace {

Cell g_cell;

// How the ship's track and the pencil's path are drawn.
constexpr uint8_t kTrackColour = base::colour::kRed;
constexpr uint8_t kRightPupilTrackColour = base::colour::kOrange;
constexpr uint8_t kPencilColour = base::colour::kCyan;

const lesson::TaskModes& Modes() { return lesson::Modes(); }

// The tapes read the ship's position counted from the instruments' origin.
void ShowPositionOnTapes() {
  const instruments::OriginPoint& origin = instruments::InstrumentOrigin();
  instruments::SetTapeValue(instruments::Tape::kX, static_cast<int16_t>(g_cell.X - origin.x));
  instruments::SetTapeValue(instruments::Tape::kY, static_cast<int16_t>(g_cell.Y - origin.y));
}

// The instruments count from the ship from now on.
void MoveOriginToShip() {
  instruments::SetInstrumentOrigin(g_cell.X, g_cell.Y);
  instruments::SetTapeValue(instruments::Tape::kX, 0);
  instruments::SetTapeValue(instruments::Tape::kY, 0);
}

void Refuel() {
  if (Modes().FuelInUse) instruments::SetFuel(lesson::Record().FuelAmount());
}

std::string Point(int16_t x, int16_t y) { return base::IntToText(x) + "," + base::IntToText(y); }

// The route test of a move that has been made.
void TestRoute() {
  const seaview::MoveResults& move = seaview::LastMove();
  const int count = lesson::Current().route_point_count;
  const int s = SailedSegment(RouteSegments(), RemainingRoute(), count, move.MoveFromX, move.MoveFromY,
                              move.MoveToX, move.MoveToY);
  if (s == 0) return;
  if (s < count) {
    dialogs::ShowSystemMessage(dialogs::Message::kLegDone);
    WriteEvent(std::string(event::kLegDone) + base::IntToText(s));
  } else {
    dialogs::ShowSystemMessage(dialogs::Message::kRouteDone);
    WriteEvent(event::kRouteDone);
  }
  StrikeSegment(s);
  // A leg that repeats an earlier one on the chart has no item of its own:
  // the earlier leg stays as it is and the task goes on.
  if (seaview::SegmentItem* leg = seaview::FindSegment(seaview::kRouteGroup, static_cast<uint8_t>(s))) {
    leg->SetHidden(true);
    seaview::FullRedraw();
  }
}

}  // namespace

Displacement ShipDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r) {
  const auto dx = static_cast<int16_t>(static_cast<int16_t>(record.LeftStepX() * l) +
                                       static_cast<int16_t>(record.RightStepX() * r) + record.DriftX());
  const auto dy = static_cast<int16_t>(static_cast<int16_t>(record.LeftStepY() * l) +
                                       static_cast<int16_t>(record.RightStepY() * r) + record.DriftY());
  return {dx, dy};
}

const Cell& ShipCell() { return g_cell; }
void ResetShipCell() { g_cell = Cell{}; }

void MoveShip(int8_t l, int8_t r) {
  if (l == 0 && r == 0) return;
  const lesson::TaskModes& modes = Modes();
  const Displacement d = ShipDisplacement(lesson::Record(), l, r);

  if (!modes.PupilStepMode && modes.PredictionRequired && (modes.PencilAid || modes.AxesAid)) {
    int16_t sx = 0;
    int16_t sy = 0;
    if (seaview::FindMark(modes.ShipSprite, sx, sy)) {
      const instruments::AimPointValue& aim = instruments::AimPoint();
      const auto landing_x = static_cast<int16_t>(sx + d.Dx);
      const auto landing_y = static_cast<int16_t>(sy + d.Dy);
      if (static_cast<float>(landing_x) != aim.x || static_cast<float>(landing_y) != aim.y) {
        dialogs::ShowSystemMessage(dialogs::Message::kPredictFirst);
        return;
      }
    }
  }

  const bool right_pupil = modes.PupilStepMode && (lesson::Record().TrackFlags() & lesson::flag::kRightPupilColour) &&
                           l == 0;
  const uint8_t colour = right_pupil ? kRightPupilTrackColour : kTrackColour;
  const bool moved = seaview::MoveMark(modes.ShipSprite, d.Dx, d.Dy, /*jump=*/false, colour, seaview::kThick,
                                       seaview::kTrackGroup);
  const seaview::MoveResults& move = seaview::LastMove();
  if (!moved) {
    WriteEvent(std::string(event::kRefusedMove) + Point(move.RequestedX, move.RequestedY) +
               std::string(event::kRefusedMoveEnd));
    dialogs::ShowSystemMessage(dialogs::Message::kOffTheEdge);
    return;
  }

  g_cell = Cell{move.ReachedX, move.ReachedY};
  if (modes.InstrumentsShown) ShowPositionOnTapes();

  if (modes.PupilStepMode) {
    const bool up = (l != 0 ? l : r) == 1;
    if (l != 0)
      WriteEvent(up ? event::kLeftStepUp : event::kLeftStepDown);
    else
      WriteEvent(up ? event::kRightStepUp : event::kRightStepDown);
  } else {
    WriteEvent(std::string(event::kMovedTo) + Point(move.RequestedX, move.RequestedY));
  }

  // One unit a move, whatever the thrust; an empty tank stays at 0.
  if (modes.FuelInUse && instruments::Fuel() > 0) instruments::DecrementFuel();

  if (modes.RouteTask) TestRoute();
  if (modes.BasesTask) ReachBases();
}

void MoveAim(int8_t dx, int8_t dy) {
  const lesson::TaskModes& modes = Modes();
  if (modes.PencilAid) {
    if (seaview::MoveMark(modes.PencilSprite, dx, dy, /*jump=*/true, kPencilColour, seaview::kThin,
                          seaview::kUserLineGroup)) {
      const seaview::MoveResults& move = seaview::LastMove();
      instruments::SetAimPoint(move.MoveToX, move.MoveToY);
    }
  }
  if (modes.AxesAid) {
    const instruments::AimPointValue& aim = instruments::AimPoint();
    if (instruments::MoveAxes(aim.x + dx, aim.y + dy)) seaview::FullRedraw();
  }
}

void ReachBases() {
  const lesson::CurrentTask& task = lesson::Current();
  const seaview::MoveResults& move = seaview::LastMove();
  for (int b : FloatingBasesAt(task.bases.data(), task.base_count, move.MoveToX, move.MoveToY)) {
    dialogs::ShowSystemMessage(task.modes.InstrumentsShown ? dialogs::Message::kBaseWithInstruments
                                                           : dialogs::Message::kBase);
    WriteEvent(std::string(event::kFloatingBase) + base::IntToText(b));
    if (task.modes.InstrumentsShown && !task.modes.ManualOrigin) MoveOriginToShip();
    StrikeBase(b);
    Refuel();
  }
}

void SurfaceSubmarine() {
  const lesson::CurrentTask& task = lesson::Current();
  if (!task.modes.BasesTask) return;
  for (int b : HiddenBasesAt(task.bases.data(), task.base_count, g_cell.X, g_cell.Y)) {
    StrikeBase(b);
    const lesson::BaseEntry& base = task.bases[static_cast<std::size_t>(b - 1)];
    seaview::AddMark(task.modes.SubmarineSprite, base.X, base.Y);
    Refuel();
    // The ship goes over the new mark, and both are shown.
    seaview::RaiseMark(task.modes.ShipSprite);
    dialogs::ShowSystemMessage(dialogs::Message::kSubmarine);
    WriteEvent(std::string(event::kHiddenBase) + base::IntToText(b));
  }
}

void ResetOrigin() {
  if (Modes().InstrumentsShown && Modes().ManualOrigin) MoveOriginToShip();
}

}  // namespace simulation
