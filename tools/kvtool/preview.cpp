// kvtool preview: the screen of one task of a lesson as the pupil sees it when
// the task starts, written as an indexed PNG, without running the lesson.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command.h"
#include "lesson/task.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/screenshot.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "seaview/chart.h"
#include "seaview/sea_view.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/startup.h"
#include "support/keyboard_driver.h"

namespace kvtool {
namespace {

constexpr const char* kName = "preview";

void PrintHelp() {
  std::cout << "Usage: kvtool preview LESSON --task N OUT.png [--scroll S] [--pcd FOLDER]\n\n"
               "Writes the 640 x 480 screen of task N of the lesson as the pupil sees it when\n"
               "the task starts (field, grid, route legs, bases and marks) as an indexed PNG,\n"
               "palette index = colour number. The lesson is not run: no key is read and the\n"
               "opening screen is left out; the task is selected and set up exactly as the\n"
               "program does it, so the picture is the program's screen at the task's start.\n\n"
               "  --task N      the task, 1 .. the number of tasks of the lesson\n"
               "  --scroll S    the view scrolled S steps of 80 rows, -4 (top of the field)\n"
               "                .. 4 (bottom); default 0, the middle\n"
               "  --pcd FOLDER  where KVERTI.PCD is; default the current directory\n";
}

bool ParseInt(const std::string& text, int low, int high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

struct Options {
  std::string lesson;
  std::string out;
  std::string pcd_folder = ".";
  int task = 0;
  int scroll = 0;
};

// Fills the options; an empty result means they are good.
std::string ParseOptions(const std::vector<std::string>& args, Options& o) {
  std::vector<std::string> plain;
  bool have_task = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--task") {
      if (!has_value || !ParseInt(args[++i], 1, 255, o.task)) return "--task needs a task number from 1";
      have_task = true;
    } else if (a == "--scroll") {
      if (!has_value || !ParseInt(args[++i], -4, 4, o.scroll)) return "--scroll needs a step from -4 to 4";
    } else if (a == "--pcd") {
      if (!has_value) return "--pcd needs a folder";
      o.pcd_folder = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option '" + a + "' (see kvtool preview --help)";
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2 || !have_task) return "usage: kvtool preview LESSON --task N OUT.png [--scroll S]";
  o.lesson = plain[0];
  o.out = plain[1];
  return {};
}

int Preview(const Options& o) {
  platform::HeadlessHost host({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0});
  platform::SetHost(&host);
  struct HostReset {
    ~HostReset() { platform::SetHost(nullptr); }
  } host_reset;
  try {
    // The start-up's own state, as the program sets it before the lesson.
    shell::StartSubsystems(o.pcd_folder + "/kverti.pcd");
    shell::LoadLessonOrExit(o.lesson);
    if (o.task > lesson::TaskCount())
      return Fail(kName, "the lesson has " + std::to_string(lesson::TaskCount()) + " task(s); there is no task " +
                             std::to_string(o.task));
    shell::StartGraphics();
    resources::SetDefaultPalette();
    shell::LoadSprites();
    shell::StartTaskScreen(static_cast<uint8_t>(o.task));
    for (int s = 0; s < o.scroll; ++s) seaview::PageView(seaview::kPageDown);
    for (int s = 0; s > o.scroll; --s) seaview::PageView(seaview::kPageUp);
    std::string error;
    if (!platform::WriteScreenshot(o.out, &error)) return Fail(kName, error);
  } catch (const shell::ProgramExit& e) {
    // The program's own message is already on the console.
    return e.code == 0 ? 1 : e.code;
  }
  return 0;
}

int RunPreviewCommand(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
  }
  Options o;
  const std::string problem = ParseOptions(args, o);
  if (!problem.empty()) return Fail(kName, problem);
  return Preview(o);
}

}  // namespace

KVTOOL_COMMAND("preview", "the starting screen of one task of a lesson as a PNG", RunPreviewCommand);

}  // namespace kvtool
