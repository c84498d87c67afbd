// The program in the browser: the web host plus the shell. The page calls
// main with the lesson and the protocol it chose, as the command line would
// give them; the end of the work comes back here as ProgramExit and is
// handed to the page, which shows what the program printed.
#include <string>
#include <vector>

#include "platform/host.h"
#include "shell/exit.h"
#include "shell/startup.h"
#include "web/web_host.h"

int main(int argc, char** argv) {
  int code = 0;
  {
    platform::WebHost host;
    platform::SetHost(&host);
    try {
      shell::RunMain(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const shell::ProgramExit& exit) {
      code = exit.code;
    }
    platform::SetHost(nullptr);
  }
  platform::TellPageTheWorkEnded(code);
  return code;
}
