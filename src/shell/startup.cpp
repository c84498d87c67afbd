// The program's start-up: the subsystems in their fixed order, the usage text,
// then the lesson, the graphics, the protocol, the opening screen, the sprites
// and the run of the lesson, which ends through the single exit with "Ok.".
#include "shell/startup.h"

#include <initializer_list>
#include <iostream>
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
           "Исполнитель обучающей среды \"Квертис\", версия 1.55"_cp,
           "(C) А/О \"Зарквен\", 1992-2026"_cp,
           ""_cp,
           "Использование: MAIN <имя файла с уроком> <имя файла протокола>"_cp,
           ""_cp,
           "Для работы необходимо наличие в текущем каталоге файла KVERTI.PCD."_cp,
       })
    std::cout << base::ToUtf8(line) << '\n';
  std::cout.flush();
}

}  // namespace

void StartSubsystems(const std::string& resource_file) {
  raster::InitRasterScreen();
  std::set_new_handler(LowMemoryExit);
  OpenProgramResources(resource_file);
  resources::InitPalette();
  lesson::ResetLesson();
  seaview::InitSeaView();
  instruments::InitInstruments();
  dialogs::InitDialogs();
  simulation::InitSimulation();
  simulation::SetEventWriter(WriteProtocolLine);
  support::InitKeyboardState();
  platform::crt::InitCrt();
  platform::SetQuitHandler(QuitWithOk);
  platform::SetImmediateEndHandler(EndWithoutUnwinding);
}

void RunMain(const std::vector<std::string>& arguments) {
  // The protocol of an earlier run in this process is forgotten, so that
  // one process can run the program more than once (the tests do).
  DropProtocol();

  StartSubsystems();

  if (arguments.empty()) {
    PrintUsage();
    return;
  }

  support::InstallKeyboard();
  // The lesson is read before the graphics and the protocol exist: its
  // errors show on the text screen and leave no trace in the protocol.
  LoadLessonOrExit(arguments[0]);
  StartGraphics();
  PrepareRecording();
  if (arguments.size() >= 2) OpenProtocol(arguments[0], arguments[1]);
  OpenRecording(arguments[0]);
  resources::SetDefaultPalette();
  ShowOpeningScreen();
  LoadSprites();
  RunLesson();
  AbortWithMessage("Ok."_cp);
}

void StartGraphicsForTasks() {
  StartGraphics();
  resources::SetDefaultPalette();
  LoadSprites();
}

void LoadLessonOrExit(const std::string& name) {
  const lesson::LessonError error = lesson::LoadLesson(name);
  if (error != lesson::LessonError::kNone) AbortWithMessage(lesson::LessonErrorMessage(error));
}

}  // namespace shell
