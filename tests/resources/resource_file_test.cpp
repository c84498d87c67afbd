// The resource file's directory walk on sound and damaged files, the lookup
// of entries by name, the loading and streaming sizes, and the program's
// messages for each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pcd_fixture.h"
#include "resources/resource_file.h"
#include "base/cp866.h"

namespace {

using pcdtest::FileOf;
using pcdtest::RawEntry;
using pcdtest::Reported;
using pcdtest::ScratchFolder;
using pcdtest::TestResourceFile;


// Turns a thrown report into its code, with 0 for an action that ends normally. Any other
// exception passes through and fails the test.
int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Reported& r) {
    return r.code;
  }
  return 0;
}

TEST(ResourceDirectory, WalksTheChainAndEndsOnAnyDamage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::string> names;
  };
  std::vector<uint8_t> many;
  for (int i = 0; i < 1100; ++i) {
    // A size of 32 is the header alone, so each entry starts right after the one before. The last
    // 76 of the 1100 lie beyond the row limit.
    const auto e = RawEntry("E" + std::to_string(i), 0, 32, 0);
    many.insert(many.end(), e.begin(), e.end());
  }
  std::vector<std::string> first1024;
  for (int i = 0; i < 1024; ++i) first1024.push_back("E" + std::to_string(i));

  // An entry's size includes its own 32-byte header, so 32 is the least that moves the walk on.
  // The file header takes 80 bytes: an entry there that claims 500 sends the walk to byte 580,
  // past the end, and B, which really starts at 122, is not found. Opening must not report any of
  // this.
  const std::vector<Case> cases = {
      {"header only", FileOf({}), {}},
      {"two entries", FileOf({RawEntry("Sea1", 10, 40, 8), RawEntry("Paper1", 5, 32, 0)}), {"Sea1", "Paper1"}},
      {"size 0 ends the walk", FileOf({RawEntry("A", 1, 33, 1), RawEntry("B", 1, 0, 40)}), {"A"}},
      {"size 31 ends the walk", FileOf({RawEntry("A", 1, 32, 0), RawEntry("B", 1, 31, 40)}), {"A"}},
      {"past the end is kept, nothing after it", FileOf({RawEntry("A", 1, 500, 10), RawEntry("B", 1, 32, 0)}),
       {"A"}},
      {"a cut header is not stored", [] {
         auto f = FileOf({RawEntry("A", 1, 32, 0)});
         const auto b = RawEntry("B", 1, 32, 0);
         // Only 20 of B's 32 header bytes reach the file.
         f.insert(f.end(), b.begin(), b.begin() + 20);
         return f;
       }(), {"A"}},
      {"a file shorter than its header", std::vector<uint8_t>(50, 0), {}},
      {"at most 1024 rows", FileOf({many}), first1024},
      {"a name without its zero is cut at 21", FileOf({RawEntry("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 32, 0)}),
       {"ABCDEFGHIJKLMNOPQRSTU"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    TestResourceFile file;
    file.Open(folder.Write("k.pcd", c.file));
    std::vector<std::string> names;
    for (const auto& row : file.Directory()) names.push_back(row.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(ResourceDirectory, RowsHoldTheHeaderFields) {
  ScratchFolder folder;
  TestResourceFile file;
  file.Open(folder.Write("k.pcd", FileOf({RawEntry("Sea1", 1234, 40, 8, 7), RawEntry("Paper1", 99, 32, 0, 9)})));
  ASSERT_EQ(file.Directory().size(), 2u);
  const auto& b = file.Directory()[1];
  EXPECT_EQ(b.leading[0], 9);
  EXPECT_EQ(b.leading[1], 10);
  EXPECT_EQ(b.decoded_size, 99u);
  EXPECT_EQ(b.entry_size, 32u);
  // The file header is followed by the first entry, whose 40 bytes are 32 of header and 8 of data.
  EXPECT_EQ(b.position, 80u + 40u);
  EXPECT_EQ(file.Directory()[0].position, 80u);
  EXPECT_EQ(file.Directory()[0].decoded_size, 1234u);
}

TEST(ResourceEntries, LookupIsExactAndTakesTheFirstOfAName) {
  ScratchFolder folder;
  auto first = RawEntry("Sprites", 1, 36, 4);
  auto second = RawEntry("Sprites", 2, 36, 4);
  // Byte 32 is the first one after the entry's header. These marks and the decoded sizes 1 and 2
  // tell the twins apart.
  first[32] = 0x11;
  second[32] = 0x22;
  TestResourceFile file;
  file.Open(folder.Write("k.pcd", FileOf({first, second})));

  EXPECT_EQ(file.LoadEntry("Sprites"), 1u);
  // Entries count from 1 here, while Directory() is indexed from 0.
  EXPECT_EQ(file.CurrentEntry(), 1);
  ASSERT_EQ(file.EntryData().size(), 36u);
  EXPECT_EQ(file.EntryData()[0], first[0]);  // the buffer starts with the entry's own header
  EXPECT_EQ(file.EntryData()[32], 0x11);

  // Only the first pass finds an entry loaded; the later ones check that a failed lookup leaves
  // nothing behind.
  for (const char* wrong : {"sprites", "Sprite", "Sprites ", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(CodeOf([&] { file.LoadEntry(wrong); }), resources::kNoSuchEntry);
    EXPECT_FALSE(file.EntryLoaded());  // the previous entry was released first
  }
}

TEST(ResourceEntries, FailuresReportTheirCodes) {
  ScratchFolder folder;
  {
    TestResourceFile file;
    EXPECT_EQ(CodeOf([&] { file.Open(folder.Path("missing.pcd")); }), resources::kCannotOpen);
  }
  {
    TestResourceFile file;
    file.Open(folder.Write("empty.pcd", FileOf({})));
    EXPECT_EQ(CodeOf([&] { file.LoadEntry("Preview"); }), resources::kNoSuchEntry);
  }
  {
    // The entry claims more bytes than the file holds: its read fails.
    TestResourceFile file;
    // Opening succeeds, because the directory keeps an entry that runs past the end. Only loading
    // it asks for 500 bytes where 42 are left.
    file.Open(folder.Write("cut.pcd", FileOf({RawEntry("Preview", 1, 500, 10)})));
    EXPECT_EQ(CodeOf([&] { file.LoadEntry("Preview"); }), resources::kReadFailed);
    EXPECT_FALSE(file.EntryLoaded());
  }
}

TEST(ResourceEntries, LargeEntriesAreReadInPart) {
  struct Case {
    uint32_t size;
    bool streaming;
    std::size_t buffer;
  };
  // 65520 is the largest entry held whole. One byte more turns streaming on, and the buffer then
  // stays at 65520 however large the entry is.
  for (const Case c : {Case{65520, false, 65520}, Case{65521, true, 65520}, Case{200000, true, 65520},
                       Case{32, false, 32}}) {
    SCOPED_TRACE(c.size);
    ScratchFolder folder;
    TestResourceFile file;
    // The data fill the claimed size less the header, so the read cannot fail for want of bytes.
    file.Open(folder.Write("k.pcd", FileOf({RawEntry("Big", 7, c.size, c.size - 32)})));
    EXPECT_EQ(file.LoadEntry("Big"), 7u);
    EXPECT_EQ(file.Streaming(), c.streaming);
    EXPECT_EQ(file.EntryData().size(), c.buffer);
  }
}

TEST(ResourceMessages, EachCodeHasItsMessage) {
  using namespace base::literals;
  // The number in the text is not the code: codes 3 and 6 show #1 and #3.
  EXPECT_EQ(resources::ResourceErrorMessage(1), "Не найден файл KVERTI.PCD"_cp);
  EXPECT_EQ(resources::ResourceErrorMessage(2), "Ошибка чтения файла KVERTI.PCD"_cp);
  EXPECT_EQ(resources::ResourceErrorMessage(3), "Плохой файл KVERTI.PCD (#1)"_cp);
  EXPECT_EQ(resources::ResourceErrorMessage(6), "Плохой файл KVERTI.PCD (#3)"_cp);
}

}  // namespace
