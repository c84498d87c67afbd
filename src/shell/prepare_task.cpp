// Setting a task up, and the start of a task's screen shared by the lesson run
// and the preview tool.
#include "shell/prepare_task.h"

#include <string>

#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/protocol.h"
#include "simulation/bases.h"
#include "simulation/route.h"
#include "base/cp866.h"
#include "base/text.h"

using namespace base::literals;

namespace shell {

void PrepareTask() {
  const lesson::TaskModes& modes = lesson::Modes();
  seaview::DeleteGroups(seaview::GroupRange(0, 15));
  seaview::ClearMarks();
  seaview::ComputeFieldBounds();
  // The thrust gauges (engine mode) and the fuel display come here with the instruments.
  if (modes.PencilAid) {
    seaview::AddMark(modes.PencilSprite, 0, 1);
    // The aim point starts at the pencil here once the ship's moves exist.
  }
  // The movable axes come here with the aids.
  if (modes.InstrumentsShown) {
    // The coordinate tapes come here with the instruments.
    seaview::AddMark(modes.OriginSprite, 0, 0);
  }
  if (modes.RouteTask) simulation::SetUpRoute();
  if (modes.BasesTask) simulation::SetUpBases();
  // Added last, so that the ship is drawn over every other mark.
  seaview::AddMark(modes.ShipSprite, 0, 0);
  // The instrument origin and the ship's cell start at (0, 0) here with the ship's moves.
}

void StartTaskScreen(uint8_t n) {
  seaview::SetViewCentre(0, 0);
  const lesson::LessonError error = lesson::SelectTask(n);
  if (error != lesson::LessonError::kNone) AbortWithMessage(lesson::LessonErrorMessage(error));
  WriteProtocolLine("Начало задачи "_cp.str() + base::IntToText(n));
  seaview::PrepareTaskScreen();
  PrepareTask();
  seaview::FullRedraw();
}

}  // namespace shell
