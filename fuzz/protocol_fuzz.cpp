// Fuzz target for the protocol reader: arbitrary bytes are read as a
// protocol, and every attempt found is replayed against a small lesson of an
// engines task with a route and a pupils' task with bases. Damaged lines and
// mismatches are expected answers; anything the sanitizers see, or a reading
// that breaks the reader's own promises, is a fault. The same bytes read in
// pieces (of a size the input chooses) must give the same reading.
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

const lesson::Lesson& TheLesson() {
  static const lesson::Lesson lesson = [] {
    lesson::TaskSource engines;
    engines.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
    engines.route = {{2, 0}, {0, 1}, {-3, -3}};
    lesson::TaskSource steps;
    steps.SetBasis(20, 0, 10, -17).SetSteps(127, -128, -128, 127, 127, 127);
    steps.SetByte(lesson::offset::kModeFlags, lesson::flag::kPupilSteps);
    steps.bases = {{3, 0, 0}, {5, 5, lesson::flag::kHiddenBase}};
    const std::vector<uint8_t> bytes = lesson::EncodeLesson({engines, steps});
    return lesson::ParseLesson(bytes);
  }();
  if (!lesson.ok()) __builtin_trap();
  return lesson;
}

// Compares what the reader hands on piece by piece with the whole reading.
class SameAsWhole : public shell::ProtocolSink {
 public:
  explicit SameAsWhole(const shell::ProtocolReading& whole) : whole_(whole) {}
  void SessionStarted(const shell::ProtocolSession& s) override {
    if (session_ >= whole_.Sessions.size() || whole_.Sessions[session_].FirstLine != s.FirstLine) __builtin_trap();
    attempt_ = 0;
  }
  void AttemptRead(shell::TaskAttempt&& a) override {
    const std::vector<shell::TaskAttempt>& attempts = whole_.Sessions[session_].Attempts;
    if (attempt_ >= attempts.size()) __builtin_trap();
    const shell::TaskAttempt& w = attempts[attempt_++];
    if (w.StartLine != a.StartLine || w.EndLine != a.EndLine || w.End != a.End || w.Events.size() != a.Events.size())
      __builtin_trap();
    for (std::size_t i = 0; i < a.Events.size(); ++i)
      if (w.Events[i].Line != a.Events[i].Line || w.Events[i].X != a.Events[i].X || w.Events[i].Y != a.Events[i].Y)
        __builtin_trap();
  }
  void SessionEnded(const shell::ProtocolSession& s) override {
    const shell::ProtocolSession& w = whole_.Sessions[session_++];
    if (w.Closed != s.Closed || w.EndTime != s.EndTime || attempt_ != w.Attempts.size()) __builtin_trap();
  }
  void ProblemFound(shell::ProtocolProblem&& p) override {
    if (problem_ >= whole_.Problems.size() || whole_.Problems[problem_++].What != p.What) __builtin_trap();
  }
  void Done() const {
    if (session_ != whole_.Sessions.size() || problem_ != whole_.Problems.size()) __builtin_trap();
  }

 private:
  const shell::ProtocolReading& whole_;
  std::size_t session_ = 0, attempt_ = 0, problem_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TheLesson();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const shell::ProtocolReading reading = shell::ReadProtocol(bytes);
  {
    SameAsWhole same(reading);
    shell::ProtocolStreamReader pieces(same);
    const std::size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
    for (std::size_t at = 0; at < size; at += piece) pieces.Feed(bytes.substr(at, piece));
    pieces.Finish();
    same.Done();
  }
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
      if (shell::ReplayAttempt(TheLesson(), a, &replay)) continue;
      if (replay.LegsDone > replay.LegCount || replay.BasesDone > replay.BaseCount) __builtin_trap();
      if (replay.Moves.size() + replay.Refused.size() > a.Events.size()) __builtin_trap();
    }
  }
  return 0;
}
