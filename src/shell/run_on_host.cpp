// The program's run with its context, and the single exit's code as the
// result.
#include <iostream>

#include "base/cp866.h"
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace shell {

int RunOnHost(const RunContext& run) {
  // MAIN's command line may choose the screens' language before the lesson.
  const ProgramCommandLine line = ReadProgramCommandLine(run.arguments);
  if (!line.fault.empty()) {
    (run.console != nullptr ? *run.console : std::cout) << base::ToUtf8(line.fault) << std::endl;
    return 2;
  }
  RunContext chosen = run;
  chosen.arguments = line.arguments;
  if (line.language) chosen.language = *line.language;
  try {
    RunMain(chosen);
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
