// kvtool report: a lesson and its protocols turned into one page for the
// teacher: the class's summary per task, every run, every attempt at a task
// with how it ended and its counts, and the task's chart, drawn by the program
// itself, with the pupil's track over it and the ship where the attempt ended.
//
// A protocol is read in pieces and each attempt handled as soon as it is read,
// so that nothing grows with the protocol but the attempt being read; the page
// shows a bounded number of runs, attempts, pictures and skipped lines and
// counts the rest, and attempts with the same track share one picture.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "lesson_source.h"
#include "options.h"
#include "report_findings.h"
#include "report_page.h"
#include "report_recording.h"
#include "base/colours.h"
#include "base/cp866.h"
#include "base/png.h"
#include "collation/collation.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/screenshot.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/protocol.h"
#include "simulation/model/events.h"
#include "shell/protocol_reader.h"
#include "shell/protocol_replay.h"
#include "shell/recording.h"
#include "shell/startup.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
using namespace base::literals;

constexpr const char* kName = "report";
// A protocol longer than this is not a pupil's work.
constexpr uint64_t kMaxProtocolBytes = 64u << 20;
// How much of a protocol is read at a time.
constexpr std::size_t kReadPiece = 1u << 20;

// What one page shows at most; the rest is counted.
constexpr int kMaxViews = 150;            // pictures of the charts, over all the different tracks
constexpr int kMaxListedSessions = 300;   // runs
constexpr int kMaxListedAttempts = 1000;  // attempts, over all the runs
constexpr int kMaxAttemptsPerRun = 100;
constexpr int kMaxListedProblems = 100;   // skipped lines
// Keys of the sessions the page replays, over all of them (each some 15 bytes
// of the page).
constexpr std::size_t kMaxReplayKeys = 200000;
// The browser build's files that a page with replays holds.
constexpr const char* kReplayFiles[] = {"kverti.js", "kverti.wasm", "kverti-keys.js", "kverti-report.js"};
// Skipped lines told on the terminal.
constexpr int kMaxToldProblems = 20;

void PrintHelp() {
  std::cout << Tr("Usage: kvtool report LESSON PROTOCOL... -o REPORT.html [--csv FILE] [--json FILE] [--png DIR]\n"
                  "                     [--pcd FOLDER] [--web DIR] [--no-replay]\n\n"
               "Reads the protocols of a lesson (each may hold many runs, appended one after\n"
               "another; each protocol is one pupil's, named after its file without the\n"
               "extension) and writes one HTML page for the teacher: the lesson's title, a\n"
               "summary of the class per task (pupils who solved it, attempts, median time\n"
               "and moves to a solution, attempts that ran out of fuel or that the teacher\n"
               "ended), a table of all the runs, sortable by clicking a column, and for every\n"
               "pupil each attempt at a task with its outcome, its moves, its moves refused at\n"
               "the field's edge, the route legs and bases done, its time, and the task's\n"
               "screen as the program draws it with the pupil's track over it (refused moves\n"
               "marked where they were tried) and the ship where the attempt ended. Printed,\n"
               "the page gives the summary first and a page to each pupil. The page holds its\n"
               "pictures itself and opens alone in any browser.\n\n"
               "Where a protocol P.txt has its recording P.keys beside it, each attempt also\n"
               "lists what the protocol never shows (launches refused for a wrong prediction,\n"
               "the gauges of each launch, help and conditions opened, restarts) and can be\n"
               "replayed in the page itself, key by key, by the program built for the browser,\n"
               "which the page then holds too (about 2 MB). Each launch is then judged against\n"
               "its target: which common misreading of the chart (engines swapped, a sign\n"
               "wrong, the drift ignored, the chart read as square paper, one level off) gives\n"
               "exactly its levels; a misreading a pupil repeats on a task is named for the\n"
               "pupil and counted for the class.\n\n"
               "A LESSON ending in .toml is a lesson text, compiled in memory first.\n\n"
               "  -o FILE       the page to write\n"
               "  --csv FILE    also write the summary as a table for a spreadsheet (UTF-8)\n"
               "  --json FILE   also write every launch with its levels and findings as JSON\n"
               "  --png DIR     also write each picture into DIR as a PNG\n"
               "  --pcd FOLDER  where KVERTI.PCD is; default the current directory, then\n"
               "                kvtool's own folder\n"
               "  --web DIR     the program built for the browser (kverti.js, kverti.wasm), for\n"
               "                the replays; default web/ beside kvtool's folder or in it\n"
               "  --no-replay   no replays in the page: it stays small\n\n"
               "A page shows at most {0} runs, {1} attempts and {2} pictures; the rest is counted.\n"
               "A damaged line is reported and skipped. A protocol that cannot belong to the\n"
               "lesson (a task it does not have, a pupil's step in a task of engines) ends the\n"
               "tool with a message naming the file and the line, and no page is written.\n",
                  {std::to_string(kMaxListedSessions), std::to_string(kMaxListedAttempts), std::to_string(kMaxViews)});
}

