// Lesson texts for teachers: a lesson written as TOML (UTF-8, one [[task]]
// table per task) compiled to the bytes of a lesson file, and any loadable
// lesson file written back as such a text. What decompiles compiles to the
// same bytes again, so keys that have no effect in the game (reserved bytes,
// unused flag bits, unusual background values) have raw spellings that only
// a decompiled file needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lesson/task.h"

namespace lesson_text {

// One fault of a lesson text: where it is and what is wrong.
struct Diagnostic {
  std::string file;
  int line = 0;       // 0 when the fault has no line of its own
  std::string where;  // "task 2, key 'fuel'", or empty
  std::string message;
  // "FILE:LINE: WHERE: MESSAGE", the parts that are there.
  std::string Text() const;
};

// The keys a text writes into each of its tasks, in task order: what a
// teacher wrote, as against the fields of the record that the compiler fills
// in by itself.
using TaskKeys = std::vector<std::set<std::string>>;

struct Compiled {
  std::vector<uint8_t> bytes;  // the lesson file; empty when there are errors
  std::vector<Diagnostic> errors;
  TaskKeys keys;               // with the bytes
  bool ok() const { return errors.empty(); }
};

// The longest lesson text the compiler reads: a longer one is refused before
// it is parsed. A whole class's lesson fits many times over.
inline constexpr std::size_t kLargestLessonText = 1u << 20;

// Compiles a lesson text; file_name is only used to name the faults.
Compiled CompileLesson(std::string_view toml_text, const std::string& file_name);

// Reads the bytes of a lesson file into `lesson` as the program loads them,
// for the tools that read a lesson file; a lesson without tasks, which
// cannot run, is refused too. The loader's message (or that one), or empty
// when the lesson is read.
std::string LoadLessonBytes(const std::vector<uint8_t>& bytes, lesson::Lesson& lesson);

struct Decompiled {
  std::string text;   // the lesson text; empty when there is an error
  std::string error;  // why the bytes are not a loadable lesson
  bool ok() const { return error.empty(); }
};

// The lesson text of the bytes of a lesson file that the program loads. A
// file without tasks, or one whose text would be longer than the compiler
// reads, is refused: what decompiles compiles back.
Decompiled DecompileLesson(const std::vector<uint8_t>& bytes);

// Whether a name is that of a lesson text (it ends in .toml, in any case).
bool IsLessonText(const std::string& name);

}  // namespace lesson_text
