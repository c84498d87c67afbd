// The font compiler: small art files in, the three font records out (drawing
// layout for fonts 1 and 2, row layout for font 3, which the program then
// converts), and malformed art refused with the file and line named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raster/fonts.h"

namespace fs = std::filesystem;

namespace {

// Both tests write small art files into a scratch folder, run the built compiler on them through
// the shell, and judge it by the exit status, the error text and the bytes read back out of the
// C++ source it generated. Those three results travel together in this struct. When no source was
// written, records is empty, so its size must be checked before it is indexed.
struct CompilerRun {
  int status;
  std::string errors;
  std::vector<std::vector<uint8_t>> records;  // the three arrays of the generated source
};

class FontCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps two runs of the tests at once apart.
    dir_ = fs::temp_directory_path() / ("fontc_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a killed run with the same process number would mix old files into this
    // test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // compiler starts. Existing art is overwritten, which the loop over malformed cases relies on.
  void WriteArt(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  CompilerRun Compile() {
    const fs::path out = dir_ / "fonts_data.cpp";
    const fs::path err = dir_ / "errors.txt";
    const std::string command = std::string("\"") + KV_BINARY_DIR + "/tools/fontc\" \"" + out.string() + "\" \"" +
                                (dir_ / "font1.txt").string() + "\" \"" + (dir_ / "font2.txt").string() + "\" \"" +
                                (dir_ / "font3.txt").string() + "\" 2>\"" + err.string() + "\"";
    CompilerRun run;
    // This is the raw status from the shell, so the tests only compare it with zero.
    run.status = std::system(command.c_str());
    std::ifstream e(err);
    std::stringstream text;
    text << e.rdbuf();
    run.errors = text.str();
    std::ifstream source(out);
    std::string line;
    while (std::getline(source, line)) {
      // Bytes go to the array opened last, so an opening line has to come before its first hex
      // word. A word such as "0x1F," gives 31, because stoi stops at the comma.
      if (line.find("= {") != std::string::npos) run.records.emplace_back();
      std::istringstream words(line);
      std::string word;
      while (words >> word)
        if (word.rfind("0x", 0) == 0) run.records.back().push_back(static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
    }
    return run;
  }

  fs::path dir_;
};

TEST_F(FontCompiler, ArtBecomesTheRecordsAndFontThreeConvertsBackToItsColumns) {
  WriteArt("font1.txt",
           "# the small face\n\nfont 8 8\ncode 41\n"
           "#......#\n.#....#.\n..#..#..\n...##...\n...##...\n..#..#..\n.#....#.\n#.......\n"
           "# a comment between glyphs\ncode ff\n........\n........\n........\n........\n"
           "........\n........\n........\n.......#\n");
  std::string font3 = "font 16 16\r\ncode 10\r\n";
  // The diagonal gives each row its own pixel and crosses from the left byte to the right one at
  // row 8; the extra pixel puts ink in both halves of row 2.
  for (int j = 0; j < 16; ++j) {
    std::string row(16, '.');
    row[j] = '#';
    if (j == 2) row[12] = '#';
    font3 += "  " + row + "  \r\n";  // spaces around a row and CR line ends are allowed
  }
  WriteArt("font3.txt", font3);
  const CompilerRun run = Compile();
  ASSERT_EQ(run.status, 0) << run.errors;
  // No test writes font2.txt: its absence is reported, yet the run succeeds and the record stays
  // blank after its header.
  EXPECT_NE(run.errors.find("font2.txt"), std::string::npos) << "a missing file is named";
  ASSERT_EQ(run.records.size(), 3u);
  ASSERT_EQ(run.records[0].size(), raster::kFont1RecordBytes);
  ASSERT_EQ(run.records[1].size(), raster::kFont2RecordBytes);
  ASSERT_EQ(run.records[2].size(), raster::kFont3RecordBytes);

  const std::vector<uint8_t> header1 = {0xAA, 0x55, 8, 0, 8, 0, 8, 0};
  EXPECT_EQ(std::vector<uint8_t>(run.records[0].begin(), run.records[0].begin() + 8), header1);
  // The last row is 0x80 where the first is 0x81, so a glyph turned upside down or mirrored would
  // not match.
  const std::vector<uint8_t> a = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(run.records[0].begin() + 8 + 0x41 * 8, run.records[0].begin() + 8 + 0x42 * 8), a);
  EXPECT_EQ(run.records[0][8 + 0xFF * 8 + 7], 0x01);
  for (std::size_t i = 8; i < run.records[1].size(); ++i) ASSERT_EQ(run.records[1][i], 0) << "font 2 is blank";

  // Font 3 comes as row words, little-endian, bit 15 the leftmost pixel.
  std::vector<uint8_t> record = run.records[2];
  EXPECT_EQ(record[0], 0xAA);
  EXPECT_EQ(record[1], 0x55);
  // This points into the record, and the conversion works in place, so the same pointer later
  // reads the converted glyph.
  const uint8_t* glyph = record.data() + 8 + 0x10 * 32;
  EXPECT_EQ(glyph[0], 0x00);  // row 0: pixel 0 only, in the high byte
  EXPECT_EQ(glyph[1], 0x80);
  // Pixels 2 and 12 are bits 13 and 3, making the word 0x2008, stored low byte first.
  EXPECT_EQ(glyph[4], 0x08);  // row 2: pixels 2 and 12
  EXPECT_EQ(glyph[5], 0x20);
  raster::ConvertToDrawingLayout(record.data());
  EXPECT_EQ(record[0], 0x55);
  EXPECT_EQ(record[1], 0xAA);
  for (int j = 0; j < 16; ++j) {
    // The converted glyph holds 16 left bytes, then 16 right bytes. Row 9 is 0 on the left and
    // 0x40 on the right.
    const int left = j < 8 ? (0x80 >> j) : 0;
    const int right = (j >= 8 ? (0x80 >> (j - 8)) : 0) | (j == 2 ? 0x08 : 0);
    EXPECT_EQ(glyph[j], left) << "left column, row " << j;
    EXPECT_EQ(glyph[16 + j], right) << "right column, row " << j;
  }
}

TEST_F(FontCompiler, MalformedArtFailsNamingFileAndLine) {
  // Each row takes nine characters with its line end, so the first 27 are three whole rows.
  const std::string rows8 = "........\n........\n........\n........\n........\n........\n........\n........\n";
  struct Case {
    const char* what;
    std::string art;
    const char* where;
  };
  const Case cases[] = {
      {"row too narrow", "font 8 8\ncode 41\n.......\n", "font1.txt:3:"},
      {"row too wide", "font 8 8\ncode 41\n" + rows8.substr(0, 27) + "#........\n", "font1.txt:6:"},
      {"unknown line", "font 8 8\nglyph 41\n", "font1.txt:2:"},
      {"other size", "# c\nfont 8 16\n", "font1.txt:2:"},
      {"no size", "# only a comment\n", "font1.txt:1:"},
      {"too few rows", "font 8 8\ncode 41\n" + rows8.substr(0, 27) + "code 42\n" + rows8, "font1.txt:2:"},
      {"too few rows at the end", "font 8 8\ncode 41\n........\n", "font1.txt:2:"},
      {"too many rows", "font 8 8\ncode 41\n" + rows8 + "..#.....\n", "font1.txt:11:"},
      {"bad code", "font 8 8\ncode 4G\n", "font1.txt:2:"},
      {"long code", "font 8 8\ncode 041\n", "font1.txt:2:"},
      {"code twice", "font 8 8\ncode 41\n" + rows8 + "code 41\n", "font1.txt:11:"},
      {"row before size", "........\n", "font1.txt:1:"},
      {"odd character", "font 8 8\ncode 41\n...o....\n", "font1.txt:3:"},
  };
  for (const Case& c : cases) {
    WriteArt("font1.txt", c.art);
    // Clearing the output keeps one case that wrongly produced a source from failing the cases
    // after it.
    fs::remove(dir_ / "fonts_data.cpp");
    const CompilerRun run = Compile();
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.errors.find(c.where), std::string::npos) << c.what << ": " << run.errors;
    EXPECT_FALSE(fs::exists(dir_ / "fonts_data.cpp")) << c.what;
  }
}

}  // namespace