struct ReportOptions {
  std::string lesson;
  std::vector<std::string> protocols;
  std::string out;
  std::string csv;
  std::string json;
  std::string png_folder;
  std::string pcd_folder;  // empty: the current directory, then beside kvtool
  std::string web_folder;  // the browser build, for the replays in the page
  bool replay = true;
};

// Reads the options; none when they are good, else the exit code (the help
// or the fault printed).
std::optional<int> ParseOptions(const std::vector<std::string>& args, ReportOptions& o) {
  std::optional<std::string> out, csv, json, png, pcd, web;
  bool no_replay = false;
  Options options;
  options.Value("-o", &out).Value("--csv", &csv).Value("--json", &json).Value("--png", &png).Value("--pcd", &pcd).Value("--web", &web);
  options.Flag("--no-replay", &no_replay);
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 1)) return end;
  const std::vector<std::string>& plain = options.Plain();
  if (plain.size() < 2 || !out)
    return Fail(kName, Tr("usage: kvtool report LESSON PROTOCOL... -o REPORT.html [--csv FILE] [--png DIR]"));
  o.out = *out;
  o.csv = csv.value_or("");
  o.json = json.value_or("");
  o.png_folder = png.value_or("");
  o.pcd_folder = pcd.value_or("");
  o.web_folder = web ? *web : BrowserBuildFolder();
  o.replay = !no_replay;
  o.lesson = plain[0];
  o.protocols.assign(plain.begin() + 1, plain.end());
  return std::nullopt;
}

// The files a report is made from, which none of its outputs may replace.
std::vector<std::string> Inputs(const ReportOptions& o) {
  std::vector<std::string> inputs = o.protocols;
  // The recordings beside them, which the report reads too.
  for (const std::string& protocol : o.protocols) {
    const std::string recording = shell::RecordingNameFor(protocol);
    if (!recording.empty()) inputs.push_back(recording);
  }
  inputs.push_back(lesson::LessonFileName(o.lesson));
  inputs.push_back(ResourceFileName(o.pcd_folder));
  // The browser build that a page with replays holds.
  if (o.replay)
    for (const char* name : kReplayFiles) inputs.push_back(platform::files::NameOf(platform::files::PathOf(o.web_folder) / name));
  return inputs;
}

// The protocol's own line for the end, as the teacher knows it.
std::string OutcomeText(shell::AttemptEnd end) {
  switch (end) {
    case shell::AttemptEnd::kWorkEnded: return base::ToUtf8(shell::line::kWorkEnded);
    case shell::AttemptEnd::kBrokenOff: return "протокол обрывается";
    default: return base::ToUtf8(simulation::OutcomeLine(static_cast<simulation::TaskOutcome>(end)));
  }
}

// The outcomes that the teacher chooses from the teacher's menu.
bool StoppedByTeacher(shell::AttemptEnd end) {
  return end == shell::AttemptEnd::kEndOfWork || end == shell::AttemptEnd::kPreviousTask ||
         end == shell::AttemptEnd::kTaskByNumber || end == shell::AttemptEnd::kNextTask;
}

