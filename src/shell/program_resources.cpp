// The program's own resource file and its opening at start-up.
#include "shell/program_resources.h"

#include "platform/files.h"
#include "resources/palette.h"
#include "shell/exit.h"

namespace shell {

namespace {

ProgramResourceFile g_resources;

}  // namespace

void ProgramResourceFile::ReportError(int code) { AbortWithMessage(resources::ResourceErrorMessage(code)); }

void ProgramResourceFile::ApplyPicturePalette(const uint8_t* palette768) {
  resources::ApplyPicturePalette(palette768);
}

void OpenProgramResources(const std::string& name) {
  resources::UseResourceFile(&g_resources);
  g_resources.Open(platform::files::ResolveName(name));
}

}  // namespace shell
