// MAIN: the program on the window host, with the command line's arguments;
// the single exit's code is the process's.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/signals.h"
#include "shell/program_resources.h"
#include "shell/startup.h"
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
  platform::WindowHost host;
  return shell::RunOnHost(host, platform::dos::CommandLineArguments(argc, argv));
}
