// The teacher's report as one HTML page: the lesson's title, a summary of the
// class per task, a table of every run, sortable by any column, then a part
// for each pupil with the runs, the attempts at the tasks with their outcomes
// and counts, and the charts with the pupil's track and the ship where each
// attempt ended. Printed, the summary takes the first page and each pupil a
// page of their own. The page holds everything it shows (pictures as data:
// addresses, its own small script), so that it opens alone in any browser;
// a picture that several attempts share is held once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report_recording.h"

namespace kvtool::report {

// One picture of an attempt: the task's screen at one scroll position.
struct View {
  std::vector<uint8_t> Png;
  std::string Name;  // which part of the field it shows, UTF-8; empty when one view shows it all
  int Scroll = 0;    // the view's scroll position
};

// The pictures of one track: one view, or several one under the other.
struct Picture {
  std::vector<View> Views;
  int DrawnMoves = 0;  // the moves drawn, when the chart could not hold them all
  int Moves = 0;
};

struct AttemptEntry {
  int Number = 0;         // the attempt's place in its run, from 1
  int Task = 0;
  int Line = 0;           // the line of "Начало задачи"
  std::string Outcome;    // UTF-8
  bool Solved = false;
  int Moves = 0;
  int Refused = 0;
  int LegsDone = 0, LegCount = 0;
  int BasesDone = 0, BaseCount = 0;
  int64_t Seconds = 0;
  int32_t EndX = 0, EndY = 0;
  int Picture = -1;       // in Page::Pictures; -1 when the page has room for no more
  bool Final = false;     // the pupil's last attempt at the task that the page shows
  // What the recording beside the protocol tells of it, when there is one.
  std::optional<RecordedAttempt> Recorded;
};

// Attempts of a run beyond those the page lists: counted only.
struct UnlistedAttempts {
  int64_t Count = 0;
  int64_t Solved = 0;
  int64_t WithoutMoves = 0;
};

struct SessionEntry {
  std::string File;       // the protocol as named on the command line
  std::string Pupil;      // UTF-8
  int Line = 0;           // its first line
  std::string Date;       // dd.mm.yyyy
  std::string Start;      // hh:mm:ss
  int64_t SortKey = 0;    // the date and time as one growing number
  std::string Lesson;     // UTF-8
  bool Closed = false;
  int64_t Seconds = 0;
  int TasksSolved = 0;    // different tasks solved
  int64_t AttemptCount = 0;
  int64_t Moves = 0, Refused = 0;
  std::vector<AttemptEntry> Attempts;  // the first of them
  UnlistedAttempts Unlisted;
  // UTF-8: what is amiss with the run's recording (none beside a protocol
  // that has others, another lesson's, a replay that went astray); empty
  // when it was replayed as recorded or the protocol has no recording.
  std::string RecordingNote;
  // In Page::Replays: the keys its attempts are replayed with in the page;
  // -1 when they cannot be.
  int Replay = -1;
};

// One pupil's tasks, over all their runs.
struct PupilTask {
  int64_t Attempts = 0;
  bool Solved = false;
  // The misreadings the pupil repeats on it, over the launches that the
  // recordings tell.
  std::vector<simulation::Pattern> Patterns;
};

struct PupilEntry {
  std::string Name;  // UTF-8: the protocol's file name without its extension
  std::vector<std::string> Files;
  std::vector<SessionEntry> Sessions;  // the runs the page lists
  int64_t UnlistedSessions = 0;
  int64_t UnlistedSessionAttempts = 0;
  int64_t SessionCount = 0;
  int64_t AttemptCount = 0;
  int64_t Seconds = 0;
  std::vector<PupilTask> Tasks;  // by task number - 1
  int TasksSolved() const;
};

// The class at one task.
struct TaskSummary {
  int Task = 0;
  std::string Title;     // the first line of its conditions, UTF-8
  int Pupils = 0;        // pupils of the report
  int Tried = 0;         // pupils who made an attempt
  int Solved = 0;        // pupils who solved it
  int64_t Attempts = 0;
  // Medians over the pupils who solved it: the time and the moves of all their
  // attempts at it up to the first solution.
  std::optional<double> MedianSeconds, MedianMoves;
  int64_t FuelOut = 0;   // attempts that ended with the fuel run out
  int64_t Stopped = 0;   // attempts the teacher ended from the teacher's menu
  // Pupils with each pattern on it, by finding.
  std::array<int, simulation::kFindingCount> PatternPupils{};
};

// A damaged or misplaced line that was skipped.
struct ProblemEntry {
  std::string File;
  int Line = 0;
  std::string What;  // UTF-8
};

// What the page needs to replay attempts itself: the program built for the
// browser, its replay script, and the lesson the sessions were recorded with.
struct ReplayProgram {
  std::string Program;            // the runtime's script (kverti.js)
  std::vector<uint8_t> Wasm;      // the program (kverti.wasm)
  std::string Keys;               // the recording's key words as page events (kverti-keys.js)
  std::string Bytes;              // the pages' byte and base64 helpers (kverti-bytes.js)
  std::string Script;             // the replay itself (kverti-report.js)
  std::string Texts;              // the pages' English texts (kverti-texts.js), for an English page; else empty
  std::vector<uint8_t> Lesson;    // as the program loads it
};

struct Page {
  std::string Title;   // UTF-8: the lesson's title, or its name
  std::string Lesson;  // the lesson as named on the command line
  std::vector<TaskSummary> Tasks;
  std::vector<PupilEntry> Pupils;
  // Protocols without a single run of a lesson (a pupil who joined twice
  // leaves an empty one), as named on the command line: listed, and counted
  // as no pupil.
  std::vector<std::string> EmptyProtocols;
  std::vector<Picture> Pictures;
  int64_t AttemptsWithoutPicture = 0;  // listed attempts whose picture found no room
  std::vector<ProblemEntry> Problems;  // the first of them
  int64_t UnlistedProblems = 0;
  // The keys of every session whose attempts the page replays.
  std::vector<std::vector<RecordedKey>> Replays;
  // The replay in the page; none when no attempt can be replayed or the
  // browser build is not at hand (ReplayNote then says why, UTF-8).
  std::optional<ReplayProgram> Program;
  std::string ReplayNote;
};

// The whole page, UTF-8.
std::string BuildPage(const Page& page);
// The summary per task, and a row per pupil, as a spreadsheet reads it:
// UTF-8 with a byte order mark, fields separated by semicolons.
std::string BuildCsv(const Page& page);

// The start of a page in the report's style, the screen's and the printed
// page's, up to the opening of its body: the title, the report's style and
// `style` after it.
std::string PageStart(const std::string& title, const std::string& style);
// A field of a table for a spreadsheet: quoted when it holds a separator, a
// quote or a line end.
std::string CsvField(const std::string& text);

// Text made safe inside HTML elements and attribute values; control
// characters and bytes that are not UTF-8 are shown as \xNN.
std::string EscapeHtml(const std::string& text);
// Text that a terminal shows as it stands: control characters (a terminal's
// escapes among them) and bytes that are not UTF-8 written as \xNN.
std::string Printable(const std::string& text);
// A duration as m:ss, or h:mm:ss from an hour on.
std::string Duration(int64_t seconds);
// A whole number with its thousands apart: 9 950, 10 000.
std::string Grouped(int64_t n);
// The median of the values (the mean of the middle two for an even count).
std::optional<double> Median(std::vector<int64_t> values);

}  // namespace kvtool::report