// The lesson's title as its file keeps it (in the header, padded with zeros),
// or the lesson's name when it has none.
std::string LessonTitle(const std::string& lesson) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (lesson_text::IsLessonText(lesson)) {
    if (!CompileLessonFile(lesson, bytes, error, kName)) bytes.clear();
  } else if (platform::files::ReadWholeFile(lesson::LessonFileName(lesson), 64, bytes) !=
             platform::files::ReadResult::kRead) {
    bytes.clear();
  }
  constexpr std::size_t kTitleStart = 2, kTitleEnd = 34;
  if (bytes.size() >= kTitleEnd) {
    const std::string header(bytes.begin() + kTitleStart, bytes.begin() + kTitleEnd);
    const std::size_t end = header.find('\0');
    const bool padded = end == std::string::npos ||
                        std::all_of(header.begin() + static_cast<std::ptrdiff_t>(end), header.end(),
                                    [](char c) { return c == '\0'; });
    if (padded && end != 0) return base::ToUtf8(header.substr(0, end));
  }
  return platform::files::NameOf(platform::files::PathOf(lesson).stem());
}

// The first line of the task's conditions.
std::string TaskTitle(int task) {
  const std::vector<uint8_t>& conditions = lesson::TaskAt(task).conditions;
  std::string line;
  for (const uint8_t b : conditions) {
    if (b == 0 || b == 255) break;
    line += static_cast<char>(b);
  }
  return base::ToUtf8(line);
}

// The scroll positions whose views show every chart row from top to bottom:
// one view when it holds them all (the one nearest the middle of the field),
// otherwise views one under the other from the top row down.
std::vector<int> ViewsFor(int top, int bottom) {
  top = std::clamp(top, int{seaview::kFieldTop}, int{seaview::kFieldBottom});
  bottom = std::clamp(bottom, int{seaview::kFieldTop}, int{seaview::kFieldBottom});
  auto view_top = [](int s) { return 80 * s - 160; };
  for (int distance = 0; distance <= seaview::kMaxScrollStep; ++distance) {
    for (const int s : {-distance, distance}) {
      if (view_top(s) <= top && bottom <= view_top(s) + seaview::kViewHeight - 1) return {s};
    }
  }
  std::vector<int> views;
  for (int row = top; row <= bottom;) {
    const int s = std::clamp(static_cast<int>(std::floor((row + 160) / 80.0)), int{seaview::kMinScrollStep},
                             int{seaview::kMaxScrollStep});
    views.push_back(s);
    row = view_top(s) + seaview::kViewHeight;
  }
  return views;
}

// How far the mark of a refused move points towards where the ship was sent.
constexpr long double kRefusalPointer = 24;

// The track of an attempt as the program draws a ship's track (each move a
// thick line with a diamond at its start), and each refused move as a
// diamond where the ship stood with a dashed line pointing where it was sent.
void DrawTrack(const shell::AttemptReplay& replay) {
  const lesson::TaskModes& modes = lesson::Modes();
  const bool right_colour = (lesson::Record().TrackFlags() & lesson::flag::kRightPupilColour) != 0;
  for (const shell::TrackMove& m : replay.Moves) {
    const uint8_t colour =
        modes.PupilStepMode && right_colour && m.RightPupilStep ? base::colour::kOrange : base::colour::kRed;
    const seaview::ChartPoint from = seaview::WorldToChart(m.From.X, m.From.Y);
    const seaview::ChartPoint to = seaview::WorldToChart(m.To.X, m.To.Y);
    seaview::AddSegment(from.x, from.y, to.x, to.y, colour, seaview::kThick, seaview::kSolid, seaview::kTrackGroup, 0);
    seaview::AddPoint(from.x, from.y, colour, seaview::kTrackGroup, 3);
  }
  for (const shell::RefusedMove& r : replay.Refused) {
    const seaview::ChartPoint at = seaview::WorldToChart(r.At.X, r.At.Y);
    const seaview::ChartPoint towards = seaview::WorldToChart(r.Towards.X, r.Towards.Y);
    const long double dx = towards.x - at.x, dy = towards.y - at.y;
    const long double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
      const auto px = static_cast<int16_t>(std::lround(at.x + dx / length * kRefusalPointer));
      const auto py = static_cast<int16_t>(std::lround(at.y + dy / length * kRefusalPointer));
      seaview::AddSegment(at.x, at.y, px, py, base::colour::kYellow, seaview::kThin, seaview::kDashed,
                          seaview::kGuideGroup, 0);
    }
    seaview::AddPoint(at.x, at.y, base::colour::kYellow, seaview::kGuideGroup, 2);
  }
}

