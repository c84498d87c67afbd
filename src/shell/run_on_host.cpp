// The program on a host: the host set for the run, the start-up, and the
// single exit's code as the result.
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace shell {

int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments) {
  platform::SetHost(&host);
  int code = 0;
  try {
    RunMain(arguments);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  platform::SetHost(nullptr);
  return code;
}

}  // namespace shell
