// kvtool report: a lesson and its protocols turned into one page for the
// teacher: the class's summary per task, every run, every attempt at a task
// with how it ended and its counts, and the task's chart, drawn by the program
// itself, with the pupil's track over it and the ship where the attempt ended.
//
// Here the command itself: the recordings replayed, the program started
// headless, the protocols read (report_runs.h), the class summed up
// (report_summary.h), and the page, the table, the JSON and the pictures
// written. The page shows a bounded number of runs, attempts, pictures and
// skipped lines and counts the rest, and attempts with the same track share
// one picture.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "lesson_source.h"
#include "report.h"
#include "report_findings.h"
#include "report_options.h"
#include "report_page.h"
#include "report_recording.h"
#include "report_runs.h"
#include "report_pictures.h"
#include "report_tracks.h"
#include "base/cp866.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
using report::kName;
using report::kReplayFiles;
using report::Messages;
using report::Mismatch;
using report::ReportBuilder;
using report::ReportOptions;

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
                                                        std::optional<std::vector<uint8_t>>& bytes,
                                                        const std::string& command) {
  std::map<std::string, report::Recordings> recordings;
  bytes = LessonBytes(o.lesson, command);
  if (!bytes) return recordings;
  int budget = report::kMaxReplayedSessions;
  for (const std::string& file : o.protocols)
    if (!recordings.contains(file)) recordings.emplace(file, report::ReadRecordingBeside(file, *bytes, budget));
  return recordings;
}

// The replay in the page: the browser build's program and the replay's
// scripts, with the lesson the sessions were recorded with; a note on the
// page instead when the build is not there.
void AddReplayProgram(report::Page& page, const ReportOptions& o, const std::vector<uint8_t>& lesson) {
  if (!o.replay || page.Replays.empty()) return;
  report::ReplayProgram program;
  program.Lesson = lesson;
  std::vector<uint8_t> runtime, keys, bytes, script;
  std::vector<uint8_t>* const parts[] = {&runtime, &program.Wasm, &keys, &bytes, &script};  // as kReplayFiles
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const std::string path = platform::files::NameOf(platform::files::PathOf(o.web_folder) / kReplayFiles[i]);
    if (platform::files::ReadWholeFile(path, 64u << 20, *parts[i]) != platform::files::ReadResult::kRead) {
      page.ReplayNote = Tr("The page has no replay of the attempts: the program for the browser is not found ({0}). "
                           "make web builds it; --web names its folder.",
                           {path});
      return;
    }
  }
  program.Program.assign(runtime.begin(), runtime.end());
  program.Keys.assign(keys.begin(), keys.end());
  program.Bytes.assign(bytes.begin(), bytes.end());
  program.Script.assign(script.begin(), script.end());
  // The replay's own texts in the teacher's language: an English page takes
  // the pages' English texts; without them it shows them in Russian.
  std::vector<uint8_t> texts;
  if (Language() == "en" &&
      platform::files::ReadWholeFile(platform::files::NameOf(platform::files::PathOf(o.web_folder) / "kverti-texts.js"),
                                     1u << 20, texts) == platform::files::ReadResult::kRead)
    program.Texts.assign(texts.begin(), texts.end());
  page.Program = std::move(program);
}

