// The rules of the bases: which bases a stop of the ship reaches and which an
// Enter finds.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "lesson/task.h"

namespace simulation {

// Base numbers; room for 0..39.
using BaseSet = std::bitset<40>;

// The floating bases (numbers 1..count, in number order) on which a ship
// that stopped at the real position (x, y) stands: its position rounded to
// the nearest whole point (halves to even) equals the base's.
std::vector<int> FloatingBasesAt(const lesson::BaseEntry* bases, int count, float x, float y);
// The hidden bases (in number order) exactly at the whole point (x, y).
std::vector<int> HiddenBasesAt(const lesson::BaseEntry* bases, int count, int16_t x, int16_t y);

}  // namespace simulation
