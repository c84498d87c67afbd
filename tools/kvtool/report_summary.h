// The class's summary in the report, made once every protocol is read.
#pragma once

#include <vector>

#include "report_page.h"
#include "report_runs.h"

namespace kvtool::report {

// The page finished from what the protocols gave: the pupils without a run
// left out, the rest in a class list's order, the summary of each task, each
// pupil's patterns per task, and the pupils' last attempts at a task marked.
// The records are by pupil, in the page's order of them, and by task - 1.
void FinishClass(Page& page, std::vector<std::vector<TaskRecordOfPupil>>& records);

}  // namespace kvtool::report
