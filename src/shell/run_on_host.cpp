// The program's run with its context, and the single exit's code as the
// result.
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace shell {

int RunOnHost(const RunContext& run) {
  try {
    RunMain(run);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments) {
  RunContext run;
  run.arguments = arguments;
  run.host = &host;
  return RunOnHost(run);
}

}  // namespace shell
