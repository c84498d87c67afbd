// The program's own resource file: its errors end the program with their
// messages, and a picture's palette becomes the fade-in target.
#pragma once

#include <string>

#include "resources/resource_file.h"

namespace shell {

class ProgramResourceFile final : public resources::ResourceFile {
 public:
  void ReportError(int code) override;
  void ApplyPicturePalette(const uint8_t* palette768) override;
};

// Opens the program's resource file (found whatever the case of its name;
// "kverti.pcd" in the current directory unless another is given) and puts it
// in use. Its errors end the program. A name without a folder that is not in
// the current directory is looked for beside the program and in the
// installation's data folder (platform/data_folders.h), when the program has
// named its folder with LookBesideProgram.
void OpenProgramResources(const std::string& name = "kverti.pcd");

// The folder of the program's executable, from which the data folders are
// found (the programs set it; empty: the current directory only).
void LookBesideProgram(const std::string& folder);

// The file OpenProgramResources opens for that name: the resource file in
// the current directory, else in the first data folder that has one, else
// the name as it is in the current directory (for the message that it is
// not found).
std::string FindResourceFile(const std::string& name);

// The name of the resource file as it was opened (or tried); empty before.
const std::string& ProgramResourceName();

}  // namespace shell
