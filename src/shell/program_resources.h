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
// in use. Its errors end the program.
void OpenProgramResources(const std::string& name = "kverti.pcd");

}  // namespace shell
