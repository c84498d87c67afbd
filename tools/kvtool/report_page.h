// The teacher's report as one HTML page: a table of every run of every
// protocol, sortable by any column, then each run with its attempts at the
// tasks, how each ended, its counts and its charts with the pupil's track.
// The page holds everything it shows (pictures as data: addresses, its own
// small script), so that it opens alone in any browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtool::report {

// One picture of an attempt: the task's screen at one scroll position.
struct Picture {
  std::vector<uint8_t> Png;
  int Scroll = 0;
};

struct AttemptEntry {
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
  std::vector<Picture> Pictures;
};

struct SessionEntry {
  std::string File;       // the protocol as named on the command line
  int Line = 0;           // its first line
  std::string Date;       // dd.mm.yyyy
  std::string Start;      // hh:mm:ss
  int64_t SortKey = 0;    // the date and time as one growing number
  std::string Lesson;     // UTF-8
  bool Closed = false;
  int64_t Seconds = 0;
  int TasksSolved = 0;    // different tasks solved
  std::vector<AttemptEntry> Attempts;
};

// A damaged or misplaced line that was skipped.
struct ProblemEntry {
  std::string File;
  int Line = 0;
  std::string What;  // UTF-8
};

// The whole page, UTF-8.
std::string BuildPage(const std::string& lesson, const std::vector<SessionEntry>& sessions,
                      const std::vector<ProblemEntry>& problems);

// Text made safe inside HTML elements and attribute values.
std::string EscapeHtml(const std::string& text);
// Standard base64 with padding.
std::string Base64(const std::vector<uint8_t>& bytes);
// A duration as m:ss, or h:mm:ss from an hour on.
std::string Duration(int64_t seconds);

}  // namespace kvtool::report
