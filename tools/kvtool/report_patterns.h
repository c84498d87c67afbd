// A pupil's latest pattern, as the report finds it: the protocol's attempts
// matched with the recording's replayed sessions, the recorded launches
// counted per task by the task model's own tally. For the class server's
// live table, which shows it as the pupil's lines arrive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report_recording.h"
#include "simulation/launch_findings.h"

namespace kvtool::report {

struct LatestPatterns {
  int task = 0;  // the task of the pupil's last recorded launch; 0 when none
  std::vector<simulation::Pattern> patterns;  // the pupil's patterns on it, in the order of Finding
};

// The patterns on the task of the last launch, from the protocol's text and
// what its recording told (ReadRecordingBeside's), the attempts matched to
// the recorded runs as the report matches them.
LatestPatterns LatestPatternsOf(std::string_view protocol, Recordings& recordings);

// The patterns in the teacher's words, as the report writes them
// ("confuses the engines, 3 of 4"), joined with "; "; empty when none.
std::string PatternsWords(const std::vector<simulation::Pattern>& patterns);

}  // namespace kvtool::report
