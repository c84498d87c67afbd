// The class's summary in the report, made once every protocol is read.
#pragma once

#include <cstdint>
#include <vector>

#include "lesson/task.h"
#include "report_page.h"
#include "simulation/launch_findings.h"

namespace kvtool::report {

// One pupil's record of one task, for the class's summary.
struct TaskRecordOfPupil {
  simulation::PatternTally patterns;
  int64_t attempts = 0, fuel_out = 0, stopped = 0;
  int64_t seconds = 0, moves = 0;  // up to the first solution
  bool solved = false;
};

// The page finished from what the protocols gave: the pupils without a run
// left out, the rest in a class list's order, the summary of each task, each
// pupil's patterns per task, and the pupils' last attempts at a task marked.
// The records are by pupil, in the page's order of them, and by task - 1.
void FinishClass(const lesson::Lesson& lesson, Page& page, std::vector<std::vector<TaskRecordOfPupil>>& records);

}  // namespace kvtool::report
