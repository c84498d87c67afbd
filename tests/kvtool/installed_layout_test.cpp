// kvtool laid out as an installation lays it out (PREFIX/bin/kvtool, the
// resource file in PREFIX/share/kverti/) finds the resource file from a
// folder that has none, and draws the same screen as with the file in the
// current folder; without it there, the program's own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../fixtures.h"
#include "base/cp866.h"

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

const fs::path kBin = fs::path(KV_BINARY_DIR) / "bin";

kvtest::CommandRun Play(const fs::path& kvtool, const fs::path& folder) {
  return kvtest::RunCommand("cd '" + folder.string() + "' && '" + kvtool.string() +
                            "' play --keys-text 'Space Esc shot:screen.png' demo.kve 2>&1");
}

}  // namespace

TEST(InstalledLayout, KvtoolFindsTheResourceFileInTheDataFolderOfItsPrefix) {
  kvtest::ScratchFolder scratch;
  const fs::path prefix = scratch.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(kBin / "kvtool", prefix / "bin/kvtool");
  for (const char* folder : {"here", "class"}) {
    fs::create_directories(scratch.path() / folder);
    fs::copy_file(kBin / "lessons/demo.kve", scratch.path() / folder / "demo.kve");
  }
  fs::copy_file(kBin / "KVERTI.PCD", scratch.path() / "here/KVERTI.PCD");

  const kvtest::CommandRun missing = Play(prefix / "bin/kvtool", scratch.path() / "class");
  EXPECT_NE(missing.output.find(base::ToUtf8("Не найден файл KVERTI.PCD"_cp)), std::string::npos) << missing.output;

  fs::create_directories(prefix / "share/kverti");
  fs::copy_file(kBin / "KVERTI.PCD", prefix / "share/kverti/KVERTI.PCD");
  const kvtest::CommandRun installed = Play(prefix / "bin/kvtool", scratch.path() / "class");
  const kvtest::CommandRun beside = Play(prefix / "bin/kvtool", scratch.path() / "here");
  EXPECT_EQ(installed.code, beside.code) << installed.output;
  EXPECT_EQ(installed.output, beside.output);
  ASSERT_TRUE(fs::exists(scratch.path() / "class/screen.png")) << installed.output;
  EXPECT_EQ(kvtest::ReadText(scratch.path() / "class/screen.png"), kvtest::ReadText(scratch.path() / "here/screen.png"));
}
