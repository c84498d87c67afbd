// MAIN: the program on the window host, with the command line's arguments;
// the single exit's code is the process's.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "shell/program_resources.h"
#include "shell/startup.h"
#include "window/window_host.h"

int main(int argc, char** argv) {
  platform::dos::PrepareConsole();
  // KVERTI.PCD may lie beside the program, or in the data folder of an
  // installation, as well as in the current folder.
  shell::LookBesideProgram(platform::files::ExecutableFolder());
  platform::WindowHost host;
  return shell::RunOnHost(host, platform::dos::CommandLineArguments(argc, argv));
}
