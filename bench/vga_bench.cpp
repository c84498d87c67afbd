// How long the hosts take to turn the visible picture into RGB pixels: once
// per shown frame in the window host, once per shot in the headless host.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/vga.h"

namespace {

void BM_RenderRgbFullPicture(benchmark::State& state) {
  namespace vga = platform::vga;
  vga::SetGraphicsMode();
  // Every pixel gets a colour, so that no plane byte is trivially zero and
  // all 16 colours pass through the table.
  for (int address = 0; address < vga::kBytesPerLine * vga::kScreenHeight; ++address) {
    for (int bit = 0; bit < 8; ++bit) {
      vga::SetMasked(static_cast<uint16_t>(address), static_cast<uint8_t>(1u << bit),
                     static_cast<uint8_t>((address + bit) & 15));
    }
  }
  std::vector<uint32_t> out(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight);
  for (auto _ : state) {
    vga::RenderRgb(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderRgbFullPicture)->Unit(benchmark::kMillisecond);

}  // namespace
