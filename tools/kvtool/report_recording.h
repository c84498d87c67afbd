// The recordings beside the protocols, read for the report: each session is
// replayed by the program itself, headless, on its recorded keys and clock,
// and the task model's answers are watched as the task loop carries them out,
// so that every attempt tells what its protocol never shows: the launches
// refused for a wrong prediction (where the aid pointed, where the ship would
// have gone), the gauges' levels at each launch, the help and the conditions
// opened, a restart, the time spent on each move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/launch_findings.h"

namespace kvtool::report {

// One launch as the pupil made it (a pupil's step in pupil-step mode).
struct RecordedLaunch {
  int64_t Milliseconds = 0;  // since the previous launch, or the attempt's start
  int Left = 0, Right = 0;   // the gauges' levels
  bool Step = false;         // a pupil's step: no gauges
  bool Refused = false;      // refused: the prediction was wrong
  int AimX = 0, AimY = 0;    // refused: where the aid pointed
  int LandX = 0, LandY = 0;  // refused: where the ship would have gone
  // Where the ship stood and where the launch took it, or would have (off
  // the field, or refused for its prediction).
  int FromX = 0, FromY = 0, ToX = 0, ToY = 0;
  // The session's keys up to and with the launch's own.
  std::size_t Key = 0;
  // Which misreading of the chart gives its levels, asked of the task model
  // as it stood before the launch; a refused prediction against the aid's point.
  simulation::LaunchFindings Findings;
};

struct RecordedAttempt {
  std::vector<RecordedLaunch> Launches;  // the first of them
  int64_t LaunchCount = 0;
  int64_t Refused = 0;
  int Help = 0, Conditions = 0;  // opened while the task ran
  bool Restarted = false;        // F10 brought the task back to its start
  // The session's keys up to the attempt's start and up to its end: the
  // attempt is the keys from FirstKey (counted from 0) to LastKey.
  std::size_t FirstKey = 0, LastKey = 0;
};

// A key of a session as recorded: its word and its time since the start.
struct RecordedKey {
  std::string Word;
  int64_t Milliseconds = 0;
};

struct RecordedRun {
  std::string Date;       // dd.mm.yyyy, as the protocol's first line
  int64_t StartTime = 0;  // seconds from midnight, as the protocol's first line
  std::vector<RecordedAttempt> Attempts;
  std::string Problem;    // UTF-8: why the replay tells less or nothing; empty when it went as recorded
  bool Matched = false;   // a run of the protocol took it
  // The session's keys, for a replay of its attempts in the page; empty when
  // the replay did not go as recorded.
  std::vector<RecordedKey> Keys;
};

// What the recordings of a protocol told.
struct Recordings {
  std::string File;  // the recording read, empty when there is none
  std::vector<RecordedRun> Runs;
  std::string Problem;  // UTF-8: why it cannot be read at all
};

// How many launches an attempt lists; the rest are counted.
inline constexpr std::size_t kMaxListedLaunches = 200;

// How many sessions one report replays; the others are named as not replayed.
inline constexpr int kMaxReplayedSessions = 300;

// Replays every session of the recording beside the protocol (P.keys for
// P.txt) whose lesson digest is the lesson's, while `budget` (sessions still
// to replay, counted down) lasts. To be called before the report sets up its
// own drawing: each replay runs the whole program.
Recordings ReadRecordingBeside(const std::string& protocol, const std::vector<uint8_t>& lesson_bytes, int& budget);

}  // namespace kvtool::report
