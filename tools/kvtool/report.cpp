// kvtool report: a lesson and its protocols turned into one page for the
// teacher: every run, every attempt at a task with how it ended and its
// counts, and the task's chart, drawn by the program itself, with the
// pupil's track over it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "lesson_source.h"
#include "options.h"
#include "report_page.h"
#include "base/colours.h"
#include "base/cp866.h"
#include "base/png.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/screenshot.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/protocol.h"
#include "shell/protocol_reader.h"
#include "shell/protocol_replay.h"
#include "shell/startup.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
using namespace base::literals;

constexpr const char* kName = "report";
// A protocol longer than this is not a pupil's work.
constexpr std::size_t kMaxProtocolBytes = 64u << 20;

void PrintHelp() {
  std::cout << "Usage: kvtool report LESSON PROTOCOL... -o REPORT.html [--png DIR] [--pcd FOLDER]\n\n"
               "Reads the protocols of a lesson (each may hold many runs, appended one after\n"
               "another) and writes one HTML page for the teacher: a table of all the runs,\n"
               "sortable by clicking a column, and for every run each attempt at a task with\n"
               "its outcome, its moves, its moves refused at the field's edge, the route legs\n"
               "and bases done, its time, and the task's screen as the program draws it with\n"
               "the pupil's track over it (refused moves marked where they were tried). The\n"
               "page holds its pictures itself and opens alone in any browser.\n\n"
               "  -o FILE       the page to write\n"
               "  --png DIR     also write each picture into DIR as a PNG\n"
               "  --pcd FOLDER  where KVERTI.PCD is; default the current directory, then\n"
               "                kvtool's own folder\n\n"
               "A damaged line is reported and skipped. A protocol that cannot belong to the\n"
               "lesson (a task it does not have, a pupil's step in a task of engines) ends the\n"
               "tool with a message naming the file and the line, and no page is written.\n";
}

struct ReportOptions {
  std::string lesson;
  std::vector<std::string> protocols;
  std::string out;
  std::string png_folder;
  std::string pcd_folder;  // empty: the current directory, then beside kvtool
};

// Reads the options; none when they are good, else the exit code (the help
// or the fault printed).
std::optional<int> ParseOptions(const std::vector<std::string>& args, ReportOptions& o) {
  std::optional<std::string> out, png, pcd;
  Options options;
  options.Value("-o", &out).Value("--png", &png).Value("--pcd", &pcd);
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 1)) return end;
  const std::vector<std::string>& plain = options.Plain();
  if (plain.size() < 2 || !out) return Fail(kName, "usage: kvtool report LESSON PROTOCOL... -o REPORT.html [--png DIR]");
  o.out = *out;
  o.png_folder = png.value_or("");
  o.pcd_folder = pcd.value_or("");
  o.lesson = plain[0];
  o.protocols.assign(plain.begin() + 1, plain.end());
  return std::nullopt;
}

// The files a report is made from, which none of its outputs may replace.
std::vector<std::string> Inputs(const ReportOptions& o) {
  std::vector<std::string> inputs = o.protocols;
  inputs.push_back(lesson::LessonFileName(o.lesson));
  inputs.push_back(ResourceFileName(o.pcd_folder));
  return inputs;
}

// A run read and replayed, before its pictures are drawn.
struct ReadSession {
  std::string file;
  shell::ProtocolSession session;
  std::vector<shell::AttemptReplay> replays;
};

