// Reading a protocol back: the text of one or more runs, appended one after
// another, split into runs ("sessions") and, within each, into the attempts
// at a task, from "Начало задачи n" to the line of the task's outcome or to
// the end of the work. The counterpart of the protocol writer, for the
// teacher's report. Lines that match no form the program writes are reported
// with their line number and skipped; the reader never fails on any bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/model/events.h"

namespace shell {

// What one event line of an attempt says.
enum class ProtocolEventKind : uint8_t {
  kMovedTo,          // engine mode: the ship reached (X, Y)
  kLeftStepUp,       // pupil-step mode: one pupil's step
  kLeftStepDown,
  kRightStepUp,
  kRightStepDown,
  kRefusedMove,      // a move towards (X, Y) refused at the field's edge
  kLegDone,          // route leg Number sailed, not the last
  kRouteDone,        // the last leg sailed
  kFloatingBase,     // floating base Number reached
  kHiddenBase,       // hidden base Number found
};

struct ProtocolEvent {
  ProtocolEventKind Kind = ProtocolEventKind::kMovedTo;
  int Line = 0;     // 1-based line of the file
  int64_t Time = 0;  // seconds from the midnight before the run's first line, days counted on
  int32_t X = 0, Y = 0;
  int32_t Number = 0;
};

// How an attempt ended: a task's outcome (the same values as
// simulation::TaskOutcome, whose lines the reader knows them by), or the end
// of the work ("Закончили работу" without an outcome line: the window
// closed, or the program ended), or nothing at all (the file breaks off).
enum class AttemptEnd : uint8_t {
  kSolved = static_cast<uint8_t>(simulation::TaskOutcome::kSolved),
  kFuelOut = static_cast<uint8_t>(simulation::TaskOutcome::kFuelOut),
  kEndOfWork = static_cast<uint8_t>(simulation::TaskOutcome::kEndOfWork),
  kReset = static_cast<uint8_t>(simulation::TaskOutcome::kReset),
  kPreviousTask = static_cast<uint8_t>(simulation::TaskOutcome::kPreviousTask),
  kTaskByNumber = static_cast<uint8_t>(simulation::TaskOutcome::kTaskByNumber),
  kNextTask = static_cast<uint8_t>(simulation::TaskOutcome::kNextTask),
  kWorkEnded,
  kBrokenOff,
};
static_assert(static_cast<int>(AttemptEnd::kWorkEnded) == simulation::kOutcomeCount);

struct TaskAttempt {
  int Task = 0;        // as written; 1..255
  int StartLine = 0;
  int64_t StartTime = 0;
  AttemptEnd End = AttemptEnd::kBrokenOff;
  int EndLine = 0;       // the outcome line, or the line that ended the work; 0 when the file breaks off
  int64_t EndTime = 0;   // the time of that line, or of the attempt's last line
  std::vector<ProtocolEvent> Events;
};

struct ProtocolSession {
  int FirstLine = 0;
  std::string Date;    // dd.mm.yyyy as written
  int64_t StartTime = 0;
  std::string Lesson;  // the lesson as named in the first line, code page 866
  std::vector<TaskAttempt> Attempts;
  bool Closed = false;  // "Закончили работу" was written
  int64_t EndTime = 0;  // the time of the run's last line
};

struct ProtocolProblem {
  int Line = 0;
  std::string What;  // UTF-8
};

struct ProtocolReading {
  std::vector<ProtocolSession> Sessions;
  std::vector<ProtocolProblem> Problems;  // damaged or misplaced lines, each skipped
};

// Reads the whole text of a protocol file. Lines may end with CR LF or LF.
ProtocolReading ReadProtocol(std::string_view bytes);

// The reading handed on as it goes, for a reader of protocols of any length
// that keeps no more than the attempt being read.
class ProtocolSink {
 public:
  virtual ~ProtocolSink() = default;
  // A run's first line was read; its attempts follow.
  virtual void SessionStarted(const ProtocolSession& session) = 0;
  // An attempt of the run last started, whole.
  virtual void AttemptRead(TaskAttempt&& attempt) = 0;
  // The run is over: Closed and EndTime are final; Attempts is empty.
  virtual void SessionEnded(const ProtocolSession& session) = 0;
  virtual void ProblemFound(ProtocolProblem&& problem) = 0;
};

// Reads a protocol given in pieces of any size, a line possibly split across
// two of them; the same reading as ReadProtocol, handed to the sink.
class ProtocolStreamReader {
 public:
  explicit ProtocolStreamReader(ProtocolSink& sink);
  ~ProtocolStreamReader();
  ProtocolStreamReader(const ProtocolStreamReader&) = delete;
  ProtocolStreamReader& operator=(const ProtocolStreamReader&) = delete;
  void Feed(std::string_view bytes);
  // The end of the text: the last line and the open run are closed.
  void Finish();

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

// The longest line the reader matches; a longer one is reported and skipped
// (the program writes none so long).
inline constexpr std::size_t kMaxProtocolLineBytes = 64 * 1024;

// "hh:mm:ss" as seconds, or nothing when the text is not such a time.
std::optional<int> ParseProtocolTime(std::string_view text);

}  // namespace shell
