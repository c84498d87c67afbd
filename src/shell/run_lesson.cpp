// The run of the lesson: task after task, each selected, recorded, set up,
// shown with its conditions and played; its outcome recorded and the next
// task chosen from it; after the last task the congratulation and the final
// menu, which may start the lesson again.
#include <string>

#include "base/cp866.h"
#include "base/text.h"
#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/protocol.h"
#include "shell/recording.h"
#include "shell/startup.h"
#include "simulation/task_loop.h"

namespace shell {

using namespace base::literals;
using simulation::TaskOutcome;

namespace {

// The final menu's items.
constexpr uint16_t kStartAgain = 1;
constexpr uint16_t kStartFromNumber = 2;

// The task to go on with when the fuel runs out, or the one the teacher
// chose: a number outside the lesson ends the work with the lesson's message.
unsigned ChosenTask(const lesson::Lesson& lesson, unsigned t) {
  if (t < 1 || t > lesson.TaskCount())
    AbortWithMessage(lesson::LessonErrorMessage(lesson::LessonError::kTaskNumberTooLarge));
  return t;
}

struct Played {
  TaskOutcome outcome;
  uint8_t fuel_out_task;  // where the work goes on when the fuel ran out
};

// Plays task n from its start to its outcome; the teacher's menu shows the
// number and may change it.
Played PlayTask(const lesson::Lesson& lesson, uint8_t n, dialogs::TaskNumber& number) {
  simulation::Task model = StartTaskScreen(lesson, n);
  number.number = n;
  dialogs::DrawHintLine();
  dialogs::ShowConditions(model.Data().conditions);
  const TaskOutcome outcome = simulation::RunTask(model, number);
  seaview::ClearMarks();
  return {outcome, model.Data().record.FuelOutTask()};
}

}  // namespace

void RunLesson(const lesson::Lesson& lesson) {
  // A lesson without tasks ends at its first selection, with its message.
  if (lesson.TaskCount() == 0) StartTaskScreen(lesson, 1);
  dialogs::TaskNumber number{0, lesson.TaskCount()};
  unsigned n = 1;
  for (;;) {
    while (n <= lesson.TaskCount()) {
      const auto [outcome, fuel_out_task] = PlayTask(lesson, static_cast<uint8_t>(n), number);
      WriteProtocolLine(simulation::OutcomeLine(outcome));
      // The task's lines are on the disk before the next task begins; a line
      // that could not be written or put there ends the work with the I/O
      // error.
      WaitProtocolOnDisk();
      WaitRecordingOnDisk();
      switch (outcome) {
        case TaskOutcome::kSolved:
        case TaskOutcome::kNextTask: ++n; break;
        case TaskOutcome::kFuelOut: n = ChosenTask(lesson, fuel_out_task); break;
        case TaskOutcome::kEndOfWork: return;
        case TaskOutcome::kReset: break;
        // The first task has none before it: it starts again.
        case TaskOutcome::kPreviousTask: n = n > 1 ? n - 1 : 1; break;
        case TaskOutcome::kTaskByNumber: n = ChosenTask(lesson, static_cast<unsigned>(number.number)); break;
      }
    }
    dialogs::ShowCongratulation();
    number.number = 1;
    switch (dialogs::FinalMenu(number)) {
      case kStartAgain: n = 1; break;
      case kStartFromNumber: n = static_cast<unsigned>(number.number); break;
      default: return;
    }
  }
}

}  // namespace shell
