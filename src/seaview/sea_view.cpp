// PLACEHOLDER: replaced by the owner of the sea view; it only lets the tree link.
#include "seaview/sea_view.h"

#include <array>

#include "seaview/marks.h"

namespace seaview {
namespace {
std::array<raster::SpriteBlock, 256> g_sprites;
}
void InitSeaView() {}
uint8_t RegisterSprite(raster::SpriteBlock sprite) {
  for (int i = 0; i < 256; ++i)
    if (!g_sprites[i]) { g_sprites[i] = std::move(sprite); return static_cast<uint8_t>(i); }
  return 255;
}
const raster::SpriteBlockData* SpriteAt(uint8_t number) { return g_sprites[number].get(); }
}  // namespace seaview
