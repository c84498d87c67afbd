// The rules of the bases and the set of those still to be reached.
#include "simulation/bases.h"

#include <algorithm>
#include <cmath>

namespace simulation {
namespace {

// Looks up bases by position and keeps one program-wide set of the base numbers still to be
// reached. SetUpBases fills that set from the current task, StrikeBase takes one number out and
// ResetBases empties it. The two lookups read only the table they are given and leave the set
// alone.
BaseSet g_remaining;

int Held(int count) { return std::clamp(count, 0, lesson::kMaxBases); }

}  // namespace

std::vector<int> FloatingBasesAt(const lesson::BaseEntry* bases, int count, float x, float y) {
  std::vector<int> out;
  const long double rx = std::nearbyint(static_cast<long double>(x));
  const long double ry = std::nearbyint(static_cast<long double>(y));
  for (int b = 1; b <= Held(count); ++b) {
    const lesson::BaseEntry& base = bases[b - 1];
    // With the default rounding mode, a ship at (2.5, 3) counts as standing on a base at (2, 3).
    if (!base.Hidden() && rx == base.X && ry == base.Y) out.push_back(b);
  }
  return out;
}

std::vector<int> HiddenBasesAt(const lesson::BaseEntry* bases, int count, int16_t x, int16_t y) {
  std::vector<int> out;
  for (int b = 1; b <= Held(count); ++b) {
    const lesson::BaseEntry& base = bases[b - 1];
    if (base.Hidden() && base.X == x && base.Y == y) out.push_back(b);
  }
  return out;
}

void SetUpBases() {
  g_remaining.reset();
  for (int b = 1; b <= Held(lesson::Current().base_count); ++b) g_remaining.set(static_cast<std::size_t>(b));
}

const BaseSet& RemainingBases() { return g_remaining; }
void StrikeBase(int base) { g_remaining.reset(static_cast<std::size_t>(base)); }
void ResetBases() { g_remaining.reset(); }

}  // namespace simulation
