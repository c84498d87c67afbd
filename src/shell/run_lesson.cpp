// The run of the lesson, task after task.
//
// Interim: until the task screen and the task loop exist, the run only selects
// task 1, so that a lesson without tasks ends with "Номер задачи превысил
// число задач" after the protocol is open, and a lesson with tasks returns at
// once to the start-up, which then ends the work with "Ok.".
#include "lesson/task.h"
#include "shell/startup.h"

namespace shell {

void RunLesson() { lesson::SelectTask(1); }

}  // namespace shell
