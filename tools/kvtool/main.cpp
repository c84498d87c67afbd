// kvtool: the tools around the executor, one program with subcommands.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "kverti_version.h"
#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "shell/program_resources.h"
#include "translate.h"

namespace kvtool {

namespace {
void PrintHelp() {
  std::cout << Tr("Usage: kvtool COMMAND [ARGUMENTS]") << "\n\n"
            << Tr("Tools for the executor's lessons, pictures and fonts.") << "\n\n"
            << "  --version  " << Tr("the version of kvtool") << "\n\n"
            << Tr("Commands:") << "\n";
  for (const Command& c : Commands()) {
    std::printf("  %-10s %s\n", c.name, Tr(c.summary));
    if (c.details != nullptr) {
      // Each line of the details is indented under the summary.
      std::string_view rest(Tr(c.details));
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        std::printf("  %-10s %.*s\n", "", static_cast<int>(line.size()), line.data());
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      }
    }
  }
  std::cout << "\n" << Tr("'kvtool COMMAND --help' tells more about each.") << "\n";
}
}  // namespace

}  // namespace kvtool

int main(int argc, char** argv) {
  kvtool::StartTranslations();
  std::vector<std::string> args = platform::dos::CommandLineArguments(argc, argv);
  // KVERTI.PCD may lie beside kvtool, or in the data folder of an
  // installation, as well as in the current folder.
  shell::LookBesideProgram(platform::files::ExecutableFolder());
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    kvtool::PrintHelp();
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "kvtool " KVERTI_VERSION "\n";
    return 0;
  }
  for (const kvtool::Command& c : kvtool::Commands()) {
    if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::cerr << kvtool::Tr("kvtool: unknown command '{0}' (see kvtool --help)", {args[0]}) << "\n";
  return 2;
}
