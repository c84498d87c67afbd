// Appended files put on the disk in the background: every byte written is in
// the file at once, a wait returns once a sync covers it, and the writers of
// several files share the one sync thread without waiting for each other.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../fixtures.h"
#include "platform/files.h"

namespace {

TEST(BackgroundSync, WritesGoToTheFileAtOnceAndWaitsSeeThemSynced) {
  kvtest::ScratchFolder folder;
  platform::files::AppendFile file;
  ASSERT_FALSE(file.Open("protocol.txt"));
  ASSERT_TRUE(file.Write("first\r\n"));
  // Handed to the system before any sync: another reader sees the line.
  EXPECT_EQ(kvtest::ReadText("protocol.txt"), "first\r\n");
  EXPECT_TRUE(file.WaitDurable());
  EXPECT_GE(file.Syncs(), 1u);
  EXPECT_TRUE(file.WaitDurable()) << "nothing new: the wait returns at once";
  ASSERT_TRUE(file.WriteDurably("second\r\n"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(kvtest::ReadText("protocol.txt"), "first\r\nsecond\r\n");
  EXPECT_FALSE(file.Write("after\r\n")) << "a closed file takes nothing";
}

TEST(BackgroundSync, ManyFilesFromManyThreadsLoseNothingAndGroupTheirSyncs) {
  kvtest::ScratchFolder folder;
  constexpr int kFiles = 6, kLines = 300;
  std::vector<uint64_t> syncs(kFiles);
  std::vector<std::thread> writers;
  for (int f = 0; f < kFiles; ++f) {
    writers.emplace_back([f, &syncs] {
      platform::files::AppendFile file;
      ASSERT_FALSE(file.Open("p" + std::to_string(f) + ".txt"));
      for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(file.Write("line " + std::to_string(i) + "\r\n"));
        if (i % 50 == 49) {
          ASSERT_TRUE(file.WaitDurable());
        }
      }
      syncs[static_cast<std::size_t>(f)] = file.Syncs();
      ASSERT_TRUE(file.Close());
    });
  }
  for (std::thread& t : writers) t.join();
  for (int f = 0; f < kFiles; ++f) {
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(kvtest::ReadText("p" + std::to_string(f) + ".txt"), expected) << f;
    // At least one sync a wait; never one for nothing.
    EXPECT_GE(syncs[static_cast<std::size_t>(f)], kLines / 50u) << f;
    EXPECT_LE(syncs[static_cast<std::size_t>(f)], static_cast<uint64_t>(kLines)) << f;
  }
}

}  // namespace