// The chart rows the attempt's track touches.
void TrackRows(const shell::AttemptReplay& replay, int& top, int& bottom) {
  top = 0;
  bottom = 0;  // the ship starts on the world origin
  auto take = [&](const shell::TrackPoint& p) {
    const int y = seaview::WorldToChart(p.X, p.Y).y;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  };
  for (const shell::TrackMove& m : replay.Moves) take(m.To);
  for (const shell::RefusedMove& r : replay.Refused) take(r.At);
}

// The names of the views of one track, from the top down.
std::vector<std::string> ViewNames(std::size_t count) {
  if (count < 2) return std::vector<std::string>(count);
  std::vector<std::string> names;
  for (std::size_t v = 0; v < count; ++v) {
    if (v == 0)
      names.push_back("верхняя часть поля");
    else if (v + 1 == count)
      names.push_back("нижняя часть поля");
    else if (count == 3)
      names.push_back("средняя часть поля");
    else
      names.push_back("часть поля " + std::to_string(v + 1) + "-я сверху");
  }
  return names;
}

// The task's screen at its start, as kvtool preview draws it, with the
// attempt's track and the ship where it ended; one view per part of the
// field the track needs.
report::Picture DrawAttempt(int task, const shell::AttemptReplay& replay) {
  shell::StartTaskScreen(static_cast<uint8_t>(task));
  dialogs::DrawHintLine();
  const int items_before = seaview::ItemCount();
  DrawTrack(replay);
  seaview::HideAllMarks();
  const int ship = seaview::RaiseMark(lesson::Modes().ShipSprite);
  if (ship != seaview::kNoMark)
    seaview::SetMarkWorldPosition(static_cast<uint8_t>(ship), static_cast<float>(replay.End.X),
                                  static_cast<float>(replay.End.Y));
  int top = 0, bottom = 0;
  TrackRows(replay, top, bottom);
  report::Picture picture;
  picture.Moves = static_cast<int>(replay.Moves.size());
  // Each move is a segment and a diamond; the chart holds a bounded number of
  // items, and the moves past them are not drawn.
  picture.DrawnMoves = seaview::ItemCount() < seaview::kMaxItems
                           ? picture.Moves
                           : std::min(picture.Moves, (seaview::kMaxItems - items_before) / 2);
  const std::vector<int> scrolls = ViewsFor(top, bottom);
  const std::vector<std::string> names = ViewNames(scrolls.size());
  for (std::size_t v = 0; v < scrolls.size(); ++v) {
    seaview::SetScrollStep(static_cast<int8_t>(scrolls[v]));
    seaview::ApplyScrollStep();
    seaview::FullRedraw();
    report::View view;
    view.Name = names[v];
    view.Scroll = scrolls[v];
    std::string error;
    if (!base::EncodeIndexedPng(platform::CaptureScreen(), view.Png, &error)) throw std::runtime_error(error);
    picture.Views.push_back(std::move(view));
  }
  return picture;
}

// What makes two attempts' pictures the same: the task and the whole track,
// as two independent 64-bit hashes.
using PictureKey = std::pair<uint64_t, uint64_t>;
PictureKey KeyOf(int task, const shell::AttemptReplay& replay) {
  uint64_t a = 0xcbf29ce484222325u, b = 0x9e3779b97f4a7c15u;
  auto take = [&](int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
      a = (a ^ ((v >> shift) & 0xFF)) * 0x100000001b3u;
    }
    b ^= v + 0x9e3779b97f4a7c15u + (b << 6) + (b >> 2);
    b = (b ^ (b >> 31)) * 0xbf58476d1ce4e5b9u;
  };
  take(task);
  take(static_cast<int64_t>(replay.Moves.size()));
  for (const shell::TrackMove& m : replay.Moves) {
    take(m.From.X), take(m.From.Y), take(m.To.X), take(m.To.Y), take(m.RightPupilStep);
  }
  take(static_cast<int64_t>(replay.Refused.size()));
  for (const shell::RefusedMove& r : replay.Refused) take(r.At.X), take(r.At.Y), take(r.Towards.X), take(r.Towards.Y);
  take(replay.End.X), take(replay.End.Y);
  return {a, b};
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

