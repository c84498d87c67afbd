// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "shell/exit.h"
#include "shell/startup.h"
namespace shell {
void RunMain(const std::vector<std::string>&) {}
const std::vector<std::string>& Arguments() { static std::vector<std::string> a; return a; }
void AbortWithMessage(std::string_view) { throw ProgramExit{1}; }
void ExitWithIoError(int code) { throw ProgramExit{code}; }
void LowMemoryExit() { AbortWithMessage("Low memory"); }
}
