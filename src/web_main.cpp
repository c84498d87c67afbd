// The program in the browser: the web host plus the shell, and the calls the
// page makes into the program besides main.
//
// The page calls main with the lesson and the protocol it chose, as the
// command line would give them; the end of the work is handed back to the
// page, which shows what the program printed. Before that the page asks for
// its lessons' titles and has a teacher's lesson text compiled; when the tab
// is closed or reloaded in the middle of the work, it ends the program from
// where it stands, so that the protocol gets its closing lines. A page that
// reports the pupil's work (the launch page of a learning platform's
// package) asks to be told of every attempt at a task and of the work's end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/sound.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"
#include "platform/files.h"
#include "platform/host.h"
#include "shell/access_arguments.h"
#include "shell/startup.h"
#include "simulation/description.h"
#include "simulation/sonification.h"
#include "simulation/speech_text.h"
#include "simulation/task_loop.h"
#include "web/web_host.h"

namespace {

// Larger files are refused before they are parsed: no lesson text is near it.
constexpr std::size_t kLargestLessonText = 1 << 20;
// Larger than any lesson file the loader accepts, for the title only.
constexpr std::size_t kLargestLessonFile = 16 << 20;

// The answer of the last call, kept until the next one: the page copies it
// out at once.
std::string g_reply;

bool g_running = false;
// The lesson text compiled for the next run, under the name it was read by.
struct CompiledLesson {
  std::string name;
  lesson::Lesson lesson;
};
std::optional<CompiledLesson> g_compiled;

// Tells the page of each attempt: its task when it starts (its conditions
// closed) and its outcome (simulation::TaskOutcome) as soon as the model
// gives it, before the screen shows it. The number is the one the attempt
// started with: the teacher's menu changes the current number before the
// outcome comes.
class AttemptWatch : public simulation::ResultObserver {
 public:
  void TaskStarted(const simulation::Task& model) override {
    task_ = model.Data().number;
    platform::TellPageAttemptStarted(task_);
  }
  void CommandDone(simulation::Command /*command*/, const simulation::Result& result,
                   const simulation::Task& /*model*/) override {
    if (result.outcome) platform::TellPageAttemptEnded(task_, static_cast<int>(*result.outcome));
  }

 private:
  int task_ = 0;
};

bool g_watching_attempts = false;

}  // namespace

// The page's calls, exported by the link (cmake/web.cmake).
extern "C" {

// The title (UTF-8) of the lesson in that file of the program's folder: a
// lesson file's own, or that of a lesson text once it compiles; empty when
// there is none.
const char* kv_lesson_title(const char* path) {
  g_reply.clear();
  std::vector<uint8_t> bytes;
  if (platform::files::ReadWholeFile(path, kLargestLessonFile, bytes) != platform::files::ReadResult::kRead)
    return g_reply.c_str();
  if (lesson_text::IsLessonText(path)) {
    if (bytes.size() > kLargestLessonText) return g_reply.c_str();
    lesson_text::Compiled compiled =
        lesson_text::CompileLesson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    if (!compiled.ok()) return g_reply.c_str();
    bytes = std::move(compiled.bytes);
  }
  g_reply = base::ToUtf8(lesson::LessonTitle(bytes));
  return g_reply.c_str();
}

// Compiles the lesson text in that file for the next run, which is then
// started with that same name (as kvtool play runs a lesson text): empty
// when it compiled, otherwise its faults, one a line.
const char* kv_provide_lesson_text(const char* path) {
  g_reply.clear();
  g_compiled.reset();
  std::vector<uint8_t> text;
  switch (platform::files::ReadWholeFile(path, kLargestLessonText + 1, text)) {
    case platform::files::ReadResult::kRead: break;
    case platform::files::ReadResult::kNotFound:
    case platform::files::ReadResult::kFailed: g_reply = std::string(path) + ": cannot be read"; return g_reply.c_str();
  }
  if (text.size() > kLargestLessonText) {
    g_reply = std::string(path) + ": a lesson text holds at most 1 MB";
    return g_reply.c_str();
  }
  const lesson_text::Compiled compiled =
      lesson_text::CompileLesson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
  for (const lesson_text::Diagnostic& d : compiled.errors) g_reply += d.Text() + "\n";
  if (compiled.ok()) g_compiled = CompiledLesson{path, lesson::ParseLesson(compiled.bytes)};
  return g_reply.c_str();
}

// The tab is going away while the program runs: it ends from where it
// stands, as on the desktop when the window system goes, and the protocol
// gets its closing lines before the page is gone. The end leaves through
// the runtime's exit, which the page catches.
void kv_page_closing() {
  if (g_running) platform::EndImmediately();
}

// From now on the page is told of every attempt and of the work's end.
void kv_watch_tasks() {
  g_watching_attempts = true;
}

}  // extern "C"

int main(int argc, char** argv) {
  platform::WebHost host;
  shell::RunContext run;
  // The page hands the pupil's access options before the lesson's name.
  run.arguments.assign(argv + 1, argv + argc);
  base::SetAccess(shell::TakeAccessOptions(run.arguments, nullptr));
  run.host = &host;
  // The page takes the repeat key for itself, from the last state it was
  // given: the host never sees it.
  static simulation::Describer* describer = nullptr;
  simulation::Describer page_describer([](const simulation::Description& d) {
    const std::string where = describer != nullptr ? describer->Where() : std::string();
    platform::DescribeToPage(static_cast<int>(d.kind), d.text.c_str(), where.c_str(),
                             simulation::SpokenText(d.text).c_str(), simulation::SpokenText(where).c_str());
  });
  describer = &page_describer;
  dialogs::SetBoxObserver(
      [](std::span<const uint8_t> lines, bool conditions) { describer->BoxShown(lines, conditions); });
  // The sounds, when the pupil asked for them.
  simulation::Sonifier sounds([&host](const std::vector<base::SoundCue>& cues) {
    host.PlaySamples(base::RenderCues(cues));
  });
  AttemptWatch watch;
  simulation::ObserverGroup observers;
  observers.Add(&page_describer);
  if (base::Access().sounds) observers.Add(&sounds);
  if (g_watching_attempts) observers.Add(&watch);
  run.model_observer = &observers;
  // The lesson text compiled for this run, when the run names it.
  if (g_compiled && !run.arguments.empty() && run.arguments[0] == g_compiled->name) run.lesson = &g_compiled->lesson;
  g_running = true;
  const int code = shell::RunOnHost(run);
  g_running = false;
  dialogs::SetBoxObserver(nullptr);
  describer = nullptr;
  if (g_watching_attempts) platform::TellPageAttemptsTheWorkEnded(code);
  platform::TellPageTheWorkEnded(code);
  return code;
}
