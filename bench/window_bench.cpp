// What one shown frame costs the window host: the adapter's picture turned
// into RGB, uploaded into the streaming texture, scaled into the window and
// presented. Run under SDL's offscreen video driver unless SDL_VIDEODRIVER
// names another; the label says which renderer did the work.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "platform/host.h"
#include "platform/vga.h"
#include "window/window_host.h"

namespace {

namespace vga = platform::vga;

void FillPicture() {
  for (int address = 0; address < vga::kBytesPerLine * vga::kScreenHeight; ++address) {
    for (int plane = 0; plane < 4; ++plane)
      vga::WritePlane(plane, static_cast<uint16_t>(address), static_cast<uint8_t>(address * 13 + plane * 71));
  }
}

void BM_ShowFrame(benchmark::State& state) {
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
  vga::SetGraphicsMode();
  FillPicture();
  platform::WindowHost host;
  platform::SetHost(&host);
  if (!host.OpenGraphics()) {
    state.SkipWithError((std::string("no window: ") + SDL_GetError()).c_str());
    platform::SetHost(nullptr);
    return;
  }
  SDL_Window* window = SDL_GetWindowFromID(host.WindowId());
  SDL_SetWindowSize(window, static_cast<int>(state.range(0)) * vga::kScreenWidth,
                    static_cast<int>(state.range(0)) * vga::kScreenHeight);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(SDL_GetRenderer(window), &info);
  uint8_t value = 0;
  for (auto _ : state) {
    // One byte changed, as after any drawing: the whole picture goes again.
    vga::WritePlane(0, 0, ++value);
    host.ShowPicture();
  }
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + (info.name ? info.name : "?") + ", scale " +
                 std::to_string(state.range(0)));
  state.SetItemsProcessed(state.iterations());
  host.CloseGraphics();
  platform::SetHost(nullptr);
}
BENCHMARK(BM_ShowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
