// The program on a host: the host set for the run, the start-up, and the
// single exit's code as the result.
#include <iostream>

#include "base/cp866.h"
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"

namespace shell {

int RunOnHost(platform::Host& host, const std::vector<std::string>& arguments) {
  const ProgramCommandLine line = ReadProgramCommandLine(arguments);
  if (!line.fault.empty()) {
    std::cout << base::ToUtf8(line.fault) << std::endl;
    return 2;
  }
  platform::SetHost(&host);
  int code = 0;
  try {
    RunMain(line.arguments, line.language);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  platform::SetHost(nullptr);
  return code;
}

}  // namespace shell
