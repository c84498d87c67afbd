// The opening screen (the maker's line, then the title picture, each faded in
// from black) and the cutting of the chart's nine sprites out of their sheet.
#include <cstdint>

#include "base/colours.h"
#include "platform/crt.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "seaview/marks.h"
#include "shell/startup.h"
#include "base/cp866.h"
#include "base/screen_texts.h"

namespace shell {

using namespace base::literals;

namespace {

// Reads one key. A key without a character arrives as 0 followed by its scan
// code; both are read, so that the key that ends the opening screen is used
// up whole and no half of it reaches the first task.
void ConsumeKey() {
  if (platform::crt::ReadKey() == 0) platform::crt::ReadKey();
}

// True (with the key read) when the pupil has pressed a key to cut the
// opening screen short.
bool KeyEndsOpening() {
  if (!platform::crt::KeyPressed()) return false;
  ConsumeKey();
  return true;
}

struct SpriteCell {
  int16_t x, y, size;
  uint8_t hot_x, hot_y;
};

// The cells of the sprite sheet, in the order the sprites are numbered: six
// small ones on the top strip, three large ones below.
constexpr SpriteCell kSpriteCells[9] = {
    {8, 1, 32, 20, 27},   {48, 1, 32, 1, 30},   {88, 1, 32, 1, 30},
    {128, 1, 32, 1, 30},  {168, 1, 32, 18, 27}, {208, 1, 32, 10, 10},
    {8, 34, 40, 15, 32},  {56, 34, 40, 15, 32}, {104, 34, 40, 15, 32},
};

}  // namespace

void ShowOpeningScreen() {
  raster::ShowPage(raster::kScreenPageOffset);
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  resources::FadeOut();
  if (KeyEndsOpening()) return;

  raster::FillBox(0, 0, raster::kScreenRight, raster::kScreenBottom, base::colour::kBlack);
  raster::SelectFont(3, false);
  raster::DrawText(100, 220, base::OnScreen("А/О \"Зарквен\" представляет"_cp), base::colour::kWhite);
  resources::FadeIn();
  platform::crt::Delay(2000);
  if (KeyEndsOpening()) return;

  resources::FadeOut();
  resources::Resources().LoadEntry("Preview"_cp);
  resources::Resources().DrawPicture(true);
  if (KeyEndsOpening()) return;

  resources::FadeIn();
  raster::DrawPageOffset() = 0;
  ConsumeKey();
}

void LoadSprites() {
  // The sheet goes to the off-screen lines from 0, where it is cut up.
  raster::DrawPageOffset() = 0;
  resources::Resources().LoadEntry("Sprites"_cp);
  resources::Resources().DrawPicture(false);
  for (const SpriteCell& cell : kSpriteCells)
    seaview::RegisterSprite(raster::CaptureSprite(cell.x, cell.y, cell.size, cell.size, cell.hot_x, cell.hot_y, 0));
}

}  // namespace shell
