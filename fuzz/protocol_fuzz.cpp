// Fuzz target for the protocol reader: arbitrary bytes are read as a
// protocol, and every attempt found is replayed against a small lesson of an
// engines task with a route and a pupils' task with bases. Damaged lines and
// mismatches are expected answers; anything the sanitizers see, or a reading
// that breaks the reader's own promises, is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "shell/protocol_reader.h"
#include "shell/protocol_replay.h"

namespace {

void LoadLessonOnce() {
  static const bool loaded = [] {
    lesson::TaskSource engines;
    engines.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
    engines.route = {{2, 0}, {0, 1}, {-3, -3}};
    lesson::TaskSource steps;
    steps.SetBasis(20, 0, 10, -17).SetSteps(127, -128, -128, 127, 127, 127);
    steps.SetByte(lesson::offset::kModeFlags, lesson::flag::kPupilSteps);
    steps.bases = {{3, 0, 0}, {5, 5, lesson::flag::kHiddenBase}};
    const std::vector<uint8_t> bytes = lesson::EncodeLesson({engines, steps});
    return lesson::ParseLesson(bytes.data(), bytes.size()) == lesson::LessonError::kNone;
  }();
  if (!loaded) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadLessonOnce();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const shell::ProtocolReading reading = shell::ReadProtocol(bytes);
  const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  for (const shell::ProtocolProblem& p : reading.Problems)
    if (p.Line < 1 || p.Line > lines || p.What.empty()) __builtin_trap();
  int last_line = 0;
  for (const shell::ProtocolSession& s : reading.Sessions) {
    if (s.FirstLine <= last_line || s.EndTime < s.StartTime) __builtin_trap();
    last_line = s.FirstLine;
    for (const shell::TaskAttempt& a : s.Attempts) {
      // Attempts follow one another, each within its run, its events inside it.
      if (a.StartLine <= last_line || a.EndTime < a.StartTime || a.StartTime < s.StartTime) __builtin_trap();
      if (a.EndLine != 0 && a.EndLine <= a.StartLine) __builtin_trap();
      if ((a.EndLine == 0) != (a.End == shell::AttemptEnd::kBrokenOff)) __builtin_trap();
      int64_t time = a.StartTime;
      for (const shell::ProtocolEvent& e : a.Events) {
        if (e.Line <= last_line || e.Time < time) __builtin_trap();
        if (a.EndLine != 0 && e.Line >= a.EndLine) __builtin_trap();
        last_line = e.Line;
        time = e.Time;
      }
      last_line = std::max({last_line, a.StartLine, a.EndLine});
      if (a.EndTime > s.EndTime) __builtin_trap();

      shell::AttemptReplay replay;
      if (shell::ReplayAttempt(a, &replay)) continue;
      if (replay.LegsDone > replay.LegCount || replay.BasesDone > replay.BaseCount) __builtin_trap();
      if (replay.Moves.size() + replay.Refused.size() > a.Events.size()) __builtin_trap();
    }
  }
  return 0;
}
