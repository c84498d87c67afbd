// MAIN: the program on the window host, with the command line's arguments;
// the single exit's code is the process's.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "dialogs/message_box.h"
#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "base/sound.h"
#include "shell/access_arguments.h"
#include "shell/program_resources.h"
#include "shell/startup.h"
#include "simulation/description.h"
#include "simulation/sonification.h"
#include "simulation/speech_text.h"
#include "simulation/task_loop.h"
#include "window/speech.h"
#include "window/window_host.h"

int main(int argc, char** argv) {
  // An end signal that comes at any moment from here on, the closing of the
  // work and the tearing down of the window included, only asks for the end:
  // the process always leaves with the single exit's code.
  platform::signals::TakeUntilExit();
  platform::dos::PrepareConsole();
  // KVERTI.PCD may lie beside the program, or in the data folder of an
  // installation, as well as in the current folder.
  shell::LookBesideProgram(platform::files::ExecutableFolder());
  std::vector<std::string> arguments = platform::dos::CommandLineArguments(argc, argv);
  // The pupil's access options, before the lesson's name or in the setting.
  std::vector<std::string> unknown;
  base::SetAccess(shell::TakeAccessOptions(arguments, std::getenv("KVERTI_ACCESS"), &unknown));
  for (const std::string& word : unknown)
    std::cerr << "KVERTI_ACCESS: no such option: " << word
              << " (high-contrast, dashed-steps, thrust-numbers, speak, sounds)\n";
  platform::WindowHost host;
  // The sounds, when the pupil asked for them: played as the model answers,
  // while the ship moves.
  simulation::Sonifier sounds([&host](const std::vector<base::SoundCue>& cues) {
    host.PlaySamples(base::RenderCues(cues));
  });
  simulation::ObserverGroup observers;
  if (base::Access().sounds) observers.Add(&sounds);
  // The description spoken, when the pupil asked for it; F9 says again
  // where the ship is and the next target.
  static simulation::Describer* spoken = nullptr;
  simulation::Describer describer([](const simulation::Description& d) {
    platform::speech::Say(simulation::SpokenText(d.text), false);
  });
  if (base::Access().speak) {
    std::string why;
    if (platform::speech::Start(&why)) {
      spoken = &describer;
      observers.Add(&describer);
      dialogs::SetBoxObserver(
          [](std::span<const uint8_t> lines, bool conditions) { spoken->BoxShown(lines, conditions); });
      platform::SetRepeatHandler([] { platform::speech::Say(simulation::SpokenText(spoken->Where()), true); });
    } else {
      std::cerr << "--speak: " << why << "\n";
    }
  }
  shell::RunContext run;
  run.arguments = std::move(arguments);
  run.host = &host;
  if (!observers.empty()) run.model_observer = &observers;
  const int code = shell::RunOnHost(run);
  dialogs::SetBoxObserver(nullptr);
  platform::SetRepeatHandler(nullptr);
  platform::speech::Stop();
  return code;
}
