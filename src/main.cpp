// PLACEHOLDER: the window host's owner replaces this with MAIN on the window host.
#include <string>
#include <vector>

#include "shell/exit.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  try {
    shell::RunMain(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  } catch (const shell::ProgramExit& e) {
    return e.code;
  }
}
