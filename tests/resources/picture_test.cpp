// The picture decoder: single blocks with every command form and every way a
// block can be bad, and whole pictures written by a hand-made encoder (stored
// and compressed blocks, overlapping copies, rows split across blocks, empty
// blocks, an entry streamed from the file) drawn byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pcd_fixture.h"
#include "resources/picture.h"
#include "resources/resource_file.h"

namespace {

using pcdtest::BlockWriter;
using pcdtest::PictureBytes;
using pcdtest::ReadRows;
using pcdtest::Reported;
using pcdtest::ScratchFolder;
using pcdtest::StoredBlock;
using pcdtest::TestResourceFile;

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Copy offsets count from the start of the block's output, not back from the write position. After
// "xyz12", Copy8(3, 2) appends "12" and Copy16(1, 3) then appends "yz1". Copy16(0, 7) after "ab"
// has to run byte by byte from the front, because it reads bytes it has just written.
TEST(DecodeBlock, ProducesWhatItsCommandsSay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<uint8_t> output;
  };
  const std::vector<uint8_t> abc = Bytes("abc");
  const std::vector<Case> cases = {
      {"empty block", {0, 0}, {}},
      {"stored block", StoredBlock(abc.data(), 3), abc},
      {"one literal repeated by a copy from 0", BlockWriter().Lit6(Bytes("A")).Copy8(0, 5).Block(), Bytes("AAAAAA")},
      {"overlapping copy repeats a pattern", BlockWriter().Lit6(Bytes("ab")).Copy16(0, 7).Block(), Bytes("ababababa")},
      {"long literal form and a copy from the middle",
       BlockWriter().Lit14(Bytes("xyz12")).Copy8(3, 2).Copy16(1, 3).Block(), Bytes("xyz1212yz1")},
      {"zero-length commands produce nothing",
       BlockWriter().Lit6({}).Lit6(Bytes("q")).Copy8(0, 0).Lit14({}).Copy16(0, 1).Block(), Bytes("qq")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = c.block;
    data.push_back(0x77);  // the next block's first byte, which must stay unread
    // The longest expected output is ten bytes, so out[n] below lies inside the 64 and keeps the
    // fill unless the decoder wrote too far.
    std::vector<uint8_t> out(64, 0x5A);
    std::size_t pos = 0;
    const long n = resources::DecodeBlock(data.data(), data.size(), pos, out.data(), out.size());
    ASSERT_EQ(n, static_cast<long>(c.output.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.output);
    EXPECT_EQ(out[n], 0x5A);
    // pos must move past the length word and all the commands, since the next block is read from
    // there.
    EXPECT_EQ(pos, c.block.size());
  }
}

TEST(DecodeBlock, RefusesBadBlocksWithoutWritingPastThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::size_t capacity;
  };
  const std::vector<uint8_t> ten(10, 1);
  // Rewrites the length word, low byte first, and leaves the commands alone, so that a block
  // yielding five bytes can claim three.
  auto with_length = [](std::vector<uint8_t> block, int length) {
    block[0] = static_cast<uint8_t>(length);
    block[1] = static_cast<uint8_t>(length >> 8);
    return block;
  };
  // A copy must start below the number of bytes produced so far: after one literal byte, offset 0
  // is valid and offset 1 is refused. The capacity cases offer room for nine bytes to a block of
  // ten.
  const std::vector<Case> cases = {
      {"copy from the byte being written", BlockWriter().Lit6(Bytes("A")).Copy8(1, 2).Block(), 64},
      {"copy before anything is produced", BlockWriter().Copy8(0, 2).Block(), 64},
      {"literal passes the length", with_length(BlockWriter().Lit6(Bytes("abcde")).Block(), 3), 64},
      {"copy passes the length", with_length(BlockWriter().Lit6(Bytes("a")).Copy16(0, 300).Block(), 20), 64},
      {"commands end before the length", with_length(BlockWriter().Lit6(Bytes("ab")).Block(), 4), 64},
      {"literal runs past the data", [] {
         auto b = BlockWriter().Lit14(Bytes("abcdef")).Block();
         b.resize(b.size() - 2);
         return b;
       }(), 64},
      {"copy command cut short", [] {
         auto b = BlockWriter().Lit6(Bytes("a")).Copy16(0, 4).Block();
         b.pop_back();
         return b;
       }(), 64},
      {"stored block larger than the room", StoredBlock(ten.data(), 10), 9},
      {"stored block runs past the data", [&] {
         auto b = StoredBlock(ten.data(), 10);
         b.pop_back();
         return b;
       }(), 64},
      {"compressed block larger than the room", BlockWriter().Lit6(ten).Block(), 9},
      {"no length", {0x05}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is 16 bytes longer than the capacity the decoder is told, so an overrun lands in
    // memory the test owns and shows as a changed fill byte.
    std::vector<uint8_t> out(c.capacity + 16, 0x5A);
    std::size_t pos = 0;
    EXPECT_EQ(resources::DecodeBlock(c.block.data(), c.block.size(), pos, out.data(), c.capacity), -1);
    for (std::size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << i;
  }
}

// The rows of a test picture: runs, repeats of the row above and noise, so
// that the hand-made encoder below uses every command form.
std::vector<uint8_t> TestRows(int w, int h, unsigned seed) {
  // The standard fixes the sequence of mt19937, so a seed gives the same rows on every run and
  // platform.
  std::mt19937 random(seed);
  const int r = 4 * w;
  std::vector<uint8_t> rows(static_cast<std::size_t>(r) * h);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < r; ++i) {
      uint8_t& b = rows[static_cast<std::size_t>(y) * r + i];
      // This takes rows 3, 10, 17 and so on, and relies on rows being filled from the top. In the
      // others the first 20 of every 50 bytes hold the row number and the remaining 30 are noise.
      if (y % 7 == 3 && y > 0) b = rows[static_cast<std::size_t>(y - 1) * r + i];  // a row like the one above
      else if (i % 50 < 20) b = static_cast<uint8_t>(y);                          // a run
      else b = static_cast<uint8_t>(random());
    }
  return rows;
}

// Another encoder than ours: runs become overlapping copies one byte back,
// repeats of the row above become copies a row back, the rest literals; the
// command forms alternate so that all four appear. `forms` counts each form
// (0: short literal, 1: long literal, 2: copy with a byte length, 3: with a word).
std::vector<uint8_t> HandBlock(const uint8_t* s, int n, int row_bytes, int forms[4]) {
  BlockWriter w;
  int turn = 0;
  int i = 0;
  // Counts the bytes from `at` on that equal the byte just before it, which is what a copy from at
  // - 1 reproduces. In "AAAAA" position 1 gives 4 and position 0 gives 0, having nothing before
  // it.
  auto run_at = [&](int at) {
    int k = 0;
    while (at > 0 && at + k < n && s[at + k] == s[at - 1]) ++k;
    return k;
  };
  // Copies reach only into the same block, so nothing counts as a repeat until row_bytes of this
  // block lie behind `at`.
  auto repeat_at = [&](int at) {
    int k = 0;
    while (at >= row_bytes && at + k < n && s[at + k] == s[at + k - row_bytes]) ++k;
    return k;
  };
  while (i < n) {
    const int run = run_at(i), repeat = repeat_at(i);
    if (run >= 4 || repeat >= 4) {
      const int length = std::min(std::max(run, repeat), 600);
      // On a tie the run wins. Neither offset can be negative: a run needs i > 0, and a longer
      // repeat needs i >= row_bytes.
      const int offset = run >= repeat ? i - 1 : i - row_bytes;
      // A length over 255 leaves the counter alone as well, because && stops before turn++.
      if (length <= 255 && turn++ % 2 == 0) {
        w.Copy8(offset, length);
        ++forms[2];
      } else {
        w.Copy16(offset, length);
        ++forms[3];
      }
      i += length;
      continue;
    }
    // Byte i is taken without a test, since no copy of 4 or more starts there, so each literal
    // moves on by at least one byte. It ends at 63 bytes or just before a worthwhile copy.
    int j = i + 1;
    while (j < n && j - i < 63 && run_at(j) < 4 && repeat_at(j) < 4) ++j;
    std::vector<uint8_t> literal(s + i, s + j);
    if (turn++ % 2 == 0) {
      w.Lit6(literal);
      ++forms[0];
    } else {
      w.Lit14(literal);
      ++forms[1];
    }
    i = j;
  }
  return w.Block();
}

// One part of a hand-made picture: `size` decoded bytes, stored or compressed
// (size 0: an empty block).
struct Part {
  int size;
  bool stored;
};

// Cuts the picture into consecutive parts and joins their blocks, without an entry header. `forms`
// is only added to, so the caller must zero it first.
std::vector<uint8_t> HandEntry(const std::vector<uint8_t>& picture, int row_bytes, const std::vector<Part>& parts,
                               int forms[4]) {
  std::vector<uint8_t> blocks;
  std::size_t at = 0;
  for (const Part& p : parts) {
    std::vector<uint8_t> b;
    if (p.size == 0) b = {0, 0};
    else if (p.stored) b = StoredBlock(picture.data() + at, p.size);
    else b = HandBlock(picture.data() + at, p.size, row_bytes, forms);
    blocks.insert(blocks.end(), b.begin(), b.end());
    at += p.size;
  }
  EXPECT_EQ(at, picture.size()) << "the parts must cover the picture";
  return blocks;
}

std::string WriteFile(const ScratchFolder& folder, const std::string& name, uint32_t decoded,
                      const std::vector<uint8_t>& blocks) {
  return folder.Write("k.pcd", resources::WriteResourceImage({{name, decoded, blocks}}));
}

// GoogleTest builds a new fixture object for each test. A test that draws several times has to
// clear the screen itself in between.
class PictureDrawing : public testing::Test {
 protected:
  void SetUp() override { pcdtest::FreshScreen(); }
  ScratchFolder folder_;
};

TEST_F(PictureDrawing, HandMadeBlocksDrawByteForByte) {
  // 40 bytes a row per plane: 160 decoded bytes a row, 60 rows.
  const int w = 40, h = 60, x = 5, y = 200;
  const std::vector<uint8_t> rows = TestRows(w, h, 1);
  // 777 bytes of header and palette and 60 * 160 = 9600 bytes of rows make 10 377, the sum of the
  // parts below. The 900-byte part gives five rows and carries 100 bytes, which the next 1660
  // complete to exactly 11 rows. The 3000 leave 120 and the 2000 leave 40, which must survive the
  // empty block.
  const std::vector<uint8_t> picture = PictureBytes(x, y, w, h, rows);
  // Header and palette stored on their own; a block that ends 100 bytes into
  // a row; an empty block; blocks that start with a carried part of a row.
  const std::vector<Part> parts = {{777, true}, {900, false}, {0, false}, {1660, false},
                                   {3000, true}, {2000, false}, {0, false}, {2040, false}};
  int forms[4] = {};
  TestResourceFile file;
  file.Open(WriteFile(folder_, "Sea1", static_cast<uint32_t>(picture.size()), HandEntry(picture, 4 * w, parts, forms)));
  // Checks the test data: a change to TestRows or to the parts could otherwise leave a command
  // form untried unnoticed.
  for (int f = 0; f < 4; ++f) EXPECT_GT(forms[f], 0) << "command form " << f << " unused";

  file.LoadEntry("Sea1");
  file.DrawPicture(false);
  EXPECT_TRUE(file.DrawingComplete());
  EXPECT_EQ(ReadRows(x, y, w, h), rows);
  EXPECT_EQ(ReadRows(x, y + h, w, 1), std::vector<uint8_t>(4 * w, 0)) << "a row below the picture was drawn";
  EXPECT_EQ(file.palette_calls, 0);

  // A loaded entry that is not streamed draws again from its start.
  pcdtest::FreshScreen();
  file.DrawPicture(true);
  EXPECT_EQ(ReadRows(x, y, w, h), rows);
  EXPECT_TRUE(file.EntryLoaded());

  // Our encoder's blocks of the same picture draw the same.
  pcdtest::FreshScreen();
  TestResourceFile ours;
  ours.Open(folder_.Write("ours.pcd", resources::WriteResourceImage(
                                          {{"Sea1", static_cast<uint32_t>(picture.size()), resources::EncodePicture(picture)}})));
  ours.LoadEntry("Sea1");
  ours.DrawPicture(false);
  EXPECT_EQ(ReadRows(x, y, w, h), rows);
}

TEST_F(PictureDrawing, PaletteIsHandedOverBeforeTheFirstRow) {
  const int w = 2, h = 3;
  const std::vector<uint8_t> rows(4 * w * h, 0xFF);
  const std::vector<uint8_t> picture = PictureBytes(0, 0, w, h, rows);
  TestResourceFile file;
  file.Open(WriteFile(folder_, "Preview", static_cast<uint32_t>(picture.size()), StoredBlock(picture.data(), picture.size())));
  file.LoadEntry("Preview");
  file.DrawPicture(true);
  ASSERT_EQ(file.palette_calls, 1);
  EXPECT_FALSE(file.drawn_before_palette);
  // The palette is the 768 bytes after a 9-byte header, which puts the first row at byte 777.
  EXPECT_EQ(file.palette, std::vector<uint8_t>(picture.begin() + 9, picture.begin() + 777));
  EXPECT_EQ(ReadRows(0, 0, w, h), rows);
}

TEST_F(PictureDrawing, EntriesLargerThanTheBufferAreStreamed) {
  // 320 decoded bytes a row, 300 rows: 96 000 bytes of noise, so that the
  // stored blocks make an entry well beyond the 65 520-byte buffer.
  const int w = 80, h = 300, y = 100;
  const std::vector<uint8_t> rows = TestRows(w, h, 2);
  const std::vector<uint8_t> picture = PictureBytes(0, y, w, h, rows);
  std::vector<Part> parts = {{777 + 2000, false}};
  int carried = 2000 % 320;
  std::size_t at = 777 + 2000;
  // Carried and new bytes together come to 9216 less 1500 * (k % 5), until the picture ends. For k
  // = 0 the block has 9216 - 80 = 9136 bytes and leaves 9216 % 320 = 256; for k = 1 it has 9216 -
  // 256 - 1500 = 7460 and leaves 36. Blocks 1, 4, 7 and so on are compressed.
  for (int k = 0; at < picture.size(); ++k) {
    // Varying block sizes, each with its carried part at least a row and at
    // most the work area.
    int size = std::min<int>(9216 - carried - (k % 5) * 1500, static_cast<int>(picture.size() - at));
    parts.push_back({size, k % 3 != 1});
    at += size;
    carried = (carried + size) % 320;
  }
  int forms[4] = {};
  const std::vector<uint8_t> blocks = HandEntry(picture, 4 * w, parts, forms);
  // The 32 bytes are the entry's header, which counts towards its size. If compression shrank the
  // entry to fit the buffer, streaming would go untested.
  ASSERT_GT(blocks.size() + 32, 65520u);

  TestResourceFile file;
  file.Open(WriteFile(folder_, "Preview", static_cast<uint32_t>(picture.size()), blocks));
  file.LoadEntry("Preview");
  EXPECT_TRUE(file.Streaming());
  file.DrawPicture(false);
  EXPECT_TRUE(file.DrawingComplete());
  EXPECT_EQ(ReadRows(0, y, w, h), rows);
  EXPECT_FALSE(file.EntryLoaded()) << "a streamed entry is released once drawn";
}

// Damage after the first block ends the drawing; the rows before it stay.
TEST_F(PictureDrawing, DamagedDataEndsTheDrawingKeepingItsRows) {
  const int w = 4, h = 20, r = 16, x = 2, y = 10;
  // At 16 bytes a row TestRows makes no noise: each row holds its own number, or the number above
  // in rows 3, 10 and 17. Rows 5 and 10, the first ones expected missing, are therefore not zero
  // and would show.
  const std::vector<uint8_t> rows = TestRows(w, h, 3);
  const std::vector<uint8_t> picture = PictureBytes(x, y, w, h, rows);
  const std::vector<uint8_t> first = StoredBlock(picture.data(), 777 + 5 * r);       // rows 0..4
  const std::vector<uint8_t> second = StoredBlock(picture.data() + 777 + 5 * r, 5 * r);  // rows 5..9
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> blocks;
    uint32_t decoded;
    int rows_kept;
  };
  const uint32_t size = static_cast<uint32_t>(picture.size());
  // The claimed size is looked at between blocks, not rows. With 777 + 7 * 16 = 889 bytes claimed,
  // the first block reaches 857 and the second 937, so ten rows are drawn and the third block is
  // not.
  const std::vector<Case> cases = {
      {"a copy from beyond what the block produced", join({first, second, BlockWriter().Lit6({1}).Copy8(5, 3).Block()}),
       size, 10},
      {"a literal that passes the block's length", join({first, [] {
                                                           auto b = BlockWriter().Lit6(std::vector<uint8_t>(20, 1)).Block();
                                                           b[0] = 16;
                                                           return b;
                                                         }()}),
       size, 5},
      {"data that ends before the last row", join({first, second}), size, 10},
      {"a block cut off by the end of the entry", [&] {
         auto b = join({first, second, StoredBlock(picture.data() + 777 + 10 * r, 10 * r)});
         // Seven of the block's 160 row bytes are missing, yet none of its complete rows may
         // appear.
         b.resize(b.size() - 7);
         return b;
       }(), size, 10},
      {"a decoded size that claims too little", join({first, second, StoredBlock(picture.data() + 777 + 10 * r, 10 * r)}),
       777 + 7 * r, 10},
      {"only empty blocks after the first", join({first, {0, 0}, {0, 0}}), size, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcdtest::FreshScreen();
    TestResourceFile file;
    file.Open(WriteFile(folder_, "Paper1", c.decoded, c.blocks));
    file.LoadEntry("Paper1");
    // Nothing may be thrown here: damage after the first block ends the drawing quietly, while a
    // bad first block is reported, as the next test shows.
    file.DrawPicture(false);
    EXPECT_FALSE(file.DrawingComplete());
    const std::vector<uint8_t> kept(rows.begin(), rows.begin() + c.rows_kept * r);
    EXPECT_EQ(ReadRows(x, y, w, c.rows_kept), kept);
    EXPECT_EQ(ReadRows(x, y + c.rows_kept, w, h - c.rows_kept), std::vector<uint8_t>((h - c.rows_kept) * r, 0));
  }
}

TEST_F(PictureDrawing, AFirstBlockWithoutTheHeaderIsABadFile) {
  const std::vector<uint8_t> picture = PictureBytes(0, 0, 1, 1, {1, 2, 3, 4});
  struct Case {
    const char* what;
    std::vector<uint8_t> blocks;
  };
  const std::vector<Case> cases = {
      {"too short for header and palette", StoredBlock(picture.data(), 776)},
      {"does not decode", BlockWriter().Copy8(0, 5).Block()},
      {"no block at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestResourceFile file;
    file.Open(WriteFile(folder_, "Sprites", static_cast<uint32_t>(picture.size()), c.blocks));
    file.LoadEntry("Sprites");
    int code = 0;
    try {
      // Opening and loading accept these entries; the report comes only from the drawing.
      file.DrawPicture(true);
    } catch (const Reported& r) {
      code = r.code;
    }
    EXPECT_EQ(code, resources::kBadPicture);
    EXPECT_EQ(file.palette_calls, 0);
  }
}

TEST_F(PictureDrawing, OddHeadersDrawNothingAndEnd) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {-3, 5}, {4, -2}, {3000, 1}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    pcdtest::FreshScreen();
    const std::vector<uint8_t> picture = PictureBytes(0, 0, w, h, std::vector<uint8_t>(100, 0xFF));
    TestResourceFile file;
    // The claimed size is far above what the one block decodes to, so the drawing must also end
    // when the blocks run out.
    file.Open(WriteFile(folder_, "Sea2", 100000, StoredBlock(picture.data(), picture.size())));
    file.LoadEntry("Sea2");
    file.DrawPicture(false);
    EXPECT_FALSE(TestResourceFile::AnyPixelSet());
  }
}

TEST_F(PictureDrawing, NothingLoadedDrawsNothing) {
  TestResourceFile file;
  // Drawing with no file opened returns without a report, even when the palette is asked for.
  file.DrawPicture(true);
  EXPECT_EQ(file.palette_calls, 0);
  EXPECT_FALSE(TestResourceFile::AnyPixelSet());
}

}  // namespace
