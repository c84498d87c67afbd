// The opening screen (its fades, the maker's line, the title picture in its
// own colours, the key that ends it at whichever step) and the cutting of the
// nine sprites from their sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "../resources/pcd_fixture.h"
#include "platform/crt.h"
#include "platform/headless_host.h"
#include "platform/keyboard_port.h"
#include "raster/draw.h"
#include "resources/palette.h"
#include "resources/picture.h"
#include "seaview/marks.h"
#include "seaview/sea_view.h"
#include "shell/program_resources.h"
#include "shell/startup.h"
#include "support/keyboard_driver.h"
#include "../test_host.h"

namespace {

using pcdtest::ScratchFolder;

// The title picture of the test: 4 byte columns by 6 rows at byte column 10,
// line 20, its colour n at DAC entry register(n) = (n * 3, 63 - n, n).
constexpr int kPreviewX = 10, kPreviewY = 20, kPreviewW = 32, kPreviewH = 6;

uint8_t PreviewColour(int x, int y) { return static_cast<uint8_t>((x / 2 + y) % 15 + 1); }

// The sprite sheet: every cell painted with a pattern of its own, colour 0
// (transparent) sprinkled through it.
uint8_t SheetColour(int x, int y) {
  if ((x * 7 + y * 3) % 11 == 0) return 0;
  return static_cast<uint8_t>((x / 3 + y * 5) % 15 + 1);
}

std::vector<uint8_t> PackPicture(int x, int y, int w, int h, const std::vector<uint8_t>& palette,
                                 uint8_t (*colour)(int, int)) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) pixels[static_cast<std::size_t>(j) * w + i] = colour(i, j);
  return resources::MakeDecodedPicture(static_cast<int16_t>(x), static_cast<int16_t>(y), w, h, palette.data(),
                                       pixels.data());
}

class OpeningScreen : public testing::Test {
 protected:
  void SetUp() override {
    platform::vga::SetGraphicsMode();
    std::vector<uint8_t> palette(768, 0);
    for (int n = 0; n < 16; ++n) {
      const int entry = platform::vga::PaletteRegister(n);
      palette[3 * entry] = static_cast<uint8_t>(3 * n);
      palette[3 * entry + 1] = static_cast<uint8_t>(63 - n);
      palette[3 * entry + 2] = static_cast<uint8_t>(n);
    }
    palette_ = palette;
    std::vector<resources::PackedEntry> entries;
    for (const auto& [name, decoded] :
         {std::pair{"Preview", PackPicture(kPreviewX, kPreviewY, kPreviewW, kPreviewH, palette, PreviewColour)},
          std::pair{"Sprites", PackPicture(0, 0, 240, 80, palette, SheetColour)}})
      entries.push_back({name, static_cast<uint32_t>(decoded.size()), resources::EncodePicture(decoded)});
    folder_.Write("KVERTI.PCD", resources::WriteResourceImage(entries));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Folder());

    raster::InitRasterScreen();
    shell::OpenProgramResources();
    resources::InitPalette();
    seaview::InitSeaView();
    support::InitKeyboardState();
    platform::crt::InitCrt();
    support::InstallKeyboard();
  }
  void TearDown() override {
    support::RemoveKeyboard();
    resources::Resources().Close();
    std::filesystem::current_path(previous_);
    platform::SetHost(nullptr);
  }

  ScratchFolder folder_;
  std::filesystem::path previous_;
  std::vector<uint8_t> palette_;
};

TEST_F(OpeningScreen, EndsOnTheTitlePictureInItsOwnColours) {
  platform::HeadlessHost host(platform::ParseKeyScript("Space").tokens, {});
  platform::SetHost(&host);
  resources::SetDefaultPalette();
  shell::ShowOpeningScreen();

  EXPECT_EQ(platform::vga::DisplayStart(), raster::kScreenPageOffset);
  EXPECT_EQ(raster::DrawPageOffset(), 0);
  EXPECT_EQ(host.TokensLeft(), 0u) << "the opening screen waits for its key";
  EXPECT_FALSE(platform::crt::KeyPressed()) << "the key that ends it is used up";
  // The maker's line stays up for two seconds.
  EXPECT_EQ(host.DelayMilliseconds(), 2000u);

  // The picture on the visible screen (video lines from 330), and nothing
  // else: the screen around it is black colour 0.
  for (int y = 0; y < kPreviewH + 2; ++y)
    for (int x = 0; x < kPreviewW + 16; ++x) {
      const int sx = 8 * kPreviewX - 8 + x, sy = kPreviewY + y;
      const bool inside = x >= 8 && x < kPreviewW + 8 && y < kPreviewH;
      const uint16_t address = static_cast<uint16_t>((330 + sy) * 80 + sx / 8);
      ASSERT_EQ(platform::vga::PixelColour(address, 7 - sx % 8), inside ? PreviewColour(x - 8, y) : 0)
          << x << ", " << y;
    }
  // The maker's line, in colour 15 and font 3 (16 x 16), stays where the
  // small picture of the test does not cover it: 26 characters from (100, 220),
  // which as all text starts on a whole byte, pixel 96.
  int ink_inside = 0, ink_outside = 0;
  for (int sy = 0; sy < 480; ++sy)
    for (int sx = 0; sx < 640; ++sx) {
      const uint16_t address = static_cast<uint16_t>((330 + sy) * 80 + sx / 8);
      const bool in_picture = sy >= kPreviewY && sy < kPreviewY + kPreviewH && sx >= 8 * kPreviewX &&
                              sx < 8 * kPreviewX + kPreviewW;
      if (in_picture || platform::vga::PixelColour(address, 7 - sx % 8) != 15) continue;
      const bool in_line = sy >= 220 && sy < 236 && sx >= 96 && sx < 96 + 26 * 16;
      ++(in_line ? ink_inside : ink_outside);
    }
  EXPECT_GT(ink_inside, 200);
  EXPECT_EQ(ink_outside, 0);
  for (int n = 0; n < 16; ++n) {
    const auto shown = resources::ReadDacEntry(resources::ReadPaletteRegister(n));
    EXPECT_EQ(shown.red, 3 * n);
    EXPECT_EQ(shown.green, 63 - n);
    EXPECT_EQ(shown.blue, n);
  }
}

