// The rules of the bases.
#include "simulation/model/bases.h"

#include <algorithm>
#include <cmath>

namespace simulation {
namespace {

// Finds the bases at a point by scanning the table and answers with numbers that start at 1, more
// than one when bases share the point. The count is held within the table's limits first, so a
// negative one finds nothing.
int Held(int count) { return std::clamp(count, 0, lesson::kMaxBases); }

}  // namespace

std::vector<int> FloatingBasesAt(const lesson::BaseEntry* bases, int count, float x, float y) {
  std::vector<int> out;
  const long double rx = std::nearbyint(static_cast<long double>(x));
  const long double ry = std::nearbyint(static_cast<long double>(y));
  for (int b = 1; b <= Held(count); ++b) {
    const lesson::BaseEntry& base = bases[b - 1];
    if (!base.Hidden() && rx == base.X && ry == base.Y) out.push_back(b);
  }
  return out;
}

std::vector<int> HiddenBasesAt(const lesson::BaseEntry* bases, int count, int16_t x, int16_t y) {
  std::vector<int> out;
  for (int b = 1; b <= Held(count); ++b) {
    const lesson::BaseEntry& base = bases[b - 1];
    // Both sides are whole numbers here, so nothing is rounded.
    if (base.Hidden() && base.X == x && base.Y == y) out.push_back(b);
  }
  return out;
}

}  // namespace simulation
