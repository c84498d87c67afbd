// Reading a lesson's protocols for the report: each protocol is read in
// pieces and each attempt handled as soon as it is read, so that nothing
// grows with the protocol but the attempt being read; the page gets every
// pupil's runs and attempts, each with its picture and, where the recording
// beside the protocol has the run, what the recording tells of it.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report_page.h"
#include "report_pictures.h"
#include "report_recording.h"
#include "report_summary.h"
#include "lesson/task.h"
#include "shell/protocol_reader.h"

namespace kvtool::report {

// What one page shows at most; the rest is counted.
inline constexpr int kMaxViews = 150;            // pictures of the charts, over all the different tracks
inline constexpr int kMaxListedSessions = 300;   // runs
inline constexpr int kMaxListedAttempts = 1000;  // attempts, over all the runs
inline constexpr int kMaxAttemptsPerRun = 100;
inline constexpr int kMaxListedProblems = 100;   // skipped lines

// The messages of the terminal, gathered and written at once: the first
// skipped lines, then how many more there were.
class Messages {
 public:
  void Problem(const std::string& file, int line, const std::string& what);
  void Say(const std::string& text);
  void Flush();

 private:
  std::string text_;
  int64_t problems_ = 0;
};

// A protocol that does not belong to the lesson.
struct Mismatch {
  std::string message;
};

// The page built as the protocols are read.
class ReportBuilder : public shell::ProtocolSink {
 public:
  ReportBuilder(const lesson::Lesson& lesson, Page& page, Messages& messages,
                std::map<std::string, Recordings>& recordings)
      : lesson_(lesson), page_(page), messages_(messages), recordings_(recordings) {}

  // The next protocol, one pupil's (a pupil named again gets its runs added).
  void StartFile(const std::string& file);

  void SessionStarted(const shell::ProtocolSession& session) override;
  void AttemptRead(shell::TaskAttempt&& attempt) override;
  void SessionEnded(const shell::ProtocolSession& session) override;
  void ProblemFound(shell::ProtocolProblem&& problem) override;

  // The runs read from the file since StartFile.
  int64_t SessionsInFile();

  // The pictures' PNG in place, and the class's summary, the pupils' last
  // attempts marked: once every protocol is read.
  void Finish();

 private:
  // The picture of the track: one drawn before for the same track, or a new
  // one while the page has room for it; -1 when it has none.
  int PictureFor(int task, const shell::AttemptReplay& replay);

  const lesson::Lesson& lesson_;
  Page& page_;
  Messages& messages_;
  std::map<std::string, Recordings>& recordings_;  // by protocol
  Recordings* recording_ = nullptr;  // the protocol's, when it has one
  RecordedRun* run_ = nullptr;       // the run's in it
  std::size_t replay_keys_ = 0;      // keys of the replays in the page
  std::vector<std::vector<TaskRecordOfPupil>> records_;  // by pupil, by task - 1
  std::string file_;
  std::size_t pupil_ = 0;
  SessionEntry session_;  // the run being read
  bool listed_ = false;   // whether the page lists it
  std::bitset<256> solved_in_session_;
  int64_t sessions_in_file_ = 0;
  int listed_sessions_ = 0;
  int listed_attempts_ = 0;
  int views_ = 0;
  std::map<PictureKey, int> pictures_;
  ViewEncoder encoder_;  // the views' PNG, made while the reading goes on
};

// Reads the protocol in pieces into the builder; empty, or why it cannot.
// A protocol that does not belong to the lesson throws Mismatch.
std::string ReadProtocolFile(const std::string& file, ReportBuilder& builder);

}  // namespace kvtool::report
