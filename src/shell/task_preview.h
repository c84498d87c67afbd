// The screen of one task at its start, drawn without running the lesson: the
// task is selected and set up exactly as the program does it, so the picture
// is the program's own. kvtool preview writes it as a PNG; the lesson editor
// in the browser shows it as the teacher edits the task.
#pragma once

#include <functional>
#include <string>

#include "base/screen_texts.h"
#include "lesson/task.h"

namespace shell {

struct TaskPreviewRequest {
  std::string resource_file;  // KVERTI.PCD
  std::string lesson;         // a name that lesson::LoadLesson finds
  // The lesson when it is read already (a lesson text compiled, the
  // editor's): the name is then not read.
  const lesson::Lesson* given = nullptr;
  int task = 1;               // 1 .. the number of tasks
  int scroll = 0;             // the view scrolled so many steps, -4 .. 4
  bool conditions = false;    // the conditions box over the screen, as it opens
  base::ScreenLanguage language = base::ScreenLanguage::kRussian;  // of the screen's own texts
};

// Hands the screen over while it stands as the pupil sees it (with the
// conditions box, while the program waits for the key that closes it): true
// when taken, otherwise false with the reason in `error`.
using TakeScreen = std::function<bool(std::string& error)>;

// Draws the screen and hands it to `take` once. Empty when done, otherwise
// what went wrong. A lesson that does not load ends as the program ends, with
// its message on the console and ProgramExit thrown.
std::string DrawTaskPreview(const TaskPreviewRequest& request, const TakeScreen& take);

}  // namespace shell
