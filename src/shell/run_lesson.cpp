// The run of the lesson, task after task.
//
// Interim: until the task loop exists, the run only walks through the tasks'
// charts. Each task's screen is set up as the pupil will see it at its start;
// PgUp and PgDn scroll the chart, Enter goes on to the next task (after the
// last one the work ends), Esc ends the work. Both ends go through the single
// exit with "Ok.".
#include "lesson/task.h"
#include "platform/crt.h"
#include "seaview/chart.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/protocol.h"
#include "shell/startup.h"
#include "base/cp866.h"

using namespace base::literals;

namespace shell {
namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kPageUpScan = 0x49;
constexpr char kPageDownScan = 0x51;

}  // namespace

void RunLesson() {
  // A lesson without tasks ends at the first selection with its own message.
  for (uint8_t n = 1;; ++n) {
    StartTaskScreen(n);
    for (bool next = false; !next;) {
      const char key = platform::crt::ReadKey();
      if (key == 0) {
        // A key without a character: its scan code follows.
        const char scan = platform::crt::ReadKey();
        if (scan == kPageUpScan) seaview::PageView(seaview::kPageUp);
        if (scan == kPageDownScan) seaview::PageView(seaview::kPageDown);
      } else if (key == kEnter) {
        next = true;
      } else if (key == kEscape) {
        AbortWithMessage("Ok."_cp);
      }
    }
    seaview::ClearMarks();
    // The protocol goes to the disk after every task, so that a pupil's work
    // is not lost with the machine.
    FlushProtocol();
    if (n >= lesson::TaskCount()) AbortWithMessage("Ok."_cp);
  }
}

}  // namespace shell
