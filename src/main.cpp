// MAIN: the program on the window host. The shell runs the start-up and the
// lesson; every end but the usage text comes back here as ProgramExit, the
// only place that catches it, and its code becomes the exit code.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/host.h"
#include "platform/window_host.h"
#include "shell/exit.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The program's console messages are UTF-8.
  SetConsoleOutputCP(CP_UTF8);
#endif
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
