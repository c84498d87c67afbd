// The program's own resource file: its errors end the program through the
// single exit with their messages, and its name is found whatever its case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../resources/pcd_fixture.h"
#include "platform/host.h"
#include "resources/resource_file.h"
#include "shell/exit.h"
#include "shell/program_resources.h"

namespace {

using pcdtest::FileOf;
using pcdtest::RawEntry;
using pcdtest::ScratchFolder;

// The program's store ends the program with the message on the console.
TEST(ResourceMessages, TheProgramEndsThroughTheSingleExit) {
  pcdtest::QuietHost host;
  platform::SetHost(&host);
  ScratchFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Folder());
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    shell::OpenProgramResources();
  } catch (const shell::ProgramExit& e) {
    code = e.code;
  }
  const std::string missing = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(missing.find("Не найден файл KVERTI.PCD"), std::string::npos) << missing;

  // The name is found whatever its case; a bad picture then ends with #3.
  folder.Write("KVERTI.PCD", FileOf({RawEntry("Preview", 800, 36, 4)}));
  shell::OpenProgramResources();
  EXPECT_EQ(resources::Resources().Directory().size(), 1u);
  resources::Resources().LoadEntry("Preview");
  testing::internal::CaptureStdout();
  code = -1;
  try {
    resources::Resources().DrawPicture(false);
  } catch (const shell::ProgramExit& e) {
    code = e.code;
  }
  const std::string bad = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(bad.find("Плохой файл KVERTI.PCD (#3)"), std::string::npos) << bad;
  resources::Resources().Close();
  std::filesystem::current_path(previous);
  platform::SetHost(nullptr);
}

}  // namespace
