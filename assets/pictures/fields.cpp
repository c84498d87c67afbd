// The field backgrounds, each painted whole (544 x 960) and later cut into
// three pictures, so that they join without a seam. Both stay quiet under
// what the program draws on them: the white dashed grid, the light-green
// route legs, the red and orange track, the cyan pencil lines and the
// yellow axes.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace pictures {

namespace {

enum : uint8_t {
  kDarkBlue = 1,
  kBlue = 2,
  kSkyBlue = 3,
  kDarkGrey = 7,
  kGrey = 8,
  kDarkRed = 10,
};

constexpr int kWidth = 544;
constexpr int kHeight = 960;
// The chart's origin lies at this pixel of the field; the paper's squares
// are laid out from it, so that a line of squares runs through the origin.
constexpr int kOriginX = 272;
constexpr int kOriginY = 480;

}  // namespace

Canvas PaintSeaField() {
  Canvas c(kWidth, kHeight, kDarkBlue);
  // Deep water with long, soft swells: blue dithered into the dark blue
  // where a slow noise, stretched sideways, rises; never more than a third of
  // the dots, so the water stays dark under the lines drawn over it.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double n = Fractal(x / 150.0, y / 46.0, 5, 3);
      const double share = std::clamp((n - 0.46) * 1.1, 0.0, 0.34);
      if (DitherOn(share, x, y)) c.Set(x, y, kBlue);
    }
  // Wave marks, one in most cells of a loose lattice: one or two low arches
  // in blue, some with a light crest.
  constexpr int kCellWidth = 38, kCellHeight = 26;
  for (int row = 0; row * kCellHeight < kHeight + kCellHeight; ++row)
    for (int column = -1; column * kCellWidth < kWidth + kCellWidth; ++column) {
      const uint32_t key = static_cast<uint32_t>(row * 977 + column + 5000);
      if (Hash01(key, 1, 21) < 0.25) continue;
      const int shift = (row % 2) * kCellWidth / 2;
      int left = column * kCellWidth + shift + static_cast<int>(Hash01(key, 2, 21) * 12);
      const int base = row * kCellHeight + static_cast<int>(Hash01(key, 3, 21) * 12);
      const int arches = Hash01(key, 6, 21) < 0.5 ? 2 : 1;
      for (int arch = 0; arch < arches; ++arch) {
        const int length = 8 + static_cast<int>(Hash01(key, 4 + 10 * arch, 21) * 5);
        const bool crest = Hash01(key, 5 + 10 * arch, 21) < 0.45;
        for (int i = 0; i < length; ++i) {
          const double phase = i / double(length - 1);
          // One gentle arch: up in the middle, down at both ends.
          const int lift = static_cast<int>(std::lround(2.4 * std::sin(phase * 3.14159265)));
          c.Set(left + i, base - lift, kBlue);
          c.Set(left + i, base - lift + 1, kBlue);
          if (crest && lift >= 2 && std::abs(2 * i - (length - 1)) <= 2) c.Set(left + i, base - lift, kSkyBlue);
        }
        left += length - 1;
      }
    }
  return c;
}

Canvas PaintPaperField() {
  // Grey paper ruled in fine dark dotted squares, like a page of a squared
  // exercise book, with a red margin on the left. The paper is grey rather
  // than white or cream because the program draws its coordinate grid in
  // white over it: on a light paper the grid would vanish. The dots keep the
  // squares quiet, so that the grid, the legs and the axes stand out.
  Canvas c(kWidth, kHeight, kGrey);
  constexpr int kSquare = 10;
  constexpr int kMargin = kOriginX - 23 * kSquare;  // on a line of squares, off the usual grid steps
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool vertical = (x - kOriginX) % kSquare == 0;
      const bool horizontal = (y - kOriginY) % kSquare == 0;
      if ((vertical || horizontal) && (x + y) % 2 == 0) c.Set(x, y, kDarkGrey);
      if (x == kMargin) c.Set(x, y, kDarkRed);
    }
  return c;
}

}  // namespace pictures
