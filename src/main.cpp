// MAIN: the program on the window host, with the command line's arguments;
// the single exit's code is the process's.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "shell/startup.h"
#include "window/window_host.h"

int main(int argc, char** argv) {
  platform::dos::PrepareConsole();
  platform::WindowHost host;
  return shell::RunOnHost(host, std::vector<std::string>(argv + 1, argv + argc));
}
