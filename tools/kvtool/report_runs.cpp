// The report's reading of the protocols: every run and attempt of each
// pupil, matched with the recording's run where there is one, each attempt
// replayed on the task's chart for its counts and its picture.
#include "report_runs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "translate.h"
#include "base/cp866.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "shell/protocol.h"
#include "shell/protocol_replay.h"
#include "simulation/model/events.h"

namespace kvtool::report {
namespace {

namespace fs = std::filesystem;

// A protocol longer than this is not a pupil's work.
constexpr uint64_t kMaxProtocolBytes = 64u << 20;
// How much of a protocol is read at a time.
constexpr std::size_t kReadPiece = 1u << 20;
// Keys of the sessions the page replays, over all of them (each some 15 bytes
// of the page).
constexpr std::size_t kMaxReplayKeys = 200000;
// Skipped lines told on the terminal.
constexpr int kMaxToldProblems = 20;

// The protocol's own line for the end, as the teacher knows it.
std::string OutcomeText(shell::AttemptEnd end) {
  switch (end) {
    case shell::AttemptEnd::kWorkEnded: return base::ToUtf8(shell::line::kWorkEnded);
    case shell::AttemptEnd::kBrokenOff: return Tr("the protocol breaks off");
    default: return base::ToUtf8(simulation::OutcomeLine(static_cast<simulation::TaskOutcome>(end)));
  }
}

// The outcomes that the teacher chooses from the teacher's menu.
bool StoppedByTeacher(shell::AttemptEnd end) {
  return end == shell::AttemptEnd::kEndOfWork || end == shell::AttemptEnd::kPreviousTask ||
         end == shell::AttemptEnd::kTaskByNumber || end == shell::AttemptEnd::kNextTask;
}

// A date dd.mm.yyyy and a start in seconds as one number that grows with time.
int64_t SortKey(const std::string& date, int64_t start) {
  const int64_t day = std::stoll(date.substr(0, 2)), month = std::stoll(date.substr(3, 2));
  const int64_t year = std::stoll(date.substr(6));
  return ((year * 100 + month) * 100 + day) * 100000 + start;
}

std::string TimeOfDay(int64_t t) {
  t %= 24 * 3600;
  auto two = [](int64_t n) { return shell::TwoDigits(static_cast<unsigned>(n)); };
  return two(t / 3600) + ":" + two(t / 60 % 60) + ":" + two(t % 60);
}

}  // namespace

void Messages::Problem(const std::string& file, int line, const std::string& what) {
  if (++problems_ <= kMaxToldProblems) Say(file + ":" + std::to_string(line) + ": " + what);
}

void Messages::Say(const std::string& text) { text_ += "kvtool report: " + Printable(text) + "\n"; }

void Messages::Flush() {
  if (problems_ > kMaxToldProblems)
    Say(base::TrN("{0} more skipped line not told here; the page lists the first {1}",
                  "{0} more skipped lines not told here; the page lists the first {1}",
                  static_cast<unsigned long>(problems_ - kMaxToldProblems), {std::to_string(problems_ - kMaxToldProblems), std::to_string(kMaxListedProblems)}));
  problems_ = std::min(problems_, int64_t{kMaxToldProblems});
  std::cerr << text_ << std::flush;
  text_.clear();
}

void ReportBuilder::StartFile(const std::string& file) {
  file_ = file;
  const std::string name = platform::files::NameOf(platform::files::PathOf(file).stem());
  auto found = std::find_if(page_.Pupils.begin(), page_.Pupils.end(),
                            [&](const PupilEntry& p) { return p.Name == name; });
  if (found == page_.Pupils.end()) {
    PupilEntry pupil;
    pupil.Name = name;
    pupil.Tasks.resize(lesson_.TaskCount());
    page_.Pupils.push_back(std::move(pupil));
    records_.emplace_back(lesson_.TaskCount());
    found = page_.Pupils.end() - 1;
  }
  pupil_ = static_cast<std::size_t>(found - page_.Pupils.begin());
  const auto recorded = recordings_.find(file);
  recording_ = recorded == recordings_.end() || recorded->second.File.empty() ? nullptr : &recorded->second;
  if (std::find(found->Files.begin(), found->Files.end(), file) == found->Files.end()) found->Files.push_back(file);
}

void ReportBuilder::SessionStarted(const shell::ProtocolSession& session) {
  PupilEntry& pupil = page_.Pupils[pupil_];
  ++pupil.SessionCount;
  ++sessions_in_file_;
  solved_in_session_.reset();
  session_ = SessionEntry{};
  SessionEntry& s = session_;
  s.File = file_;
  s.Pupil = pupil.Name;
  s.Line = session.FirstLine;
  s.Date = session.Date;
  s.Start = TimeOfDay(session.StartTime);
  s.SortKey = SortKey(session.Date, session.StartTime);
  s.Lesson = base::ToUtf8(session.Lesson);
  listed_ = listed_sessions_ < kMaxListedSessions;
  if (listed_) ++listed_sessions_;
  run_ = nullptr;
  if (recording_ != nullptr) {
    for (RecordedRun& run : recording_->Runs) {
      if (!run.Matched && run.Date == session.Date && run.StartTime == session.StartTime) {
        run.Matched = true;
        run_ = &run;
        break;
      }
    }
    if (run_ == nullptr)
      s.RecordingNote = recording_->Problem.empty() ? Tr("the recording {0} does not hold this session", {recording_->File})
                                                    : recording_->Problem;
    else
      s.RecordingNote = run_->Problem;
    if (run_ != nullptr && listed_ && !run_->Keys.empty() && replay_keys_ + run_->Keys.size() <= kMaxReplayKeys) {
      replay_keys_ += run_->Keys.size();
      s.Replay = static_cast<int>(page_.Replays.size());
      page_.Replays.push_back(run_->Keys);
    }
  }
}

void ReportBuilder::AttemptRead(shell::TaskAttempt&& attempt) {
  shell::AttemptReplay replay;
  if (const auto mismatch = shell::ReplayAttempt(lesson_, attempt, &replay))
    throw Mismatch{file_ + ":" + std::to_string(mismatch->Line) + ": " + mismatch->What};
  const bool solved = attempt.End == shell::AttemptEnd::kSolved;
  const int64_t seconds = attempt.EndTime - attempt.StartTime;
  const auto moves = static_cast<int64_t>(replay.Moves.size());

  PupilEntry& pupil = page_.Pupils[pupil_];
  ++pupil.AttemptCount;
  PupilTask& task = pupil.Tasks[static_cast<std::size_t>(attempt.Task - 1)];
  ++task.Attempts;
  task.Solved = task.Solved || solved;
  TaskRecordOfPupil& record = records_[pupil_][static_cast<std::size_t>(attempt.Task - 1)];
  ++record.attempts;
  record.fuel_out += attempt.End == shell::AttemptEnd::kFuelOut;
  record.stopped += StoppedByTeacher(attempt.End);
  if (!record.solved) {
    record.seconds += seconds;
    record.moves += moves;
    record.solved = solved;
  }

  SessionEntry& s = session_;
  ++s.AttemptCount;
  s.Moves += moves;
  s.Refused += static_cast<int64_t>(replay.Refused.size());
  if (solved) solved_in_session_.set(static_cast<std::size_t>(attempt.Task));
  // The recording's attempts are the task loop's, in the order the
  // protocol has them.
  const RecordedAttempt* recorded =
      run_ != nullptr && s.AttemptCount <= static_cast<int64_t>(run_->Attempts.size())
          ? &run_->Attempts[static_cast<std::size_t>(s.AttemptCount - 1)]
          : nullptr;
  if (recorded != nullptr)
    for (const RecordedLaunch& launch : recorded->Launches) record.patterns.Add(launch.Findings);
  if (!listed_) {
    ++pupil.UnlistedSessionAttempts;
    return;
  }
  if (s.Attempts.size() >= static_cast<std::size_t>(kMaxAttemptsPerRun) || listed_attempts_ >= kMaxListedAttempts) {
    ++s.Unlisted.Count;
    s.Unlisted.Solved += solved;
    s.Unlisted.WithoutMoves += moves == 0 && replay.Refused.empty();
    return;
  }
  ++listed_attempts_;
  AttemptEntry a;
  a.Number = static_cast<int>(s.AttemptCount);
  a.Task = attempt.Task;
  a.Line = attempt.StartLine;
  a.Outcome = OutcomeText(attempt.End);
  a.Solved = solved;
  a.Moves = static_cast<int>(moves);
  a.Refused = static_cast<int>(replay.Refused.size());
  a.LegsDone = replay.LegsDone;
  a.LegCount = replay.LegCount;
  a.BasesDone = replay.BasesDone;
  a.BaseCount = replay.BaseCount;
  a.Seconds = seconds;
  a.EndX = replay.End.X;
  a.EndY = replay.End.Y;
  if (recorded != nullptr) a.Recorded = *recorded;
  a.Picture = PictureFor(attempt.Task, replay);
  if (a.Picture < 0) ++page_.AttemptsWithoutPicture;
  s.Attempts.push_back(std::move(a));
}

void ReportBuilder::SessionEnded(const shell::ProtocolSession& session) {
  PupilEntry& pupil = page_.Pupils[pupil_];
  session_.Closed = session.Closed;
  session_.Seconds = session.EndTime - session.StartTime;
  session_.TasksSolved = static_cast<int>(solved_in_session_.count());
  pupil.Seconds += session_.Seconds;
  if (listed_)
    pupil.Sessions.push_back(std::move(session_));
  else
    ++pupil.UnlistedSessions;
  session_ = SessionEntry{};
}

void ReportBuilder::ProblemFound(shell::ProtocolProblem&& problem) {
  messages_.Problem(file_, problem.Line, problem.What);
  if (page_.Problems.size() < static_cast<std::size_t>(kMaxListedProblems))
    page_.Problems.push_back({file_, problem.Line, std::move(problem.What)});
  else
    ++page_.UnlistedProblems;
}

int64_t ReportBuilder::SessionsInFile() {
  const int64_t n = sessions_in_file_;
  sessions_in_file_ = 0;
  return n;
}

void ReportBuilder::Finish() {
  encoder_.Finish(page_);
  FinishClass(lesson_, page_, records_);
}

int ReportBuilder::PictureFor(int task, const shell::AttemptReplay& replay) {
  const PictureKey key = KeyOf(task, replay);
  const auto found = pictures_.find(key);
  if (found != pictures_.end()) return found->second;
  if (views_ >= kMaxViews) return -1;
  std::vector<base::IndexedImage> screens;
  Picture picture = DrawAttempt(lesson_, task, replay, screens);
  if (views_ + static_cast<int>(picture.Views.size()) > kMaxViews) {
    views_ = kMaxViews;
    return -1;
  }
  views_ += static_cast<int>(picture.Views.size());
  const int index = static_cast<int>(page_.Pictures.size());
  page_.Pictures.push_back(std::move(picture));
  for (std::size_t v = 0; v < screens.size(); ++v)
    encoder_.Encode(static_cast<std::size_t>(index), v, std::move(screens[v]));
  pictures_.emplace(key, index);
  return index;
}

// Reads the protocol in pieces into the builder; empty, or why it cannot.
std::string ReadProtocolFile(const std::string& file, ReportBuilder& builder) {
  std::error_code ec;
  if (!fs::is_regular_file(platform::files::PathOf(file), ec)) return file + ": cannot be read";
  platform::files::RandomAccessFile in;
  if (!in.Open(file)) return file + ": cannot be read";
  const std::optional<uint64_t> size = in.Size();
  if (!size) return file + ": cannot be read";
  if (*size > kMaxProtocolBytes) return file + ": too long for a protocol";
  builder.StartFile(file);
  shell::ProtocolStreamReader reader(builder);
  std::vector<uint8_t> piece(kReadPiece);
  for (uint64_t at = 0; at < *size;) {
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(kReadPiece, *size - at));
    if (!in.ReadAt(at, piece.data(), count)) return file + ": cannot be read";
    reader.Feed(std::string_view(reinterpret_cast<const char*>(piece.data()), count));
    at += count;
  }
  reader.Finish();
  return {};
}

}  // namespace kvtool::report
