// kvtool report as a function, for the command and for the class server,
// which makes the teacher's report in its own process.
#pragma once

#include "report_options.h"

namespace kvtool {

// Makes the report the options ask for: 0, or the exit code with its fault
// on standard error. It runs the program headless (the replays, the
// pictures), so one report at a time, and nothing else running the program
// meanwhile.
int MakeReport(const report::ReportOptions& o);

}  // namespace kvtool
