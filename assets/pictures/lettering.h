// Letters painted as shapes: a small stroke alphabet (the Cyrillic letters the
// title pictures need) laid out along a line and painted with a fill, an
// outline and a shadow, all from the distance to the letters' strokes.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "canvas.h"

namespace pictures {

struct LetterStyle {
  double x_height = 40;    // height of a small letter in pixels
  double half_width = 6;   // half the thickness of a stroke
  double gap = 4;          // space between the strokes of neighbouring letters
  double outline = 2;      // outline thickness around the strokes
  Point shadow_offset{3, 3};
  int shadow_colour = -1;  // -1: no shadow
  int outline_colour = 0;
  // Colour of a pixel inside a stroke, from its position relative to the
  // line: v runs from 0 at the top of the capitals to 1 at the baseline.
  std::function<int(int x, int y, double v)> fill;
  // Moves each letter up or down (in pixels), by the letter's number.
  std::function<double(int index)> bounce;
};

using Strokes = std::vector<std::vector<Point>>;

// The strokes of a UTF-8 line with its left end at x and its baseline at y.
Strokes LayOutLine(std::string_view utf8, double x, double baseline, const LetterStyle& style);
// Width of the laid-out line in pixels, from the left of the first stroke to
// the right of the last.
double LineWidth(std::string_view utf8, const LetterStyle& style);
// Paints the line: shadow, then outline, then fill.
void PaintLine(Canvas& canvas, std::string_view utf8, double x, double baseline, const LetterStyle& style);

}  // namespace pictures
