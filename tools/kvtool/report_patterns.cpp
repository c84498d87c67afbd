// A pupil's latest pattern from the protocol and the replayed recording.
#include "report_patterns.h"

#include <map>

#include "report_findings.h"
#include "shell/protocol_reader.h"

namespace kvtool::report {

LatestPatterns LatestPatternsOf(std::string_view protocol, Recordings& recordings) {
  const shell::ProtocolReading reading = shell::ReadProtocol(protocol);
  std::map<int, simulation::PatternTally> tallies;
  LatestPatterns latest;
  for (RecordedRun& run : recordings.Runs) run.Matched = false;
  for (const shell::ProtocolSession& session : reading.Sessions) {
    // The run of the recording that has the session's start, each taken once,
    // and its attempts in the order the protocol has them.
    RecordedRun* recorded = nullptr;
    for (RecordedRun& run : recordings.Runs) {
      if (!run.Matched && run.Date == session.Date && run.StartTime == session.StartTime) {
        run.Matched = true;
        recorded = &run;
        break;
      }
    }
    if (recorded == nullptr) continue;
    for (std::size_t i = 0; i < session.Attempts.size() && i < recorded->Attempts.size(); ++i) {
      const int task = session.Attempts[i].Task;
      for (const RecordedLaunch& launch : recorded->Attempts[i].Launches) {
        tallies[task].Add(launch.Findings);
        latest.task = task;
      }
    }
  }
  if (latest.task != 0) latest.patterns = tallies[latest.task].Patterns();
  return latest;
}

std::string PatternsWords(const std::vector<simulation::Pattern>& patterns) {
  std::string out;
  for (const simulation::Pattern& p : patterns) out += (out.empty() ? "" : "; ") + PatternWords(p);
  return out;
}

}  // namespace kvtool::report
