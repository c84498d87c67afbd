// kvtool preview: the screen of one task of a lesson as the pupil sees it when
// the task starts, written as an indexed PNG, without running the lesson.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "lesson_source.h"
#include "options.h"
#include "lesson/task.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/screenshot.h"
#include "shell/exit.h"
#include "shell/task_preview.h"

namespace kvtool {
namespace {

// Turns a command line into one picture by way of a chain of checks, each of which ends the
// command with its own message or exit code. RunPreviewCommand collects the options as raw
// strings, ParseOptions turns them into a PreviewOptions, and the output name is then compared
// with the input files before a lesson text is compiled. Preview comes last and hands
// shell::DrawTaskPreview a callback that saves the screen under the output name.
constexpr const char* kName = "preview";

void PrintHelp() {
  std::cout << Tr("Usage: kvtool preview LESSON --task N OUT.png [--scroll S] [--conditions] [--pcd FOLDER]\n\n"
               "Writes the 640 x 480 screen of task N of the lesson as the pupil sees it when\n"
               "the task starts (field, grid, route legs, bases, marks, the instruments and\n"
               "the hint line, once the conditions are closed) as an indexed PNG, palette\n"
               "index = colour number. The lesson is not run: no key is read and the opening\n"
               "screen is left out; the task is selected and set up exactly as the program\n"
               "does it, so the picture is the program's screen at the task's start.\n"
               "A LESSON ending in .toml is a lesson text, compiled in memory first.\n\n"
               "  --task N      the task, 1 .. the number of tasks of the lesson\n"
               "  --scroll S    the view scrolled S steps of 80 rows, -4 (top of the field)\n"
               "                .. 4 (bottom); default 0, the middle\n"
               "  --conditions  the task's conditions box over the screen, as it opens\n"
               "  --pcd FOLDER  where KVERTI.PCD is; default the current directory, then\n"
               "                kvtool's own folder\n");
  std::cout << ScreenLanguageHelp();
}

// Accepts a whole decimal number within low..high and leaves out untouched on failure, so a
// default there survives. A number too large for long is clamped by strtol to the end of its
// range, which the bounds then refuse.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  // Without this test an empty text would pass as 0, since strtol stops at once on the terminator,
  // and 0 is a valid scroll step.
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Something left after the digits refuses the text: "12x" stops at x, while "12" stops at the
  // terminator.
  if (*end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// The 0 in task means not given; ParseOptions refuses a missing --task, so the drawing gets 1 or
// more.
struct PreviewOptions {
  std::string lesson;
  std::string out;
  std::string pcd_folder;  // empty: the current directory, then beside kvtool
  int task = 0;
  int scroll = 0;
  bool conditions = false;
  base::ScreenLanguage language = base::ScreenLanguage::kRussian;
};

// Fills the options; an empty result means they are good.
std::string ParseOptions(const Options& options, const std::optional<std::string>& task,
                         const std::optional<std::string>& scroll, PreviewOptions& o) {
  // 255 is only the bound of the option; whether the lesson has such a task is not checked here. A
  // bad number is reported before missing file names are, so "--task 0" alone gets this message
  // and not the usage line.
  if (task && !ParseInt(*task, 1, 255, o.task)) return Tr("--task needs a task number from 1");
  if (scroll && !ParseInt(*scroll, -4, 4, o.scroll)) return Tr("--scroll needs a step from -4 to 4");
  if (options.Plain().size() != 2 || !task) return Tr("usage: kvtool preview LESSON --task N OUT.png [--scroll S]");
  o.lesson = options.Plain()[0];
  o.out = options.Plain()[1];
  return {};
}

// The compiled lesson is borrowed for the call and is null when nothing was compiled in memory.
int Preview(const PreviewOptions& o, const lesson::Lesson* compiled) {
  try {
    const std::string problem = shell::DrawTaskPreview(
        {ResourceFileName(o.pcd_folder), o.lesson, compiled, o.task, o.scroll, o.conditions, o.language}, [&](std::string& error) {
          if (platform::WriteScreenshot(o.out, &error)) return true;
          // A failure that left no text gets one here, because an empty text is what counts as
          // success.
          if (error.empty()) error = Tr("{0}: cannot be written", {o.out});
          return false;
        });
    if (!problem.empty()) return Fail(kName, problem);
  } catch (const shell::ProgramExit& e) {
    // The program's own message is already on the console.
    return e.code == 0 ? 1 : e.code;
  }
  return 0;
}

int RunPreviewCommand(const std::vector<std::string>& args) {
  std::optional<std::string> task, scroll, pcd, language;
  PreviewOptions o;
  Options options;
  options.Value("--task", &task, N_("a task number from 1"))
      .Value("--scroll", &scroll, N_("a step from -4 to 4"))
      .Flag("--conditions", &o.conditions)
      .Value("--pcd", &pcd, N_("a folder"))
      .Value("--language", &language, N_("ru or en"));
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 1)) return *end;
  const std::string problem = ParseOptions(options, task, scroll, o);
  if (!problem.empty()) return Fail(kName, problem);
  if (std::string fault; !ReadScreenLanguage(language, o.language, fault)) return Fail(kName, fault);
  o.pcd_folder = pcd.value_or("");
  // The picture may replace none of the files it is made from.
  const std::string refusal =
      platform::files::OutputRefusal(o.out, {lesson::LessonFileName(o.lesson), ResourceFileName(o.pcd_folder)});
  if (!refusal.empty()) return Fail(kName, refusal);
  // Declared here so that it outlives the call to Preview, which receives only a pointer to it.
  std::optional<lesson::Lesson> compiled;
  if (!LessonTextForRun(o.lesson, kName, compiled)) return 1;
  return Preview(o, compiled ? &*compiled : nullptr);
}

}  // namespace

KVTOOL_COMMAND("preview", N_("the starting screen of one task of a lesson as a PNG"), RunPreviewCommand);

}  // namespace kvtool