// A host that has a key waiting from the start, as if the pupil pressed one
// at once: the opening screen ends after its first fade.
class EagerHost final : public kvtest::TestHost {
 public:
  explicit EagerHost(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void WaitForInput() override {
    ++waits;
    Poll();
  }
  void Poll() override {
    for (uint8_t b : bytes_) platform::keyboard::DeliverScanCode(b);
    bytes_.clear();
  }
  platform::DateTime Now() override { return {}; }
  int waits = 0;

 private:
  std::vector<uint8_t> bytes_;
};

TEST_F(OpeningScreen, AnEarlyKeyEndsItOnBlack) {
  // A letter, and a grey cursor key that reads as two characters (0 and its
  // scan code): both halves are used up.
  for (const auto& bytes : {std::vector<uint8_t>{0x1E, 0x9E}, std::vector<uint8_t>{0xE0, 0x4D, 0xE0, 0xCD}}) {
    SCOPED_TRACE(bytes.size());
    EagerHost host(bytes);
    platform::SetHost(&host);
    platform::vga::SetGraphicsMode();
    resources::SetDefaultPalette();
    shell::ShowOpeningScreen();
    EXPECT_FALSE(platform::crt::KeyPressed());
    EXPECT_EQ(host.waits, 0);
    EXPECT_EQ(raster::DrawPageOffset(), raster::kScreenPageOffset);
    EXPECT_FALSE(pcdtest::TestResourceFile::AnyPixelSet()) << "neither the line nor the picture is drawn";
    for (int n = 0; n < 16; ++n) {
      const auto shown = resources::ReadDacEntry(resources::ReadPaletteRegister(n));
      EXPECT_EQ(shown.red + shown.green + shown.blue, 0) << "colour " << n << " is not black";
    }
  }
}

TEST_F(OpeningScreen, LoadSpritesCutsTheNineCellsInOrder) {
  pcdtest::QuietHost host;
  platform::SetHost(&host);
  raster::DrawPageOffset() = raster::kScreenPageOffset;  // as an early end of the opening screen leaves it
  shell::LoadSprites();
  EXPECT_EQ(raster::DrawPageOffset(), 0);

  struct Cell {
    int x, y, size, hot_x, hot_y;
  };
  const Cell cells[9] = {{8, 1, 32, 20, 27},  {48, 1, 32, 1, 30},   {88, 1, 32, 1, 30},
                         {128, 1, 32, 1, 30}, {168, 1, 32, 18, 27}, {208, 1, 32, 10, 10},
                         {8, 34, 40, 15, 32}, {56, 34, 40, 15, 32}, {104, 34, 40, 15, 32}};
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    const raster::SpriteBlockData* sprite = seaview::SpriteAt(static_cast<uint8_t>(k));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Height(), cells[k].size);
    EXPECT_EQ(sprite->HotX(), cells[k].hot_x);
    EXPECT_EQ(sprite->HotY(), cells[k].hot_y);
    // Drawn with its hot spot on a point of a grey ground, the sprite shows
    // its cell of the sheet, the ground through its colour-0 pixels.
    const int left = 320, top = 500;
    raster::FillBox(left - 8, top - 8, left + 56, top + 56, 9);
    raster::PutSprite(sprite, static_cast<int16_t>(left + cells[k].hot_x), static_cast<int16_t>(top + cells[k].hot_y));
    for (int j = 0; j < cells[k].size; ++j)
      for (int i = 0; i < cells[k].size; ++i) {
        const uint8_t sheet = SheetColour(cells[k].x + i, cells[k].y + j);
        const int px = left + i, py = top + j;
        ASSERT_EQ(platform::vga::PixelColour(static_cast<uint16_t>(py * 80 + px / 8), 7 - px % 8), sheet ? sheet : 9)
            << i << ", " << j;
      }
  }
  EXPECT_EQ(seaview::SpriteAt(9), nullptr);
}

}  // namespace
