// The class's tracks of one task on one chart, for the class server's
// projector: each pupil's latest attempt at the task, read from the pupil's
// protocol as the report reads it and drawn as the report draws a track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report_page.h"
#include "lesson/task.h"
#include "shell/protocol_replay.h"

namespace kvtool::report {

// The latest attempt at `task` in each protocol (one still going on
// included), replayed against the lesson. A protocol without one,
// one that cannot be read and one that does not belong to the lesson give
// none.
std::vector<shell::AttemptReplay> LatestAttempts(const lesson::Lesson& lesson, const std::vector<std::string>& protocols,
                                                 int task);

// The picture's views one under the other as one PNG; empty when it
// worked, otherwise what went wrong.
std::string StackedViews(const Picture& picture, std::vector<uint8_t>& png);

}  // namespace kvtool::report