// The messages of the terminal, gathered and written at once: the first
// skipped lines, then how many more there were.
class Messages {
 public:
  void Problem(const std::string& file, int line, const std::string& what) {
    if (++problems_ <= kMaxToldProblems) Say(file + ":" + std::to_string(line) + ": " + what);
  }
  void Say(const std::string& text) { text_ += "kvtool report: " + report::Printable(text) + "\n"; }
  void Flush() {
    if (problems_ > kMaxToldProblems)
      Say(Tr("{0} more skipped line(s) not told here; the page lists the first {1}",
             {std::to_string(problems_ - kMaxToldProblems), std::to_string(kMaxListedProblems)}));
    problems_ = std::min(problems_, int64_t{kMaxToldProblems});
    std::cerr << text_ << std::flush;
    text_.clear();
  }

 private:
  std::string text_;
  int64_t problems_ = 0;
};

// A protocol that does not belong to the lesson.
struct Mismatch {
  std::string message;
};

// One pupil's record of one task, for the class's summary.
struct TaskRecordOfPupil {
  simulation::PatternTally patterns;
  int64_t attempts = 0, fuel_out = 0, stopped = 0;
  int64_t seconds = 0, moves = 0;  // up to the first solution
  bool solved = false;
};

// The page built as the protocols are read.
class ReportBuilder : public shell::ProtocolSink {
 public:
  ReportBuilder(report::Page& page, Messages& messages, std::map<std::string, report::Recordings>& recordings)
      : page_(page), messages_(messages), recordings_(recordings) {}

  // The next protocol, one pupil's (a pupil named again gets its runs added).
  void StartFile(const std::string& file) {
    file_ = file;
    const std::string name = platform::files::NameOf(platform::files::PathOf(file).stem());
    auto found = std::find_if(page_.Pupils.begin(), page_.Pupils.end(),
                              [&](const report::PupilEntry& p) { return p.Name == name; });
    if (found == page_.Pupils.end()) {
      report::PupilEntry pupil;
      pupil.Name = name;
      pupil.Tasks.resize(lesson::TaskCount());
      page_.Pupils.push_back(std::move(pupil));
      records_.emplace_back(lesson::TaskCount());
      found = page_.Pupils.end() - 1;
    }
    pupil_ = static_cast<std::size_t>(found - page_.Pupils.begin());
    const auto recorded = recordings_.find(file);
    recording_ = recorded == recordings_.end() || recorded->second.File.empty() ? nullptr : &recorded->second;
    if (std::find(found->Files.begin(), found->Files.end(), file) == found->Files.end()) found->Files.push_back(file);
  }