std::string OutcomeText(shell::AttemptEnd end) {
  switch (end) {
    case shell::AttemptEnd::kSolved: return base::ToUtf8("Задача решена"_cp);
    case shell::AttemptEnd::kFuelOut: return base::ToUtf8("Кончилось топливо"_cp);
    case shell::AttemptEnd::kEndOfWork: return base::ToUtf8("Выход по запросу с клавиатуры"_cp);
    case shell::AttemptEnd::kReset: return base::ToUtf8("Задача приведена в исходное состояние"_cp);
    case shell::AttemptEnd::kPreviousTask: return base::ToUtf8("Переход к предыдущей задаче через меню"_cp);
    case shell::AttemptEnd::kTaskByNumber: return base::ToUtf8("Переход к задаче через меню по номеру"_cp);
    case shell::AttemptEnd::kNextTask: return base::ToUtf8("Переход к следующей задаче через меню"_cp);
    case shell::AttemptEnd::kWorkEnded: return base::ToUtf8("Закончили работу"_cp);
    case shell::AttemptEnd::kBrokenOff: return "протокол обрывается";
  }
  return {};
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

// The task's screen at its start, as kvtool preview draws it, with the
// attempt's track; one picture per view the track needs.
std::vector<report::Picture> DrawAttempt(int task, const shell::AttemptReplay& replay) {
  shell::StartTaskScreen(static_cast<uint8_t>(task));
  dialogs::DrawHintLine();
  DrawTrack(replay);
  int top = 0, bottom = 0;
  TrackRows(replay, top, bottom);
  std::vector<report::Picture> pictures;
  for (const int s : ViewsFor(top, bottom)) {
    seaview::SetScrollStep(static_cast<int8_t>(s));
    seaview::ApplyScrollStep();
    seaview::FullRedraw();
    report::Picture picture;
    picture.Scroll = s;
    std::string error;
    if (!base::EncodeIndexedPng(platform::CaptureScreen(), picture.Png, &error)) throw std::runtime_error(error);
    pictures.push_back(std::move(picture));
  }
  return pictures;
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

report::SessionEntry Entry(const ReadSession& r) {
  report::SessionEntry s;
  s.File = r.file;
  s.Line = r.session.FirstLine;
  s.Date = r.session.Date;
  s.Start = TimeOfDay(r.session.StartTime);
  s.SortKey = SortKey(r.session.Date, r.session.StartTime);
  s.Lesson = base::ToUtf8(r.session.Lesson);
  s.Closed = r.session.Closed;
  s.Seconds = r.session.EndTime - r.session.StartTime;
  std::set<int> solved;
  for (std::size_t k = 0; k < r.session.Attempts.size(); ++k) {
    const shell::TaskAttempt& attempt = r.session.Attempts[k];
    const shell::AttemptReplay& replay = r.replays[k];
    report::AttemptEntry a;
    a.Task = attempt.Task;
    a.Line = attempt.StartLine;
    a.Outcome = OutcomeText(attempt.End);
    a.Solved = attempt.End == shell::AttemptEnd::kSolved;
    if (a.Solved) solved.insert(a.Task);
    a.Moves = static_cast<int>(replay.Moves.size());
    a.Refused = static_cast<int>(replay.Refused.size());
    a.LegsDone = replay.LegsDone;
    a.LegCount = replay.LegCount;
    a.BasesDone = replay.BasesDone;
    a.BaseCount = replay.BaseCount;
    a.Seconds = attempt.EndTime - attempt.StartTime;
    a.EndX = replay.End.X;
    a.EndY = replay.End.Y;
    s.Attempts.push_back(std::move(a));
  }
  s.TasksSolved = static_cast<int>(solved.size());
  return s;
}

int Report(const ReportOptions& o) {
  platform::HeadlessHost host({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0});
  platform::SetHost(&host);
  struct HostReset {
    ~HostReset() { platform::SetHost(nullptr); }
  } host_reset;
  try {
    shell::StartSubsystems(ResourceFileName(o.pcd_folder));
    shell::LoadLessonOrExit(o.lesson);

    // Every protocol is read and replayed before anything is drawn, so that
    // a protocol of another lesson stops the tool before it has done work.
    std::vector<ReadSession> read;
    std::vector<report::ProblemEntry> problems;
    for (const std::string& file : o.protocols) {
      std::vector<uint8_t> bytes;
      const platform::files::ReadResult result = platform::files::ReadWholeFile(file, kMaxProtocolBytes + 1, bytes);
      if (result != platform::files::ReadResult::kRead) return Fail(kName, file + ": cannot be read");
      if (bytes.size() > kMaxProtocolBytes) return Fail(kName, file + ": too long for a protocol");
      shell::ProtocolReading reading =
          shell::ReadProtocol(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      for (const shell::ProtocolProblem& p : reading.Problems) {
        std::cerr << "kvtool report: " << file << ":" << p.Line << ": " << p.What << "\n";
        problems.push_back({file, p.Line, p.What});
      }
      if (reading.Sessions.empty()) std::cerr << "kvtool report: " << file << ": no run of a lesson in it\n";
      for (shell::ProtocolSession& session : reading.Sessions) {
        ReadSession r{file, std::move(session), {}};
        for (const shell::TaskAttempt& attempt : r.session.Attempts) {
          shell::AttemptReplay replay;
          if (const auto mismatch = shell::ReplayAttempt(attempt, &replay))
            return Fail(kName, file + ":" + std::to_string(mismatch->Line) + ": " + mismatch->What +
                                   "; is it a protocol of " + o.lesson + "?");
          r.replays.push_back(std::move(replay));
        }
        read.push_back(std::move(r));
      }
    }

    shell::StartGraphicsForTasks();
    std::vector<report::SessionEntry> sessions;
    for (const ReadSession& r : read) {
      report::SessionEntry entry = Entry(r);
      for (std::size_t k = 0; k < r.replays.size(); ++k)
        entry.Attempts[k].Pictures = DrawAttempt(r.session.Attempts[k].Task, r.replays[k]);
      sessions.push_back(std::move(entry));
    }

    if (!o.png_folder.empty()) {
      const std::vector<std::string> inputs = Inputs(o);
      std::error_code ec;
      fs::create_directories(o.png_folder, ec);
      for (std::size_t i = 0; i < sessions.size(); ++i) {
        for (std::size_t k = 0; k < sessions[i].Attempts.size(); ++k) {
          const std::vector<report::Picture>& pictures = sessions[i].Attempts[k].Pictures;
          for (std::size_t v = 0; v < pictures.size(); ++v) {
            std::string name = "session" + std::to_string(i + 1) + "-attempt" + std::to_string(k + 1);
            if (pictures.size() > 1) name += "-view" + std::to_string(v + 1);
            const std::string path = (fs::path(o.png_folder) / (name + ".png")).string();
            std::string error = platform::files::OutputRefusal(path, inputs);
            if (error.empty()) error = platform::files::WriteFileSafely(path, pictures[v].Png);
            if (!error.empty()) return Fail(kName, error);
          }
        }
      }
    }
    const std::string page = report::BuildPage(o.lesson, sessions, problems);
    const std::string error = platform::files::WriteFileSafely(o.out, std::vector<uint8_t>(page.begin(), page.end()));
    if (!error.empty()) return Fail(kName, error);
  } catch (const shell::ProgramExit& e) {
    // The program's own message is already on the console.
    return e.code == 0 ? 1 : e.code;
  } catch (const std::exception& e) {
    return Fail(kName, e.what());
  }
  return 0;
}

int RunReportCommand(const std::vector<std::string>& args) {
  ReportOptions o;
  if (const std::optional<int> end = ParseOptions(args, o)) return *end;
  // The page may replace none of the files it is made from.
  if (const std::string refusal = platform::files::OutputRefusal(o.out, Inputs(o)); !refusal.empty())
    return Fail(kName, refusal);
  if (!o.png_folder.empty() && platform::files::IsDeviceName(o.png_folder))
    return Fail(kName, o.png_folder + ": is a name kept for a device, not a folder; nothing written");
  NameMissingLesson(o.lesson, kName);
  return Report(o);
}

}  // namespace

KVTOOL_COMMAND("report", "a lesson's protocols as one page for the teacher, tracks drawn on the charts",
               RunReportCommand);

}  // namespace kvtool
