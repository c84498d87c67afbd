// Lesson texts where the tools take a lesson: a name ending in .toml is
// compiled in memory, so that a teacher can play or preview a change at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lesson/task.h"
#include "lesson_text/lesson_text.h"

namespace kvtool {

// Compiles the lesson text at path. On a fault of the text its diagnostics are
// printed (as "kvtool COMMAND: ...") and error is left empty; when the file
// cannot be read, error says so. False in both cases. `keys`, when given,
// gets the keys the text writes into each task, for the check.
bool CompileLessonFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                       const std::string& command, lesson_text::TaskKeys* keys = nullptr);

// The lesson's bytes as the program loads them (a lesson text compiled, its
// faults printed); none when the name opens no lesson file.
std::optional<std::vector<uint8_t>> LessonBytes(const std::string& path, const std::string& command);

// Says on standard error, naming it, that a lesson is not found, when no
// file of that name is there (the program's own message names none).
void NameMissingLesson(const std::string& name, const std::string& command);

// For a lesson text: compiles it, prints its warnings and gives the compiled
// lesson in `lesson`, for the run of the program to be handed. Any other name
// leaves `lesson` empty: the program reads the file itself. False (the faults
// printed) when the text does not compile. A lesson file that is not there is
// named on standard error.
bool LessonTextForRun(const std::string& name, const std::string& command, std::optional<lesson::Lesson>& lesson);

}  // namespace kvtool
