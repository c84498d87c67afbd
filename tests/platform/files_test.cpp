// The tools' safe writing of files: the whole new file or the old one, never
// through a link, a device or a folder that stands at the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "platform/file_identity.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

TEST(SafeWrite, ReplacesThePlainFileWholeAndRefusesWhatIsNoPlainFile) {
  kvtest::ScratchFolder folder;
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  EXPECT_EQ(platform::files::WriteFileSafely("OUT.PCD", bytes), "");
  EXPECT_EQ(kvtest::ReadText("OUT.PCD"), "new");
  kvtest::WriteBytes("OUT.PCD", {'o', 'l', 'd', '!'});
  EXPECT_EQ(platform::files::WriteFileSafely("OUT.PCD", bytes), "");
  EXPECT_EQ(kvtest::ReadText("OUT.PCD"), "new");
  // Nothing is left beside it.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"OUT.PCD"}));

  kvtest::WriteBytes("victim", {'k', 'e', 'e', 'p'});
  fs::create_symlink("victim", "LINK.PCD");
  fs::create_directory("FOLDER.PCD");
  for (const char* target : {"LINK.PCD", "FOLDER.PCD", "/dev/null"}) {
    const std::string error = platform::files::WriteFileSafely(target, bytes);
    EXPECT_NE(error.find(target), std::string::npos) << error;
  }
  EXPECT_EQ(kvtest::ReadText("victim"), "keep");
  EXPECT_TRUE(fs::is_symlink("LINK.PCD"));
  // A folder that does not exist is a clear error too.
  EXPECT_NE(platform::files::WriteFileSafely("no/such/folder/OUT", bytes), "");
}

TEST(SafeWrite, AReplacedFileKeepsItsPermissionsAndLongNamesStillWork) {
  kvtest::ScratchFolder folder;
  kvtest::WriteBytes("OUT.PCD", {'o', 'l', 'd'});
  fs::permissions("OUT.PCD", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::files::WriteFileSafely("OUT.PCD", {'n', 'e', 'w'}), "");
  EXPECT_EQ(fs::status("OUT.PCD").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A name as long as a folder entry may be: the temporary beside it must
  // not be longer.
  const std::string longest(255, 'n');
  EXPECT_EQ(platform::files::WriteFileSafely(longest, {'x'}), "");
  EXPECT_EQ(kvtest::ReadText(longest), "x");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"OUT.PCD", longest}));
}

TEST(Files, SameFileAndATornLastLine) {
  kvtest::ScratchFolder folder;
  kvtest::WriteBytes("a.txt", {'l', 'i', 'n', 'e', '\r', '\n'});
  kvtest::WriteBytes("torn.txt", {'l', 'i', 'n'});
  fs::create_hard_link("a.txt", "b.txt");
  EXPECT_TRUE(platform::files::SameFile("a.txt", "b.txt"));
  EXPECT_TRUE(platform::files::SameFile("a.txt", "./a.txt"));
  EXPECT_FALSE(platform::files::SameFile("a.txt", "torn.txt"));
  EXPECT_FALSE(platform::files::SameFile("a.txt", "missing.txt"));
  EXPECT_FALSE(platform::files::EndsWithinLine("a.txt"));
  EXPECT_TRUE(platform::files::EndsWithinLine("torn.txt"));
  kvtest::WriteBytes("empty.txt", {});
  EXPECT_FALSE(platform::files::EndsWithinLine("empty.txt"));
  EXPECT_FALSE(platform::files::EndsWithinLine("missing.txt"));
}

// The names Windows keeps for devices, refused as outputs on every system.
TEST(Files, DeviceNamesInAnyCaseWithAnyExtensionInAnyFolder) {
  for (const char* name : {"con", "CON", "nul.txt", "Aux.log.bak", "prn", "com1", "COM9.png", "lpt1.x", "LPT9",
                           "conin$", "CONOUT$.txt", "aux .txt", "com1:", "folder/nul.txt", "c:\\dir\\Con.txt",
                           "nul/x.txt"})
    EXPECT_TRUE(platform::files::IsDeviceName(name)) << name;
  for (const char* name : {"", "console.txt", "com0", "com10", "lpt", "com", "nul_", "anul.txt", "auxiliary",
                           "my.con", "x/connect/y.txt", "./protocol.txt", "../lesson.kve"})
    EXPECT_FALSE(platform::files::IsDeviceName(name)) << name;
}

}  // namespace
