// An attempt's picture in the report: the task's chart as the program draws
// it, with the pupil's track over it and the ship where the attempt ended.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "report_page.h"
#include "shell/protocol_replay.h"

namespace kvtool::report {

// The task's screen at its start, as kvtool preview draws it, with the
// attempt's track and the ship where it ended; one view per part of the
// field the track needs.
Picture DrawAttempt(int task, const shell::AttemptReplay& replay);
// The task's screen with the tracks of several attempts drawn over it alike,
// as each attempt's own picture draws it, and the ship at the start where
// they all begin: the whole class's ways through one task.
Picture DrawTracks(int task, const std::vector<shell::AttemptReplay>& replays);

// What makes two attempts' pictures the same: the task and the whole track,
// as two independent 64-bit hashes.
using PictureKey = std::pair<uint64_t, uint64_t>;
PictureKey KeyOf(int task, const shell::AttemptReplay& replay);

}  // namespace kvtool::report
