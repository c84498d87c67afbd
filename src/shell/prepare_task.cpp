// Setting a task up, and the start of a task's screen shared by the lesson run
// and the preview tool.
#include "shell/prepare_task.h"

#include <algorithm>
#include <string>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/text.h"
#include "instruments/axes.h"
#include "instruments/coordinate_tape.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"
#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/protocol.h"

using namespace base::literals;

namespace shell {

namespace {

constexpr uint8_t kRouteColour = base::colour::kLightGreen;

// Every leg of the route on the chart, thick and solid, tagged with the
// number of its end point so that a sailed leg can be found and hidden.
void DrawRouteLegs(const simulation::Task& model) {
  const simulation::RouteTable& route = model.Route();
  for (int i = 1; i <= model.LegCount(); ++i) {
    const simulation::RouteSegment& s = route[static_cast<std::size_t>(i)];
    const seaview::ChartPoint from = seaview::WorldToChart(s.FromX, s.FromY);
    const seaview::ChartPoint to = seaview::WorldToChart(s.ToX, s.ToY);
    seaview::AddSegment(from.x, from.y, to.x, to.y, kRouteColour, seaview::kThick, seaview::kSolid,
                        seaview::kRouteGroup, static_cast<uint8_t>(i));
  }
}

// A mark on every floating base; the hidden ones have none until found.
void MarkFloatingBases(const lesson::Task& task) {
  for (int b = 0; b < std::min<int>(task.base_count, lesson::kMaxBases); ++b) {
    const lesson::BaseEntry& base = task.bases[static_cast<std::size_t>(b)];
    if (!base.Hidden()) seaview::AddMark(task.modes.BaseSprite, base.X, base.Y);
  }
}

}  // namespace

simulation::Task PrepareTask(const lesson::Task& task) {
  const simulation::Task model(task);
  const lesson::TaskModes& modes = model.Modes();
  const lesson::TaskRecord& record = task.record;
  seaview::SetTask(task);
  seaview::DeleteGroups(seaview::GroupRange(0, 15));
  seaview::ClearMarks();
  seaview::ComputeFieldBounds();
  // The instruments draw straight onto the visible page, over the wait
  // screen; the view's first full redraw does not reach them.
  if (!modes.PupilStepMode) {
    instruments::InitGauge(instruments::Engine::kLeft, 8, 409, record.ThrustRange(), record.LeftDisabledLevels());
    instruments::InitGauge(instruments::Engine::kRight, 600, 409, record.ThrustRange(), record.RightDisabledLevels());
  }
  if (modes.FuelInUse) instruments::PlaceFuelDisplay(record.FuelAmount());
  if (modes.PencilAid) seaview::AddMark(modes.PencilSprite, static_cast<int16_t>(model.Pencil().x), static_cast<int16_t>(model.Pencil().y));
  // The axes show with the first full redraw of the task.
  if (model.AxesPlaced()) instruments::PlaceAxes(model.Aim().x, model.Aim().y, false, 0, 0);
  if (modes.InstrumentsShown) {
    instruments::InitTape(instruments::Tape::kX, 0, 355);
    instruments::SetTapeValue(instruments::Tape::kX, 0);
    instruments::InitTape(instruments::Tape::kY, 408, 355);
    instruments::SetTapeValue(instruments::Tape::kY, 0);
    seaview::AddMark(modes.OriginSprite, 0, 0);
  }
  if (modes.RouteTask) DrawRouteLegs(model);
  if (modes.BasesTask) MarkFloatingBases(task);
  // Added last, so that the ship is drawn over every other mark.
  seaview::AddMark(modes.ShipSprite, model.ShipCell().X, model.ShipCell().Y);
  return model;
}

simulation::Task StartTaskScreen(const lesson::Lesson& lesson, uint8_t n) {
  seaview::SetViewCentre(0, 0);
  lesson::Task task;
  const lesson::LessonError error = lesson::SelectTask(lesson, n, task);
  if (error != lesson::LessonError::kNone) AbortWithMessage(lesson::LessonErrorMessage(error));
  WriteProtocolLine(std::string(line::kTaskStart) + base::IntToText(n));
  seaview::SetTask(task);
  seaview::PrepareTaskScreen();
  // A user line never carries over into another task, nor into a fresh
  // start: every task starts with a new model.
  simulation::Task model = PrepareTask(task);
  seaview::FullRedraw();
  return model;
}

}  // namespace shell
