// The subcommands of kvtool. Each lives in a file of its own and registers
// itself with KVTOOL_COMMAND; main() dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

#include "translate.h"

namespace kvtool {

// Runs the subcommand with its arguments (without the subcommand's name);
// returns the exit code.
using CommandFunction = int (*)(const std::vector<std::string>& arguments);

struct Command {
  const char* name;
  const char* summary;  // one line for kvtool --help
  CommandFunction run;
  const char* details = nullptr;  // further lines for kvtool --help, each ending in a line end
};

bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// Prints "kvtool NAME: message" to standard error and returns 1.
int Fail(const std::string& command, const std::string& message);

// The resource file of a command: KVERTI.PCD of the folder given with
// --pcd, or without one that of the current directory, else the one beside
// kvtool.
std::string ResourceFileName(const std::string& pcd_folder);

// The program built for the browser (kverti.js, kverti.wasm and the page):
// web/ beside bin/ in a build, beside kvtool.exe in the Windows folder, or
// the installation's share/kverti/web; the first of them when none has it.
std::string BrowserBuildFolder();

}  // namespace kvtool

#define KVTOOL_CONCAT2(a, b) a##b
#define KVTOOL_CONCAT(a, b) KVTOOL_CONCAT2(a, b)
#define KVTOOL_COMMAND(name, summary, function) \
  static const bool KVTOOL_CONCAT(kvtool_registered_, __LINE__) = ::kvtool::RegisterCommand({name, summary, function})
// The same with further lines of help for kvtool --help.
#define KVTOOL_COMMAND_WITH_DETAILS(name, summary, function, details) \
  static const bool KVTOOL_CONCAT(kvtool_registered_, __LINE__) =    \
      ::kvtool::RegisterCommand({name, summary, function, details})
