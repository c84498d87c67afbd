// kvtool report's command line: its help, its options, and the files that
// none of its outputs may replace.
#include "report_options.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string_view>

#include "command.h"
#include "options.h"
#include "report_runs.h"
#include "lesson/task.h"
#include "platform/files.h"
#include "base/cp866.h"
#include "shell/protocol_reader.h"
#include "shell/recording.h"

namespace kvtool::report {
namespace {

// ParseOptions hands this to ReadOptions as the help to print. The limits in the last paragraph
// are filled in from the constants, so a changed limit needs no change in the text.
void PrintHelp() {
  std::cout << Tr("Usage: kvtool report [LESSON] PROTOCOL... -o REPORT.html [--csv FILE] [--json FILE] [--png DIR]\n"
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
               "A LESSON ending in .toml is a lesson text, compiled in memory first. Without a\n"
               "LESSON, the lesson that the first protocol names is taken, beside the\n"
               "protocol first: a class folder of kvtool serve keeps its lesson there.\n\n"
               "  -o FILE       the page to write\n"
               "  --csv FILE    also write the summary as a table for a spreadsheet (UTF-8)\n"
               "  --json FILE   also write every launch with its levels and findings as JSON\n"
               "  --png DIR     also write each picture into DIR as a PNG\n"
               "  --pcd FOLDER  where KVERTI.PCD is; default the current directory, then\n"
               "                kvtool's own folder\n"
               "  --web DIR     the program built for the browser (kverti.js, kverti.wasm), for\n"
               "                the replays; default web/ beside kvtool's folder or in it\n"
               "  --no-replay   no replays in the page: it stays small\n"
               "  --tracks FILE.png --task N\n"
               "                in place of the page, the chart of task N with every\n"
               "                protocol's latest attempt at it drawn over it\n\n"
               "A page shows at most {0} runs, {1} attempts and {2} pictures; the rest is counted.\n"
               "A damaged line is reported and skipped. A protocol that cannot belong to the\n"
               "lesson (a task it does not have, a pupil's step in a task of engines) ends the\n"
               "tool with a message naming the file and the line, and no page is written.\n",
                  {std::to_string(kMaxListedSessions), std::to_string(kMaxListedAttempts), std::to_string(kMaxViews)});
}

// The first run of the file when it begins as a protocol does, with a
// run's first line (a lesson file or a lesson text begins otherwise).
std::optional<shell::ProtocolSession> FirstRun(const std::string& file) {
  platform::files::RandomAccessFile in;
  // A file that cannot be opened or read is no error here: the caller then treats the first
  // argument as the lesson.
  if (!in.Open(file)) return std::nullopt;
  const std::optional<uint64_t> size = in.Size();
  if (!size) return std::nullopt;
  // The first line is enough, so at most 4096 bytes are read, and fewer from a shorter file. The
  // smaller size is taken in 64 bits before the cast, so a huge file's size is not cut short where
  // size_t is narrower.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(*size, 4096)));
  if (!in.ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Only the first line, with its newline, goes to the reader, so a file whose later lines look
  // like a run is not taken for a protocol. With no newline in the piece read, the whole piece is
  // tried.
  const std::size_t end = text.find('\n');
  if (end != std::string_view::npos) text = text.substr(0, end + 1);
  shell::ProtocolReading reading = shell::ReadProtocol(text);
  if (reading.Sessions.empty()) return std::nullopt;
  return std::move(reading.Sessions.front());
}

// The lesson that the run names: beside the protocol first (a class folder
// keeps the lesson it served where its pupils' files name it), then as
// named, from here. Empty when neither is there.
std::string LessonOfRun(const std::string& protocol, const shell::ProtocolSession& run) {
  // The protocol holds the name in the program's own code page, and the path functions below are
  // given UTF-8.
  const std::string named = base::ToUtf8(run.Lesson);
  std::vector<std::string> candidates;
  // A protocol a/b.txt that names c.toml gives a/c.toml first and c.toml from the current folder
  // second. An absolute name has only one place to be, so it is tried once, as it stands.
  if (!platform::files::PathOf(named).is_absolute())
    candidates.push_back(platform::files::NameOf(platform::files::PathOf(protocol).parent_path() /
                                                 platform::files::PathOf(named)));
  candidates.push_back(named);
  for (const std::string& c : candidates)
    if (platform::files::FileExists(c)) return c;
  return {};
}

}  // namespace

// An empty result means that o is filled and the report can be made; a value is the exit code to
// end with. Some failures come after o.tracks is set, so o counts only when the result is empty.
std::optional<int> ParseOptions(const std::vector<std::string>& args, ReportOptions& o) {
  std::optional<std::string> out, csv, json, png, pcd, web, tracks, task;
  bool no_replay = false;
  Options options;
  options.Value("-o", &out).Value("--csv", &csv).Value("--json", &json).Value("--png", &png).Value("--pcd", &pcd).Value("--web", &web);
  options.Value("--tracks", &tracks).Value("--task", &task, N_("a task number from 1"));
  options.Flag("--no-replay", &no_replay);
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 1)) return end;
  std::vector<std::string> plain = options.Plain();
  // No lesson given: the one the first protocol names, as its class folder keeps it.
  if (const auto run = plain.empty() ? std::nullopt : FirstRun(plain[0])) {
    const std::string lesson = LessonOfRun(plain[0], *run);
    if (lesson.empty())
      return Fail(kName, Tr("no lesson given, and the lesson that {0} names is neither beside it nor here", {plain[0]}));
    plain.insert(plain.begin(), lesson);
  }
  // Either option leads here, so that one given without the other is refused instead of being
  // ignored.
  if (tracks || task) {
    int number = 0;
    // std::stoi stops at the first character that is no digit, so used shows whether the whole
    // text was a number: "3x" gives 3 with used 1 against a size of 2, and is refused. When it
    // throws, number stays 0 and fails the range test.
    std::size_t used = 0;
    try {
      number = task ? std::stoi(*task, &used) : 0;
    } catch (const std::exception&) {
      used = 0;
    }
    // This checks only the general range, since the lesson is not loaded yet; Tracks compares the
    // number with the lesson's own task count later.
    if (!tracks || !task || used != task->size() || number < 1 || number > 255)
      return Fail(kName, Tr("--tracks FILE.png goes with --task N, a task number from 1"));
    // Report returns straight after Tracks, so these outputs would never be written; asking for
    // them is refused rather than passed over.
    if (out || csv || json || png)
      return Fail(kName, Tr("--tracks writes the chart in place of the page and its tables"));
    o.tracks = *tracks;
    o.tracks_task = number;
  } else if (plain.size() < 2 || !out) {
    return Fail(kName, Tr("usage: kvtool report [LESSON] PROTOCOL... -o REPORT.html [--csv FILE] [--png DIR]"));
  }
  // The page branch has checked this already; it is for --tracks, which needs no -o but still
  // needs a lesson and at least one protocol.
  if (plain.size() < 2)
    return Fail(kName, Tr("usage: kvtool report [LESSON] PROTOCOL... -o REPORT.html [--csv FILE] [--png DIR]"));
  // An option not given becomes an empty string, which MakeReport and Report take as an output not
  // asked for. With --tracks, out is empty as well.
  o.out = out.value_or("");
  o.csv = csv.value_or("");
  o.json = json.value_or("");
  o.png_folder = png.value_or("");
  o.pcd_folder = pcd.value_or("");
  // The default folder is looked up only when --web is absent.
  o.web_folder = web ? *web : BrowserBuildFolder();
  o.replay = !no_replay;
  o.lesson = plain[0];
  // The count checks above guarantee a lesson and at least one protocol, so begin() + 1 is valid
  // and the list is not empty.
  o.protocols.assign(plain.begin() + 1, plain.end());
  return std::nullopt;
}

// MakeReport and WritePictures check each output path against this list before writing, so a file
// missing from it is not protected by that check.
std::vector<std::string> Inputs(const ReportOptions& o) {
  std::vector<std::string> inputs = o.protocols;
  // The recordings beside them, which the report reads too.
  for (const std::string& protocol : o.protocols) {
    // The name is added without looking whether the recording exists; only a protocol that yields
    // no recording name is passed over.
    const std::string recording = shell::RecordingNameFor(protocol);
    if (!recording.empty()) inputs.push_back(recording);
  }
  inputs.push_back(lesson::LessonFileName(o.lesson));
  // The same call with the same folder gives MakePage and Tracks the file they start the program
  // with, so the two cannot differ.
  inputs.push_back(ResourceFileName(o.pcd_folder));
  // The browser build that a page with replays holds.
  if (o.replay)
    for (const char* name : kReplayFiles) inputs.push_back(platform::files::NameOf(platform::files::PathOf(o.web_folder) / name));
  return inputs;
}

}  // namespace kvtool::report
