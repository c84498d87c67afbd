// MAIN: the program on the window host. The shell runs the start-up and the
// lesson; every end but the usage text comes back here as ProgramExit, the
// only place that catches it, and its code becomes the exit code.
#include <string>
#include <vector>

#include "platform/data_folders.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "window/window_host.h"
#include "shell/exit.h"
#include "shell/program_resources.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  platform::dos::PrepareConsole();
  // KVERTI.PCD may lie beside the program, or in the data folder of an
  // installation, as well as in the current folder.
  shell::LookBesideProgram(platform::files::ExecutableFolder());
  int code = 0;
  {
    platform::WindowHost host;
    platform::SetHost(&host);
    try {
      shell::RunMain(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const shell::ProgramExit& exit) {
      code = exit.code;
    }
    platform::SetHost(nullptr);
  }
  return code;
}