// The page of the lesson's protocols, the recordings replayed and the
// class summed up; 0, or the exit code with the fault already printed.
int MakePage(const ReportOptions& o, const lesson::Lesson* compiled, report::Page& page,
             std::optional<std::vector<uint8_t>>& lesson_bytes, const std::string& command) {
  std::map<std::string, report::Recordings> recordings = ReadRecordings(o, lesson_bytes, command);
  platform::HeadlessHost host({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0});
  shell::RunContext run;
  run.host = &host;
  const shell::RunScope scope(run);
  Messages messages;
  try {
    shell::StartSubsystems(ResourceFileName(o.pcd_folder));
    const lesson::Lesson lesson = compiled != nullptr ? *compiled : shell::LoadLessonOrExit(o.lesson);
    shell::StartGraphicsForTasks();

    page.Lesson = o.lesson;
    page.Title = LessonTitle(o.lesson);
    ReportBuilder builder(lesson, page, messages, recordings);
    for (const std::string& file : o.protocols) {
      std::string error;
      try {
        error = report::ReadProtocolFile(file, builder);
      } catch (const Mismatch& m) {
        messages.Flush();
        return Fail(command, report::Printable(Tr("{0}; is it a protocol of {1}?", {m.message, o.lesson})));
      }
      if (!error.empty()) {
        messages.Flush();
        return Fail(command, report::Printable(error));
      }
      if (builder.SessionsInFile() == 0) {
        messages.Say(Tr("{0}: no run of a lesson in it", {file}));
        page.EmptyProtocols.push_back(file);
      }
    }
    builder.Finish();
    messages.Flush();
    if (lesson_bytes) AddReplayProgram(page, o, *lesson_bytes);
  } catch (const shell::ProgramExit& e) {
    messages.Flush();
    // The program's own message is already on the console.
    return e.code == 0 ? 1 : e.code;
  } catch (const std::exception& e) {
    messages.Flush();
    return Fail(command, report::Printable(e.what()));
  }
  return 0;
}

// The chart of one task with every protocol's latest attempt at it.
int Tracks(const ReportOptions& o, const lesson::Lesson* compiled) {
  platform::HeadlessHost host({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0});
  shell::RunContext run;
  run.host = &host;
  const shell::RunScope scope(run);
  try {
    shell::StartSubsystems(ResourceFileName(o.pcd_folder));
    const lesson::Lesson lesson = compiled != nullptr ? *compiled : shell::LoadLessonOrExit(o.lesson);
    shell::StartGraphicsForTasks();
    if (o.tracks_task > lesson.TaskCount())
      return Fail(kName, Tr("--task {0}: the lesson has {1} tasks",
                            {std::to_string(o.tracks_task), std::to_string(lesson.TaskCount())}));
    const report::Picture picture =
        report::DrawTracks(lesson, o.tracks_task, report::LatestAttempts(lesson, o.protocols, o.tracks_task));
    std::vector<uint8_t> png;
    std::string error = report::StackedViews(picture, png);
    if (error.empty()) error = platform::files::WriteFileSafely(o.tracks, png);
    if (!error.empty()) return Fail(kName, report::Printable(error));
  } catch (const shell::ProgramExit& e) {
    return e.code == 0 ? 1 : e.code;
  } catch (const std::exception& e) {
    return Fail(kName, report::Printable(e.what()));
  }
  return 0;
}

int Report(const ReportOptions& o, const lesson::Lesson* compiled) {
  if (!o.tracks.empty()) return Tracks(o, compiled);
  std::optional<std::vector<uint8_t>> lesson_bytes;
  report::Page page;
  if (const int code = MakePage(o, compiled, page, lesson_bytes, kName); code != 0) return code;
  try {
    if (!o.png_folder.empty()) {
      const std::string error = WritePictures(page, o.png_folder, report::Inputs(o));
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
  } catch (const std::exception& e) {
    return Fail(kName, report::Printable(e.what()));
  }
  return 0;
}

}  // namespace

int MakeReport(const ReportOptions& o) {
  // The page and the table may replace none of the files they are made from.
  for (const std::string& output : {o.out, o.csv, o.json, o.tracks}) {
    if (output.empty()) continue;
    if (const std::string refusal = platform::files::OutputRefusal(output, report::Inputs(o)); !refusal.empty())
      return Fail(kName, report::Printable(refusal));
  }
  if (!o.png_folder.empty() && platform::files::IsDeviceName(o.png_folder))
    return Fail(kName, report::Printable(
                           Tr("{0}: is a name kept for a device, not a folder; nothing written", {o.png_folder})));
  std::optional<lesson::Lesson> compiled;
  if (!LessonTextForRun(o.lesson, kName, compiled)) return 1;
  return Report(o, compiled ? &*compiled : nullptr);
}

int report::BuildReportPage(const ReportOptions& o, Page& page, const std::string& command) {
  std::optional<lesson::Lesson> compiled;
  if (!LessonTextForRun(o.lesson, command, compiled)) return 1;
  std::optional<std::vector<uint8_t>> lesson_bytes;
  return MakePage(o, compiled ? &*compiled : nullptr, page, lesson_bytes, command);
}

}  // namespace kvtool