  void SessionStarted(const shell::ProtocolSession& session) override {
    report::PupilEntry& pupil = page_.Pupils[pupil_];
    ++pupil.SessionCount;
    ++sessions_in_file_;
    solved_in_session_.reset();
    session_ = report::SessionEntry{};
    report::SessionEntry& s = session_;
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
      for (report::RecordedRun& run : recording_->Runs) {
        if (!run.Matched && run.Date == session.Date && run.StartTime == session.StartTime) {
          run.Matched = true;
          run_ = &run;
          break;
        }
      }
      if (run_ == nullptr)
        s.RecordingNote = recording_->Problem.empty() ? "в записи " + recording_->File + " этого сеанса нет"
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

  void AttemptRead(shell::TaskAttempt&& attempt) override {
    shell::AttemptReplay replay;
    if (const auto mismatch = shell::ReplayAttempt(attempt, &replay))
      throw Mismatch{file_ + ":" + std::to_string(mismatch->Line) + ": " + mismatch->What};
    const bool solved = attempt.End == shell::AttemptEnd::kSolved;
    const int64_t seconds = attempt.EndTime - attempt.StartTime;
    const auto moves = static_cast<int64_t>(replay.Moves.size());

    report::PupilEntry& pupil = page_.Pupils[pupil_];
    ++pupil.AttemptCount;
    report::PupilTask& task = pupil.Tasks[static_cast<std::size_t>(attempt.Task - 1)];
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

    report::SessionEntry& s = session_;
    ++s.AttemptCount;
    s.Moves += moves;
    s.Refused += static_cast<int64_t>(replay.Refused.size());
    if (solved) solved_in_session_.set(static_cast<std::size_t>(attempt.Task));
    // The recording's attempts are the task loop's, in the order the
    // protocol has them.
    const report::RecordedAttempt* recorded =
        run_ != nullptr && s.AttemptCount <= static_cast<int64_t>(run_->Attempts.size())
            ? &run_->Attempts[static_cast<std::size_t>(s.AttemptCount - 1)]
            : nullptr;
    if (recorded != nullptr)
      for (const report::RecordedLaunch& launch : recorded->Launches) record.patterns.Add(launch.Findings);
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
    report::AttemptEntry a;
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

  void SessionEnded(const shell::ProtocolSession& session) override {
    report::PupilEntry& pupil = page_.Pupils[pupil_];
    session_.Closed = session.Closed;
    session_.Seconds = session.EndTime - session.StartTime;
    session_.TasksSolved = static_cast<int>(solved_in_session_.count());
    pupil.Seconds += session_.Seconds;
    if (listed_)
      pupil.Sessions.push_back(std::move(session_));
    else
      ++pupil.UnlistedSessions;
    session_ = report::SessionEntry{};
  }

  void ProblemFound(shell::ProtocolProblem&& problem) override {
    messages_.Problem(file_, problem.Line, problem.What);
    if (page_.Problems.size() < static_cast<std::size_t>(kMaxListedProblems))
      page_.Problems.push_back({file_, problem.Line, std::move(problem.What)});
    else
      ++page_.UnlistedProblems;
  }

  // The runs read from the file since StartFile.
  int64_t SessionsInFile() {
    const int64_t n = sessions_in_file_;
    sessions_in_file_ = 0;
    return n;
  }

  // The class's summary, the pupils' last attempts marked: once every
  // protocol is read.
  void Finish() {
    // A name whose protocols hold no run is no pupil of the class: the page
    // lists such protocols apart.
    for (std::size_t i = page_.Pupils.size(); i-- > 0;) {
      if (page_.Pupils[i].SessionCount > 0) continue;
      page_.Pupils.erase(page_.Pupils.begin() + static_cast<std::ptrdiff_t>(i));
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The pupils as a class list has them, whatever order the files came in.
    std::vector<std::size_t> order(page_.Pupils.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return collation::NameBefore(page_.Pupils[a].Name, page_.Pupils[b].Name);
    });
    std::vector<report::PupilEntry> pupils;
    std::vector<std::vector<TaskRecordOfPupil>> records;
    for (const std::size_t i : order) {
      pupils.push_back(std::move(page_.Pupils[i]));
      records.push_back(std::move(records_[i]));
    }
    page_.Pupils = std::move(pupils);
    records_ = std::move(records);
    const int tasks = lesson::TaskCount();
    for (int t = 1; t <= tasks; ++t) {
      report::TaskSummary summary;
      summary.Task = t;
      summary.Title = TaskTitle(t);
      summary.Pupils = static_cast<int>(page_.Pupils.size());
      std::vector<int64_t> seconds, moves;
      for (const std::vector<TaskRecordOfPupil>& pupil : records_) {
        const TaskRecordOfPupil& r = pupil[static_cast<std::size_t>(t - 1)];
        summary.Tried += r.attempts > 0;
        summary.Attempts += r.attempts;
        summary.FuelOut += r.fuel_out;
        summary.Stopped += r.stopped;
        for (const simulation::Pattern& p : r.patterns.Patterns()) ++summary.PatternPupils[static_cast<std::size_t>(p.finding)];
        if (r.solved) {
          ++summary.Solved;
          seconds.push_back(r.seconds);
          moves.push_back(r.moves);
        }
      }
      summary.MedianSeconds = report::Median(seconds);
      summary.MedianMoves = report::Median(moves);
      page_.Tasks.push_back(std::move(summary));
    }
    for (std::size_t i = 0; i < page_.Pupils.size(); ++i)
      for (std::size_t t = 0; t < page_.Pupils[i].Tasks.size(); ++t)
        page_.Pupils[i].Tasks[t].Patterns = records_[i][t].patterns.Patterns();
    for (report::PupilEntry& pupil : page_.Pupils) {
      std::map<int, report::AttemptEntry*> last;
      for (report::SessionEntry& s : pupil.Sessions)
        for (report::AttemptEntry& a : s.Attempts)
          if (a.Picture >= 0) last[a.Task] = &a;
      for (const auto& [task, attempt] : last) attempt->Final = true;
    }
  }

 private:
  // The picture of the track: one drawn before for the same track, or a new
  // one while the page has room for it; -1 when it has none.
  int PictureFor(int task, const shell::AttemptReplay& replay) {
    const PictureKey key = KeyOf(task, replay);
    const auto found = pictures_.find(key);
    if (found != pictures_.end()) return found->second;
    if (views_ >= kMaxViews) return -1;
    report::Picture picture = DrawAttempt(task, replay);
    if (views_ + static_cast<int>(picture.Views.size()) > kMaxViews) {
      views_ = kMaxViews;
      return -1;
    }
    views_ += static_cast<int>(picture.Views.size());
    const int index = static_cast<int>(page_.Pictures.size());
    page_.Pictures.push_back(std::move(picture));
    pictures_.emplace(key, index);
    return index;
  }

  report::Page& page_;
  Messages& messages_;
  std::map<std::string, report::Recordings>& recordings_;  // by protocol
  report::Recordings* recording_ = nullptr;  // the protocol's, when it has one
  report::RecordedRun* run_ = nullptr;       // the run's in it
  std::size_t replay_keys_ = 0;              // keys of the replays in the page
  std::vector<std::vector<TaskRecordOfPupil>> records_;  // by pupil, by task - 1
  std::string file_;
  std::size_t pupil_ = 0;
  report::SessionEntry session_;  // the run being read
  bool listed_ = false;           // whether the page lists it
  std::bitset<256> solved_in_session_;
  int64_t sessions_in_file_ = 0;
  int listed_sessions_ = 0;
  int listed_attempts_ = 0;
  int views_ = 0;
  std::map<PictureKey, int> pictures_;
};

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

// Each listed attempt's pictures into the folder, named after the run and
// the attempt.
std::string WritePictures(const report::Page& page, const std::string& folder, const std::vector<std::string>& inputs) {
  std::error_code ec;
  fs::create_directories(platform::files::PathOf(folder), ec);
  std::size_t session = 0;
  for (const report::PupilEntry& pupil : page.Pupils) {
    for (const report::SessionEntry& s : pupil.Sessions) {
      ++session;
      for (const report::AttemptEntry& a : s.Attempts) {
        if (a.Picture < 0) continue;
        const std::vector<report::View>& views = page.Pictures[static_cast<std::size_t>(a.Picture)].Views;
        for (std::size_t v = 0; v < views.size(); ++v) {
          std::string name = "session" + std::to_string(session) + "-attempt" + std::to_string(a.Number);
          if (views.size() > 1) name += "-view" + std::to_string(v + 1);
          const std::string path = platform::files::NameOf(platform::files::PathOf(folder) / (name + ".png"));
          std::string error = platform::files::OutputRefusal(path, inputs);
          if (error.empty()) error = platform::files::WriteFileSafely(path, views[v].Png);
          if (!error.empty()) return error;
        }
      }
    }
  }
  return {};
}

// The recordings beside the protocols, each session replayed; before the
// report draws anything, since each replay runs the whole program.
std::map<std::string, report::Recordings> ReadRecordings(const ReportOptions& o,
                                                        std::optional<std::vector<uint8_t>>& bytes) {
  std::map<std::string, report::Recordings> recordings;
  bytes = LessonBytes(o.lesson, kName);
  if (!bytes) return recordings;
  int budget = report::kMaxReplayedSessions;
  for (const std::string& file : o.protocols)
    if (!recordings.contains(file)) recordings.emplace(file, report::ReadRecordingBeside(file, *bytes, budget));
  // The replays gave the lesson under the recorded names; the report's own
  // loading finds it again as the command line named it.
  lesson::ProvideLesson({}, {});
  if (lesson_text::IsLessonText(o.lesson)) lesson::ProvideLesson(o.lesson, *bytes);
  return recordings;
}

// The replay in the page: the browser build's program and the replay's
// scripts, with the lesson the sessions were recorded with; a note on the
// page instead when the build is not there.
void AddReplayProgram(report::Page& page, const ReportOptions& o, const std::vector<uint8_t>& lesson) {
  if (!o.replay || page.Replays.empty()) return;
  report::ReplayProgram program;
  program.Lesson = lesson;
  std::vector<uint8_t> runtime, keys, script;
  std::vector<uint8_t>* const parts[] = {&runtime, &program.Wasm, &keys, &script};  // as kReplayFiles
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const std::string path = platform::files::NameOf(platform::files::PathOf(o.web_folder) / kReplayFiles[i]);
    if (platform::files::ReadWholeFile(path, 64u << 20, *parts[i]) != platform::files::ReadResult::kRead) {
      page.ReplayNote = "Повтора попыток в странице нет: не найдена программа для браузера (" + path +
                        "). Её собирает make web; папку с ней указывает --web.";
      return;
    }
  }
  program.Program.assign(runtime.begin(), runtime.end());
  program.Keys.assign(keys.begin(), keys.end());
  program.Script.assign(script.begin(), script.end());
  page.Program = std::move(program);
}

int Report(const ReportOptions& o) {
  std::optional<std::vector<uint8_t>> lesson_bytes;
  std::map<std::string, report::Recordings> recordings = ReadRecordings(o, lesson_bytes);
  platform::HeadlessHost host({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0});
  platform::SetHost(&host);
  struct HostReset {
    ~HostReset() { platform::SetHost(nullptr); }
  } host_reset;
  Messages messages;
  try {
    shell::StartSubsystems(ResourceFileName(o.pcd_folder));
    shell::LoadLessonOrExit(o.lesson);
    shell::StartGraphicsForTasks();

    report::Page page;
    page.Lesson = o.lesson;
    page.Title = LessonTitle(o.lesson);
    ReportBuilder builder(page, messages, recordings);
    for (const std::string& file : o.protocols) {
      std::string error;
      try {
        error = ReadProtocolFile(file, builder);
      } catch (const Mismatch& m) {
        messages.Flush();
        return Fail(kName, report::Printable(Tr("{0}; is it a protocol of {1}?", {m.message, o.lesson})));
      }
      if (!error.empty()) {
        messages.Flush();
        return Fail(kName, report::Printable(error));
      }
      if (builder.SessionsInFile() == 0) {
        messages.Say(Tr("{0}: no run of a lesson in it", {file}));
        page.EmptyProtocols.push_back(file);
      }
    }
    builder.Finish();
    messages.Flush();
    if (lesson_bytes) AddReplayProgram(page, o, *lesson_bytes);

    if (!o.png_folder.empty()) {
      const std::string error = WritePictures(page, o.png_folder, Inputs(o));
      if (!error.empty()) return Fail(kName, report::Printable(error));
    }
    if (!o.csv.empty()) {
      const std::string csv = report::BuildCsv(page);
      const std::string error = platform::files::WriteFileSafely(o.csv, std::vector<uint8_t>(csv.begin(), csv.end()));
      if (!error.empty()) return Fail(kName, report::Printable(error));
    }
    if (!o.json.empty()) {
      const std::string json = report::BuildJson(page);
      const std::string error =
          platform::files::WriteFileSafely(o.json, std::vector<uint8_t>(json.begin(), json.end()));
      if (!error.empty()) return Fail(kName, report::Printable(error));
    }
    const std::string text = report::BuildPage(page);
    const std::string error = platform::files::WriteFileSafely(o.out, std::vector<uint8_t>(text.begin(), text.end()));
    if (!error.empty()) return Fail(kName, report::Printable(error));
  } catch (const shell::ProgramExit& e) {
    messages.Flush();
    // The program's own message is already on the console.
    return e.code == 0 ? 1 : e.code;
  } catch (const std::exception& e) {
    messages.Flush();
    return Fail(kName, report::Printable(e.what()));
  }
  return 0;
}

int RunReportCommand(const std::vector<std::string>& args) {
  ReportOptions o;
  if (const std::optional<int> end = ParseOptions(args, o)) return *end;
  // The page and the table may replace none of the files they are made from.
  for (const std::string& output : {o.out, o.csv, o.json}) {
    if (output.empty()) continue;
    if (const std::string refusal = platform::files::OutputRefusal(output, Inputs(o)); !refusal.empty())
      return Fail(kName, report::Printable(refusal));
  }
  if (!o.png_folder.empty() && platform::files::IsDeviceName(o.png_folder))
    return Fail(kName, report::Printable(
                           Tr("{0}: is a name kept for a device, not a folder; nothing written", {o.png_folder})));
  if (!ProvideLessonText(o.lesson, kName)) return 1;
  const int code = Report(o);
  lesson::ProvideLesson({}, {});
  return code;
}

}  // namespace

KVTOOL_COMMAND("report", N_("a lesson's protocols as one page for the teacher, tracks drawn on the charts"),
               RunReportCommand);

}  // namespace kvtool
