#include "shell/task_preview.h"

#include <cstdint>

#include "base/message_catalog.h"
#include "base/scan_codes.h"
#include "dialogs/help.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/keyboard_port.h"
#include "seaview/chart.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/startup.h"
#include "support/keyboard_driver.h"

namespace shell {
namespace {

// The host of the preview: the first time the program waits for a key (the
// conditions box is up) the screen is taken, and every wait is answered with
// Esc, which closes the box.
class PreviewHost : public platform::HeadlessHost {
 public:
  explicit PreviewHost(const TakeScreen& take)
      : HeadlessHost({}, platform::DateTime{2026, 1, 1, 8, 0, 0, 0}), take_(take) {}
  void WaitForInput() override {
    if (!taken) {
      taken = true;
      if (!take_(error) && error.empty()) error = "the screen cannot be taken";
    }
    platform::keyboard::DeliverScanCode(base::scan::kEsc);
    platform::keyboard::DeliverScanCode(base::scan::kEsc | base::scan::kReleaseBit);
  }
  bool taken = false;
  std::string error;

 private:
  const TakeScreen& take_;
};

}  // namespace

std::string DrawTaskPreview(const TaskPreviewRequest& request, const TakeScreen& take) {
  PreviewHost host(take);
  RunContext run;
  run.host = &host;
  const RunScope scope(run);
  // The start-up's own state, as the program sets it before the lesson.
  StartSubsystems(request.resource_file, request.language);
  lesson::Lesson loaded;
  if (request.given == nullptr) loaded = LoadLessonOrExit(request.lesson);
  const lesson::Lesson& lesson = request.given != nullptr ? *request.given : loaded;
  if (!lesson.ok()) AbortWithMessage(lesson::LessonErrorMessage(lesson.error));
  if (request.task < 1 || request.task > lesson.TaskCount())
    return base::TrN("the lesson has {0} task; there is no task {1}", "the lesson has {0} tasks; there is no task {1}",
                     lesson.TaskCount(), {std::to_string(lesson.TaskCount()), std::to_string(request.task)});
  StartGraphicsForTasks();
  const simulation::Task model = StartTaskScreen(lesson, static_cast<uint8_t>(request.task));
  for (int s = 0; s < request.scroll; ++s) seaview::PageView(seaview::kPageDown);
  for (int s = 0; s > request.scroll; --s) seaview::PageView(seaview::kPageUp);
  dialogs::DrawHintLine();
  if (request.conditions) {
    support::InstallKeyboard();
    dialogs::ShowConditions(model.Data().conditions);
    support::RemoveKeyboard();
  }
  // A task without conditions shows no box and waits for no key.
  if (!host.taken) {
    host.taken = true;
    if (!take(host.error) && host.error.empty()) host.error = "the screen cannot be taken";
  }
  return host.error;
}

}  // namespace shell
