// The program's start-up: the subsystems in their fixed order, the usage text,
// then the lesson, the graphics, the protocol, the opening screen, the sprites
// and the run of the lesson, which ends through the single exit with "Ok.".
#include "shell/startup.h"

#include <initializer_list>
#include <ostream>
#include <new>

#include "instruments/instruments.h"
#include "dialogs/dialogs.h"
#include "lesson/task.h"
#include "platform/crt.h"
#include "platform/host.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "seaview/sea_view.h"
#include "shell/exit.h"
#include "shell/program_resources.h"
#include "shell/protocol.h"
#include "shell/recording.h"
#include "simulation/task_loop.h"
#include "simulation/simulation.h"
#include "base/cp866.h"
#include "support/keyboard_driver.h"

namespace shell {

using namespace base::literals;

namespace {

// The user ended the program from outside (the window closed, a signal, the
// end of a key script): the work ends as it normally does.
void QuitWithOk() { AbortWithMessage("Ok."_cp); }

void PrintUsage() {
  for (std::string_view line : std::initializer_list<std::string_view>{
           base::OnScreen("Исполнитель обучающей среды \"Квертис\", версия 1.55"_cp),
           base::OnScreen("(C) А/О \"Зарквен\", 1992-2026"_cp),
           ""_cp,
           base::OnScreen("Использование: MAIN <имя файла с уроком> <имя файла протокола>"_cp),
           ""_cp,
           base::OnScreen("Для работы необходимо наличие в текущем каталоге файла KVERTI.PCD."_cp),
       })
    Console() << base::ToUtf8(line) << '\n';
  Console().flush();
}

}  // namespace

void StartSubsystems(const std::string& resource_file, base::ScreenLanguage language) {
  base::UseScreenLanguage(language);
  raster::InitRasterScreen();
  std::set_new_handler(LowMemoryExit);
  OpenProgramResources(resource_file);
  resources::InitPalette();
  seaview::InitSeaView();
  instruments::InitInstruments();
  dialogs::InitDialogs();
  simulation::InitSimulation();
  simulation::SetEventWriter(WriteProtocolLine);
  support::InitKeyboardState();
  platform::crt::InitCrt();
  platform::SetProgramHooks({QuitWithOk, EndWithoutUnwinding, nullptr, nullptr});
}

RunScope::RunScope(const RunContext& run) : host_given_(run.host != nullptr) {
  if (host_given_) platform::SetHost(run.host);
  simulation::SetResultObserver(run.model_observer);
  SetConsole(run.console);
}

RunScope::~RunScope() {
  platform::SetProgramHooks({});
  SetConsole(nullptr);
  simulation::SetResultObserver(nullptr);
  if (host_given_) platform::SetHost(nullptr);
}

ProgramCommandLine ReadProgramCommandLine(const std::vector<std::string>& words) {
  ProgramCommandLine line;
  std::size_t i = 0;
  // Only before the lesson: after it every word is the program's own.
  while (i < words.size() && words[i] == "--language") {
    if (i + 1 >= words.size()) {
      line.fault = "--language: ru или en"_cp;
      return line;
    }
    const auto language = base::ScreenLanguageNamed(words[i + 1]);
    if (!language) {
      line.fault = std::string("--language: ru или en, а не "_cp) + base::FromUtf8(words[i + 1]);
      return line;
    }
    line.language = *language;
    i += 2;
  }
  line.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  return line;
}

void RunMain(const std::vector<std::string>& arguments) {
  RunContext run;
  run.arguments = arguments;
  RunMain(run);
}

void RunMain(const RunContext& run) {
  const RunScope scope(run);
  const std::vector<std::string>& arguments = run.arguments;
  // The protocol of an earlier run in this process is forgotten, so that
  // one process can run the program more than once (the tests do).
  DropProtocol();

  StartSubsystems("kverti.pcd", run.language);
  if (run.protocol_writer != nullptr) simulation::SetEventWriter(run.protocol_writer);
  // The recording is the run's key and clock observer.
  if (run.record) platform::SetProgramHooks({QuitWithOk, EndWithoutUnwinding, RecordKeyTaken, RecordClockReading});

  if (arguments.empty()) {
    PrintUsage();
    return;
  }

  support::InstallKeyboard();
  // The lesson is read before the graphics and the protocol exist: its
  // errors show on the text screen and leave no trace in the protocol.
  lesson::Lesson loaded;
  if (run.lesson == nullptr) loaded = LoadLessonOrExit(arguments[0]);
  const lesson::Lesson& lesson = run.lesson != nullptr ? *run.lesson : loaded;
  if (!lesson.ok()) AbortWithMessage(lesson::LessonErrorMessage(lesson.error));
  StartGraphics();
  PrepareRecording(run.record);
  if (arguments.size() >= 2) OpenProtocol(arguments[0], arguments[1]);
  OpenRecording(arguments[0], lesson.digest);
  resources::SetDefaultPalette();
  ShowOpeningScreen();
  LoadSprites();
  RunLesson(lesson);
  AbortWithMessage("Ok."_cp);
}

void StartGraphicsForTasks() {
  StartGraphics();
  resources::SetDefaultPalette();
  LoadSprites();
}

lesson::Lesson LoadLessonOrExit(const std::string& name) {
  lesson::Lesson lesson = lesson::LoadLesson(name);
  if (!lesson.ok()) AbortWithMessage(lesson::LessonErrorMessage(lesson.error));
  return lesson;
}

}  // namespace shell
