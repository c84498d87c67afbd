// Marks on the chart (ship, pencil, origin mark, bases, submarine) and the
// sprite table they are drawn from.
#pragma once

#include <cstdint>

#include "raster/draw.h"

namespace seaview {

// Stores the sprite in the first empty slot of the sprite table; returns its number.
uint8_t RegisterSprite(raster::SpriteBlock sprite);
// The sprite of that number, or none.
const raster::SpriteBlockData* SpriteAt(uint8_t number);

}  // namespace seaview
