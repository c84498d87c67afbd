// The program's own resource file and its opening at start-up.
#include "shell/program_resources.h"

#include "platform/data_folders.h"
#include "platform/files.h"
#include "resources/palette.h"
#include "shell/exit.h"

namespace shell {

namespace {

// Looks for the resource file by name, makes the one instance kept here the current resource file
// and opens it; errors and picture palettes come back through its overridden methods. The
// program's folder has to be set before the opening, since the search reads it then.
ProgramResourceFile g_resources;
std::string g_program_folder;
std::string g_resource_name;

}  // namespace

std::string FindResourceFile(const std::string& name) {
  const std::string here = platform::files::ResolveName(name);
  // A separator in the name, as in "data/x.pcd", ends the search here, even when no such file
  // exists.
  if (platform::files::FileExists(here) || name.find_first_of("/\\") != std::string::npos) return here;
  for (const std::string& folder : platform::files::DataFoldersBeside(g_program_folder)) {
    const std::string there = platform::files::ResolveName(folder + "/" + name);
    if (platform::files::FileExists(there)) return there;
  }
  return here;
}

void ProgramResourceFile::ReportError(int code) { AbortWithMessage(resources::ResourceErrorMessage(code)); }

void ProgramResourceFile::ApplyPicturePalette(const uint8_t* palette768) {
  resources::ApplyPicturePalette(palette768);
}

void OpenProgramResources(const std::string& name) {
  resources::UseResourceFile(&g_resources);
  // Kept before Open, so that ProgramResourceName already gives the name when the opening fails.
  g_resource_name = FindResourceFile(name);
  g_resources.Open(g_resource_name);
}

void LookBesideProgram(const std::string& folder) { g_program_folder = folder; }

const std::string& ProgramResourceName() { return g_resource_name; }

}  // namespace shell
