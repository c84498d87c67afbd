// The run of the lesson, task after task.
//
// Interim: until the task loop exists, the run only walks through the tasks'
// charts. Each task's screen is set up as the pupil will see it at its start;
// PgUp and PgDn scroll the chart, Enter goes on to the next task (after the
// last one the work ends), Esc ends the work.
#include "base/scan_codes.h"
#include "lesson/task.h"
#include "platform/crt.h"
#include "seaview/chart.h"
#include "seaview/marks.h"
#include "shell/prepare_task.h"
#include "shell/startup.h"

namespace shell {
namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;

}  // namespace

void RunLesson() {
  // A lesson without tasks ends at the first selection with its own message.
  for (uint8_t n = 1;; ++n) {
    StartTaskScreen(n);
    for (bool next = false; !next;) {
      const char key = platform::crt::ReadKey();
      if (key == 0) {
        // A key without a character: its scan code follows.
        const auto scan = static_cast<uint8_t>(platform::crt::ReadKey());
        if (scan == base::scan::kPageUp) seaview::PageView(seaview::kPageUp);
        if (scan == base::scan::kPageDown) seaview::PageView(seaview::kPageDown);
      } else if (key == kEnter) {
        next = true;
      } else if (key == kEscape) {
        return;
      }
    }
    seaview::ClearMarks();
    if (n >= lesson::TaskCount()) return;
  }
}

}  // namespace shell
