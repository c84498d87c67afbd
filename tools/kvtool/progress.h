// kvtool progress: a class's results across lessons, one class folder of the
// class server a lesson. Here what the page and the table are made from:
// each lesson's results per pupil as the report counts them, and the pupils
// of the class in the order of its class list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/launch_findings.h"

namespace kvtool::progress {

inline constexpr const char* kName = "progress";

// One pupil at one lesson, as the lesson's report counts it.
struct LessonResult {
  int TasksSolved = 0;
  int64_t Attempts = 0;
  int64_t Seconds = 0;
  std::string Date;  // dd.mm.yyyy of the pupil's first run in the lesson
  // The misreadings the pupil repeats, by task (task number, pattern).
  std::vector<std::pair<int, simulation::Pattern>> Patterns;
};

struct Lesson {
  std::string Folder;  // the class folder as the command line named it
  std::string Title;   // UTF-8
  int Tasks = 0;
  std::string Date;     // dd.mm.yyyy of its first run; empty when it has none
  int64_t SortKey = 0;  // the date and time of its first run as one growing number
};

struct Pupil {
  std::string Name;     // UTF-8, as the class list or the first protocol spells it
  std::string Class;    // the class list's class; empty without one
  bool Listed = false;  // on the class list
  // By lesson, in the lessons' order; none where the pupil was absent.
  std::vector<std::optional<LessonResult>> Lessons;
};

struct Progress {
  std::vector<Lesson> Lessons;  // in date order
  std::vector<Pupil> Pupils;    // in the class list's order
  std::string ClassList;        // the class list's file, when there is one
};

// The page, in the report's style (UTF-8).
std::string BuildPage(const Progress& progress);
// A row per pupil and lesson and a row of totals per pupil, as a spreadsheet
// reads it: UTF-8 with a byte order mark, fields separated by semicolons.
std::string BuildCsv(const Progress& progress);

}  // namespace kvtool::progress
