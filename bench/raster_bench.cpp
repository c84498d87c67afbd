// How long the raster layer's busiest operations take: the copy of the
// composed sea view onto the screen (every view refresh), the copy of the
// whole visible screen into the work area, a line of text, and a ship sprite.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace {

void Prepare() {
  platform::vga::SetGraphicsMode();
  raster::InitRasterScreen();
  for (int y = 0; y < 810; y += 3) raster::HLine(0, static_cast<int16_t>(y), 640, static_cast<uint8_t>(y & 15));
}

void BM_CopySeaViewToScreen(benchmark::State& state) {
  Prepare();
  for (auto _ : state) raster::CopyArea(0, 0, 543, 319, 48, 410);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopySeaViewToScreen)->Unit(benchmark::kMicrosecond);

void BM_CopyVisibleScreenToWorkArea(benchmark::State& state) {
  Prepare();
  for (auto _ : state) raster::CopyArea(0, 330, 639, 809, 0, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyVisibleScreenToWorkArea)->Unit(benchmark::kMicrosecond);

void BM_DrawTextLine(benchmark::State& state) {
  Prepare();
  const bool opaque = state.range(0) != 0;
  raster::SelectFont(2, opaque);
  const std::string text(40, 'W');
  for (auto _ : state) raster::DrawText(0, 100, text, 0x1F);
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_DrawTextLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PutShipSprite(benchmark::State& state) {
  Prepare();
  const raster::SpriteBlock sprite = raster::CaptureSprite(8, 1, 32, 32, 20, 27, 0);
  int x = 100;
  for (auto _ : state) {
    raster::PutSprite(sprite.get(), static_cast<int16_t>(x), 200);
    x = x == 107 ? 100 : x + 1;  // every bit offset in turn
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutShipSprite)->Unit(benchmark::kMicrosecond);

}  // namespace
