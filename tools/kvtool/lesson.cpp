// kvtool lesson: lessons for teachers. compile turns a lesson text (TOML) into
// a lesson file, decompile writes a lesson file back as a text, and check
// tells before class whether every task can be solved and its conditions fit.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "translate.h"

namespace kvtool {

namespace {

constexpr const char* kName = "lesson";
// Larger than any lesson file (99 tasks of the largest size) and any text
// that could compile to one.
constexpr std::size_t kLargestInput = 64u << 20;

void PrintHelp() {
  std::cout << Tr(
      "Usage: kvtool lesson compile LESSON.toml OUT.KVE [--check] [--strict]\n"
      "       kvtool lesson decompile FILE.KVE [OUT.toml]\n"
      "       kvtool lesson check FILE.KVE|LESSON.toml [--strict]\n"
      "\n"
      "compile    writes the lesson file of a lesson text; its faults are named with the\n"
      "           file, the line and the key, and no file is written. With --check the\n"
      "           warnings of check are printed too.\n"
      "decompile  writes a lesson file as a lesson text (to standard output without\n"
      "           OUT.toml); compiling that text gives the same file byte for byte.\n"
      "check      warns about conditions lines longer than 39 characters or more than 28\n"
      "           lines, a field beyond 128 world units, a route leg that retraces an\n"
      "           earlier one, a leg that no allowed move sails, a base that cannot be\n"
      "           reached within the field and the fuel, and a key that has no effect\n"
      "           where it stands (grid in engine mode, for one).\n"
      "\n"
      "  --check    (compile) check the lesson as check does\n"
      "  --strict   warnings make the exit code 1, as errors do (and compile checks)\n"
      "\n"
      "Exit code: 0 done (warnings printed), 1 errors (or warnings with --strict),\n"
      "2 a wrong command line. kvtool play and kvtool preview take a lesson text too.\n");
}

// Code 2 keeps a mistyped command line apart from code 1, which the runs give for a lesson with
// faults.
int Usage(const std::string& message) { return UsageFault(kName, message, 2); }

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
               std::size_t largest = kLargestInput) {
  switch (platform::files::ReadWholeFile(path, largest, bytes)) {
    case platform::files::ReadResult::kRead: return true;
    case platform::files::ReadResult::kNotFound: error = Tr("{0}: no such file", {path}); return false;
    case platform::files::ReadResult::kFailed: error = Tr("{0}: cannot be read", {path}); return false;
  }
  return false;
}

// True (the refusal printed) when out may not be written from in.
bool OutputRefused(const std::string& in, const std::string& out) {
  const std::string refusal = platform::files::OutputRefusal(out, {in});
  if (!refusal.empty()) Fail(kName, refusal);
  return !refusal.empty();
}

// Parses and encodes; the checks run only when asked for (--strict asks too).
int Compile(const std::string& in, const std::string& out, bool check, bool strict) {
  // The refusal comes before the input is read, so no diagnostics are printed for a lesson that
  // could not be written anyway.
  if (OutputRefused(in, out)) return 1;
  std::vector<uint8_t> bytes;
  std::string error;
  lesson_text::TaskKeys keys;
  // An empty error means that CompileLessonFile has printed the text's diagnostics itself, which
  // leaves just the exit code to give. A filled one says why the file could not be read and is
  // printed here.
  if (!CompileLessonFile(in, bytes, error, "lesson compile", &keys)) return error.empty() ? 1 : Fail(kName, error);
  if (check || strict) {
    const lesson_text::CheckResult result = lesson_text::CheckLesson(bytes, &keys);
    for (const std::string& w : result.warnings)
      std::cerr << Tr("kvtool lesson compile: {0}: warning: {1}", {in, w}) << "\n";
    // This return must stay before the write: with --strict one warning gives exit code 1 and
    // leaves OUT.KVE as it was, while without it the same warning is printed and the file is
    // written.
    if (strict && !result.warnings.empty()) return 1;
  }
  const std::string written = platform::files::WriteFileSafely(out, bytes);
  if (!written.empty()) return Fail(kName, written);
  return 0;
}

int Decompile(const std::string& in, const std::string& out) {
  // An empty out stands for standard output, where there is no path to compare with the input.
  if (!out.empty() && OutputRefused(in, out)) return 1;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInput(in, bytes, error)) return Fail(kName, error);
  const lesson_text::Decompiled text = lesson_text::DecompileLesson(bytes);
  if (!text.ok()) return Fail(kName, in + ": " + text.error);
  if (out.empty()) {
    std::cout << text.text;
    return 0;
  }
  const std::string written =
      platform::files::WriteFileSafely(out, std::vector<uint8_t>(text.text.begin(), text.text.end()));
  if (!written.empty()) return Fail(kName, written);
  return 0;
}

int Check(const std::string& in, bool strict) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Stays empty for a lesson file, since the keys are gathered while a text is compiled;
  // CheckLesson then gets a null pointer instead.
  std::optional<lesson_text::TaskKeys> keys;
  if (lesson_text::IsLessonText(in)) {
    keys.emplace();
    if (!CompileLessonFile(in, bytes, error, "lesson check", &*keys)) return error.empty() ? 1 : Fail(kName, error);
  } else if (!ReadInput(in, bytes, error)) {
    return Fail(kName, error);
  }
  const lesson_text::CheckResult check = lesson_text::CheckLesson(bytes, keys ? &*keys : nullptr);
  // Tested before the warnings, so that bytes which could not be checked are not reported as
  // having no warnings.
  if (!check.ok()) return Fail(kName, in + ": " + check.error);
  for (const std::string& w : check.warnings) std::cout << in << ": " << w << "\n";
  if (check.warnings.empty()) std::cout << Tr("{0}: no warnings", {in}) << "\n";
  // Groups as (strict && has warnings) ? 1 : 0, so warnings without --strict still give 0.
  return strict && !check.warnings.empty() ? 1 : 0;
}

int RunLessonCommand(const std::vector<std::string>& arguments) {
  bool strict = false, check = false;
  Options options;
  options.Flag("--strict", &strict);
  options.Flag("--check", &check);
  if (const std::optional<int> end = ReadOptions(options, arguments, kName, PrintHelp, 2)) return *end;
  const std::vector<std::string>& plain = options.Plain();
  if (plain.empty()) return Usage(Tr("compile, decompile or check?"));
  const std::string& verb = plain[0];
  if (verb == "compile") {
    // The count includes the verb: "compile a.toml b.kve" makes three plain words.
    if (plain.size() != 3) return Usage(Tr("compile wants LESSON.toml OUT.KVE"));
    return Compile(plain[1], plain[2], check, strict);
  }
  // Compile has returned above, so --check is out of place with whatever verb is left. An unknown
  // verb given with --check gets this message too, not the one at the end.
  if (check) return Usage(Tr("--check belongs to compile"));
  if (verb == "decompile") {
    if (plain.size() != 2 && plain.size() != 3) return Usage(Tr("decompile wants FILE.KVE [OUT.toml]"));
    if (strict) return Usage(Tr("--strict belongs to compile and check"));
    return Decompile(plain[1], plain.size() == 3 ? plain[2] : std::string());
  }
  if (verb == "check") {
    if (plain.size() != 2) return Usage(Tr("check wants FILE.KVE or LESSON.toml"));
    return Check(plain[1], strict);
  }
  return Usage(Tr("unknown lesson command '{0}'", {verb}));
}

}  // namespace

KVTOOL_COMMAND("lesson", N_("lessons for teachers: compile, decompile or check a lesson"), RunLessonCommand);

}  // namespace kvtool
