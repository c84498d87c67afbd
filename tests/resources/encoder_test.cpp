// Our encoder: on varied pictures its blocks decode back to the same bytes,
// each within the limits of the drawer's work area, and it packs what repeats
// while never growing what does not.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <stdexcept>
#include <vector>

#include "pcd_fixture.h"
#include "resources/picture.h"

namespace {

struct Walk {
  std::vector<uint8_t> decoded;
  std::vector<long> block_sizes;
  bool within_limits = true;
  std::string why;
};

// Decodes every block as the drawer does, checking the work-area rules: the
// first block holds header and palette and fits the area; each later block
// fits behind the carried part of a row and completes at least one row.
Walk WalkBlocks(const std::vector<uint8_t>& blocks, int row_bytes) {
  Walk walk;
  std::vector<uint8_t> area(resources::kWorkAreaBytes);
  std::size_t pos = 0, carried = 0;
  bool first = true;
  while (pos < blocks.size()) {
    const std::size_t room = resources::kWorkAreaBytes - carried;
    const long n = resources::DecodeBlock(blocks.data(), blocks.size(), pos, area.data(), room);
    if (n < 0) {
      walk.within_limits = false;
      walk.why = "a block does not decode within its room";
      return walk;
    }
    walk.block_sizes.push_back(n);
    walk.decoded.insert(walk.decoded.end(), area.begin(), area.begin() + n);
    std::size_t rows_bytes = carried + n;
    if (first) {
      if (n < 777) walk.within_limits = false, walk.why = "first block without its header";
      rows_bytes = n - 777;
    } else if (row_bytes > 0 && rows_bytes < static_cast<std::size_t>(row_bytes)) {
      walk.within_limits = false;
      walk.why = "a later block holds no whole row";
    }
    carried = row_bytes > 0 ? rows_bytes % row_bytes : 0;
    first = false;
  }
  return walk;
}

std::vector<uint8_t> Picture(int w, int h, const std::function<uint8_t(int, int)>& byte) {
  std::vector<uint8_t> rows(4 * static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 4 * w; ++i) rows[static_cast<std::size_t>(y) * 4 * w + i] = byte(y, i);
  return pcdtest::PictureBytes(0, 0, w, h, rows);
}

TEST(Encoder, RoundTripsWithinTheWorkArea) {
  std::mt19937 random(5);
  struct Case {
    const char* what;
    int w, h;
    std::function<uint8_t(int, int)> byte;
  };
  const std::vector<Case> cases = {
      {"noise", 80, 100, [&](int, int) { return static_cast<uint8_t>(random()); }},
      {"flat", 80, 480, [](int, int) { return uint8_t{0}; }},
      {"stripes of period 7", 68, 320, [](int y, int i) { return static_cast<uint8_t>((i % 7) * 31 + (y / 9)); }},
      {"dither of two colours", 68, 320, [](int y, int i) { return static_cast<uint8_t>(((i >> 2) + y) % 2 ? 0xAA : 0x55); }},
      {"half noise, half flat", 40, 200,
       [&](int y, int) { return y % 20 < 10 ? static_cast<uint8_t>(random()) : uint8_t{3}; }},
      {"one byte column, one row", 1, 1, [](int, int i) { return static_cast<uint8_t>(i * 40); }},
      {"no rows", 5, 0, [](int, int) { return uint8_t{0}; }},
      {"rows of the widest screen that barely miss the area", 80, 29, [](int y, int i) { return static_cast<uint8_t>(y ^ i); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> picture = Picture(c.w, c.h, c.byte);
    const std::vector<uint8_t> blocks = resources::EncodePicture(picture);
    const Walk walk = WalkBlocks(blocks, 4 * c.w);
    EXPECT_TRUE(walk.within_limits) << walk.why;
    EXPECT_EQ(walk.decoded, picture);
    // Blocks as large as the area allows: only the last may be short of it
    // by more than a carried part of a row.
    for (std::size_t b = 0; b + 1 < walk.block_sizes.size(); ++b)
      EXPECT_GT(walk.block_sizes[b] + 4 * c.w, static_cast<long>(resources::kWorkAreaBytes)) << "block " << b;
  }
}

TEST(Encoder, PacksWhatRepeatsAndStoresWhatDoesNot) {
  std::mt19937 random(9);
  const std::vector<uint8_t> noise = Picture(80, 200, [&](int, int) { return static_cast<uint8_t>(random()); });
  const std::vector<uint8_t> packed_noise = resources::EncodePicture(noise);
  const std::size_t blocks = WalkBlocks(packed_noise, 320).block_sizes.size();
  EXPECT_LE(packed_noise.size(), noise.size() + 2 * blocks) << "noise must be stored, not grown";

  const std::vector<uint8_t> flat = Picture(80, 480, [](int, int) { return uint8_t{0x11}; });
  EXPECT_LT(resources::EncodePicture(flat).size(), flat.size() / 100);

  // A pattern that repeats every 12 bytes: each block is a short literal run
  // and copies, a few dozen bytes for each 9 KB.
  const std::vector<uint8_t> pattern = Picture(68, 320, [](int, int i) { return static_cast<uint8_t>(i % 12); });
  EXPECT_LT(resources::EncodePicture(pattern).size(), pattern.size() / 100);
}

TEST(Encoder, RefusesWhatIsNotAPicture) {
  std::vector<uint8_t> wrong_size = pcdtest::PictureBytes(0, 0, 2, 3, std::vector<uint8_t>(23, 0));
  std::vector<uint8_t> too_wide = pcdtest::PictureBytes(0, 0, 2400, 1, std::vector<uint8_t>(9600, 0));
  for (const auto& bad : {std::vector<uint8_t>(100, 0), wrong_size, too_wide})
    EXPECT_THROW(resources::EncodePicture(bad), std::invalid_argument);
}

}  // namespace
