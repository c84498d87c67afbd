// The subcommands' registry and the helpers every subcommand shares (command.h).
#include "command.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "shell/program_resources.h"

namespace kvtool {

namespace {
// The vector is built on the first call, because KVTOOL_COMMAND registers from static initialisers
// in other files, which may run before a namespace-level vector here would exist.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

// The constant true gives the macro's static bool a value to be initialised with, which is what
// makes the call run before main().
bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

int Fail(const std::string& command, const std::string& message) {
  std::cerr << "kvtool " << command << ": " << message << "\n";
  return 1;
}

std::string ResourceFileName(const std::string& pcd_folder) {
  return pcd_folder.empty() ? shell::FindResourceFile("kverti.pcd") : pcd_folder + "/kverti.pcd";
}

std::string BrowserBuildFolder() {
  const std::filesystem::path here = platform::files::PathOf(platform::files::ExecutableFolder());
  // With kvtool in /usr/bin these are /usr/web, /usr/bin/web and /usr/share/kverti/web.
  const std::filesystem::path candidates[] = {here.parent_path() / "web", here / "web",
                                              here.parent_path() / "share" / "kverti" / "web"};
  for (const std::filesystem::path& folder : candidates) {
    std::error_code ec;
    // With ec, a folder that cannot be examined counts as lacking the file instead of throwing.
    if (std::filesystem::is_regular_file(folder / "kverti.wasm", ec)) return platform::files::NameOf(folder);
  }
  return platform::files::NameOf(candidates[0]);
}

}  // namespace kvtool
