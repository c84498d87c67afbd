// Lesson texts where the tools take a lesson (lesson_source.h).
#include "lesson_source.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "lesson/task.h"
#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"
#include "platform/files.h"
#include "translate.h"

namespace kvtool {

namespace {

// Gives the tools a lesson's bytes, or a parsed lesson, from a name that may stand for a lesson
// text or a lesson file. CompileLessonFile is the common path for texts: ReadLessonText fetches
// the file, CompileLesson translates it, and faults of the text go to standard error. LessonBytes
// and LessonTextForRun ask IsLessonText whether to take that path. Nothing is kept between calls.
bool ReadLessonText(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, std::size_t largest) {
  switch (platform::files::ReadWholeFile(path, largest, bytes)) {
    case platform::files::ReadResult::kRead: return true;
    case platform::files::ReadResult::kNotFound: error = Tr("{0}: no such file", {path}); return false;
    case platform::files::ReadResult::kFailed: error = Tr("{0}: cannot be read", {path}); return false;
  }
  return false;
}

}  // namespace

bool CompileLessonFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                       const std::string& command, lesson_text::TaskKeys* keys) {
  std::vector<uint8_t> text;
  // One byte beyond the compiler's limit is enough for it to refuse the text.
  if (!ReadLessonText(path, text, error, lesson_text::kLargestLessonText + 1)) return false;
  const lesson_text::Compiled compiled =
      lesson_text::CompileLesson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
  if (!compiled.ok()) {
    for (const lesson_text::Diagnostic& d : compiled.errors) std::cerr << "kvtool " << command << ": " << d.Text() << "\n";
    // Callers print a non-empty error, so text left here would add a second message to the
    // diagnostics above.
    error.clear();
    return false;
  }
  // Set after a successful compile alone; on failure the caller's bytes and keys keep what they
  // held.
  bytes = compiled.bytes;
  if (keys != nullptr) *keys = compiled.keys;
  return true;
}

std::optional<std::vector<uint8_t>> LessonBytes(const std::string& path, const std::string& command) {
  std::vector<uint8_t> bytes;
  if (lesson_text::IsLessonText(path)) {
    std::string error;
    if (!CompileLessonFile(path, bytes, error, command)) return std::nullopt;
    return bytes;
  }
  // The limit is 1048576 bytes. A missing file and an unreadable one both end as nullopt, without
  // a message from here.
  if (platform::files::ReadWholeFile(lesson::LessonFileName(path), 1u << 20, bytes) !=
      platform::files::ReadResult::kRead)
    return std::nullopt;
  return bytes;
}

void NameMissingLesson(const std::string& name, const std::string& command) {
  const std::string file = lesson::LessonFileName(name);
  if (!platform::files::FileExists(file))
    std::cerr << Tr("kvtool {0}: the lesson {1} is not found: there is no file {2}", {command, name, file}) << "\n";
}

bool LessonTextForRun(const std::string& name, const std::string& command, std::optional<lesson::Lesson>& lesson) {
  // Cleared first, so that the returns without a compiled lesson cannot hand back one left from an
  // earlier call.
  lesson.reset();
  if (!lesson_text::IsLessonText(name)) {
    // A missing file is named but is no failure here: the result stays true and the caller goes
    // on.
    NameMissingLesson(name, command);
    return true;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  lesson_text::TaskKeys keys;
  if (!CompileLessonFile(name, bytes, error, command, &keys)) {
    if (!error.empty()) std::cerr << "kvtool " << command << ": " << error << "\n";
    return false;
  }
  // Warnings do not stop the run; they are printed and the lesson is still handed over.
  const lesson_text::CheckResult check = lesson_text::CheckLesson(bytes, &keys);
  for (const std::string& w : check.warnings)
    std::cerr << Tr("kvtool {0}: {1}: warning: {2}", {command, name, w}) << "\n";
  lesson = lesson::ParseLesson(bytes);
  return true;
}

}  // namespace kvtool
