// An attempt at a task replayed against the lesson it was played with: the
// ship's track rebuilt from the protocol's moves (the points of the launches,
// the pupils' steps by the task's motion rule), the refused moves, and the
// route legs and bases done. A protocol that cannot belong to the lesson (a
// task it does not have, a pupil's step in a task of engines) is told apart
// from one that merely lost lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lesson/task.h"
#include "shell/protocol_reader.h"

namespace shell {

// A whole world point of the ship.
struct TrackPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// One accepted move of the ship.
struct TrackMove {
  TrackPoint From, To;
  bool RightPupilStep = false;  // a step of the right pupil (pupil-step mode)
  int Line = 0;
};

// A move refused at the field's edge: where the ship stood and where it was sent.
struct RefusedMove {
  TrackPoint At, Towards;
  int Line = 0;
};

struct AttemptReplay {
  std::vector<TrackMove> Moves;
  std::vector<RefusedMove> Refused;
  TrackPoint End;       // where the ship stood when the attempt ended
  int LegsDone = 0;     // different legs of the route sailed
  int LegCount = 0;     // legs of the task's route (0 without a route)
  int BasesDone = 0;    // different bases reached or found
  int BaseCount = 0;    // bases of the task (0 without bases)
};

// Why a protocol does not belong to the lesson: the line and what is wrong.
struct ReplayMismatch {
  int Line = 0;
  std::string What;  // UTF-8
};

// Replays the attempt against the lesson. Without a mismatch the replay is
// in *out.
std::optional<ReplayMismatch> ReplayAttempt(const lesson::Lesson& lesson, const TaskAttempt& attempt,
                                            AttemptReplay* out);

}  // namespace shell
