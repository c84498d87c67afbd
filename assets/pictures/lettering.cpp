// The stroke alphabet and its painting. Each letter is a few strokes in units
// of the small-letter height (baseline at 0, y growing downwards, so the top
// of a small letter is at -1 and of a capital at -1.4); painted with round
// ends and a generous thickness, they give the soft, friendly letters of a
// children's book.
#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pictures {

namespace {

// One letter, with x starting at 0 at its leftmost stroke centre. LayOutLine scales it and adds
// the spacing, so neither pixels nor stroke thickness enter here.
struct Glyph {
  char32_t code = 0;
  double advance = 0;  // distance from the leftmost to the rightmost stroke centre
  Strokes strokes;
};

// The result is one stroke, so a straight piece links the last point of a to the first of b.
std::vector<Point> Join(std::vector<Point> a, const std::vector<Point>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Glyph>& Alphabet() {
  // Built once, on the first call, and never changed afterwards, so the pointers that Find returns
  // stay valid.
  static const std::vector<Glyph> glyphs = [] {
    std::vector<Glyph> g;
    // The arc's first and last points coincide, which closes the ring; it spans the full
    // small-letter height from -1 to 0.
    const auto ring = [](double cx, double rx) { return Arc(cx, -0.5, rx, 0.5, 0, 360); };
    g.push_back({U'К', 0.86, {{{0, -1.4}, {0, 0}}, {{0.82, -1.4}, {0.08, -0.62}}, {{0.3, -0.84}, {0.86, 0}}}});
    // Each bowl leaves the stem, runs clockwise round the right side and returns. The numbers must
    // meet: the upper arc, centred at -0.76 with radius 0.24, ends at -0.52, where the lower bowl
    // begins.
    g.push_back({U'в', 0.70,
                 {{{0, -1}, {0, 0}},
                  Join(Join({{0, -1}}, Arc(0.38, -0.76, 0.24, 0.24, 90, -90)), {{0, -0.52}}),
                  Join(Join({{0, -0.52}}, Arc(0.42, -0.26, 0.28, 0.26, 90, -90)), {{0, 0}})}});
    // The bar runs left to right into the arc's start at angle 0; stopping at 310 degrees leaves
    // the opening at the lower right.
    g.push_back({U'е', 0.90, {Join({{0.04, -0.5}}, Arc(0.45, -0.5, 0.45, 0.5, 0, 310))}});
    g.push_back({U'р', 0.84, {{{0, -1}, {0, 0.42}}, ring(0.42, 0.42)}});
    g.push_back({U'т', 0.80, {{{0, -1}, {0.8, -1}}, {{0.4, -1}, {0.4, 0}}}});
    g.push_back({U'и', 0.78, {{{0, -1}, {0, 0}, {0.78, -1}, {0.78, 0}}}});
    g.push_back({U'с', 0.84, {Arc(0.45, -0.5, 0.45, 0.5, 48, 312)}});
    g.push_back({U'о', 0.90, {ring(0.45, 0.45)}});
    g.push_back({U'а', 0.80, {ring(0.38, 0.38), {{0.8, -1}, {0.8, 0}}}});
    g.push_back({U'б', 0.90,
                 {ring(0.45, 0.45), {{0, -0.5}, {0.03, -0.92}, {0.14, -1.2}, {0.36, -1.36}, {0.82, -1.42}}}});
    g.push_back({U'у', 0.86, {{{0, -1}, {0.43, -0.08}}, {{0.86, -1}, {0.36, 0.3}, {0.24, 0.42}, {0.04, 0.44}}}});
    g.push_back({U'ч', 0.78, {{{0, -1}, {0, -0.72}, {0.08, -0.52}, {0.3, -0.42}, {0.78, -0.44}}, {{0.78, -1}, {0.78, 0}}}});
    g.push_back({U'ю', 1.00, {{{0, -1}, {0, 0}}, {{0, -0.5}, {0.28, -0.5}}, ring(0.64, 0.36)}});
    g.push_back({U'щ', 1.12, {{{0, -1}, {0, 0}, {1.0, 0}, {1.0, -1}}, {{0.5, -1}, {0.5, 0}}, {{1.0, 0}, {1.12, 0}, {1.12, 0.3}}}});
    // The arc from 90 to 270 bulges to the left, from the top bar down to the middle bar that
    // leads back to the stem.
    g.push_back({U'я', 0.78,
                 {Join(Join({{0.78, 0}, {0.78, -1}, {0.34, -1}}, Arc(0.34, -0.74, 0.3, 0.26, 90, 270)), {{0.78, -0.48}}),
                  {{0.42, -0.48}, {0, 0}}}});
    g.push_back({U'д', 0.98,
                 {{{0.3, -1}, {0.8, -1}, {0.8, 0}},
                  {{0.3, -1}, {0.26, -0.42}, {0.12, 0}},
                  {{0, 0.3}, {0, 0}, {0.98, 0}, {0.98, 0.3}}}});
    // A space has no strokes but still moves the pen, and it counts as a letter for the bounce.
    g.push_back({U' ', 0.30, {}});
    return g;
  }();
  return glyphs;
}

std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Five bits come from the first byte and six from the second: D0 9A gives 0x400 | 0x1A =
      // 0x41A, the letter К.
      out.push_back(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      // The bytes of longer sequences match neither branch above and are dropped one by one, as is
      // a two-byte lead cut off at the end.
      ++i;  // The alphabet holds no letters beyond two bytes.
    }
  }
  return out;
}

// Returns null for a character without a glyph; LayOutLine then leaves it out, with no gap in its
// place.
const Glyph* Find(char32_t code) {
  for (const Glyph& glyph : Alphabet())
    if (glyph.code == code) return &glyph;
  return nullptr;
}

}  // namespace

Strokes LayOutLine(std::string_view utf8, double x, double baseline, const LetterStyle& style) {
  Strokes out;
  const double unit = style.x_height;
  // Letters stand apart by the thickness of a stroke plus the gap, so the
  // spacing looks the same whatever the thickness.
  const double spacing = 2 * style.half_width + style.gap;
  // Counts placed letters only, so a skipped character does not disturb the bounce of those after
  // it.
  int index = 0;
  for (char32_t code : Decode(utf8)) {
    const Glyph* glyph = Find(code);
    if (glyph == nullptr) continue;
    // Calling an empty std::function throws, so an unset bounce must be tested for.
    const double lift = style.bounce ? style.bounce(index) : 0.0;
    for (const auto& stroke : glyph->strokes) {
      std::vector<Point> placed;
      for (const Point& p : stroke) placed.push_back({x + p.x * unit, baseline + lift + p.y * unit});
      out.push_back(std::move(placed));
    }
    // With x_height 66, half_width 10 and gap 7, an advance of 0.80 moves the pen 52.8 + 27 = 79.8
    // pixels.
    x += glyph->advance * unit + spacing;
    ++index;
  }
  return out;
}

double LineWidth(std::string_view utf8, const LetterStyle& style) {
  // The limits start reversed, so a line without any stroke, empty or blank, is recognised below
  // and has width 0.
  double left = std::numeric_limits<double>::max(), right = -left;
  // Measuring uses the same layout as painting, so the two cannot disagree.
  for (const auto& stroke : LayOutLine(utf8, 0, 0, style))
    for (const Point& p : stroke) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
  // The points are stroke centres, so half a thickness is added on each side. Outline and shadow
  // are not counted. A caller centring a line therefore adds half_width to the left edge to get x.
  return right < left ? 0.0 : right - left + 2 * style.half_width;
}

namespace {

struct Box {
  double left, top, right, bottom;
};

// Distance from p to the nearest stroke centre line. It is exact only up to reach; farther away it
// may be the largest double, so callers must compare it with limits below reach.
double Distance(Point p, const Strokes& strokes, const std::vector<Box>& boxes, double reach) {
  double best = std::numeric_limits<double>::max();
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    const Box& b = boxes[s];
    // A point farther than reach from the stroke's box is at least that far from the stroke, so
    // its segments need not be measured.
    if (p.x < b.left - reach || p.x > b.right + reach || p.y < b.top - reach || p.y > b.bottom + reach) continue;
    const auto& line = strokes[s];
    for (std::size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, SegmentDistance(p, line[i], line[i + 1]));
    // A lone point has no segments and is measured as a segment of no length.
    if (line.size() == 1) best = std::min(best, SegmentDistance(p, line[0], line[0]));
  }
  return best;
}

}  // namespace

void PaintLine(Canvas& canvas, std::string_view utf8, double x, double baseline, const LetterStyle& style) {
  const Strokes strokes = LayOutLine(utf8, x, baseline, style);
  std::vector<Box> boxes;
  // Reversed limits again, but small enough to fit an int: with no strokes the loops below start
  // past their end and paint nothing.
  Box all{1e9, 1e9, -1e9, -1e9};
  for (const auto& stroke : strokes) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const Point& p : stroke) {
      b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
    }
    boxes.push_back(b);
    all = {std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
  }
  const double reach = style.half_width + style.outline + 1;
  // The larger offset widens the area on all four sides, so the shadow fits whichever way it
  // falls.
  const double shift = std::max(std::abs(style.shadow_offset.x), std::abs(style.shadow_offset.y));
  const double capital_top = baseline - 1.4 * style.x_height;
  for (int y = static_cast<int>(all.top - reach - shift); y <= static_cast<int>(all.bottom + reach + shift); ++y)
    for (int px = static_cast<int>(all.left - reach - shift); px <= static_cast<int>(all.right + reach + shift); ++px) {
      const Point p{px + 0.5, y + 0.5};
      const double d = Distance(p, strokes, boxes, reach);
      // Each pixel is set at most once, fill before outline before shadow, so one letter's shadow
      // cannot cover its neighbour.
      if (d <= style.half_width) {
        // With the baseline at 152 and x_height 66 the capitals start at 59.6, so y 105.8 gives
        // 0.5. Descenders go above 1 and a raised letter can go below 0, so fill must accept
        // values outside 0..1.
        const double v = (p.y - capital_top) / (baseline - capital_top);
        canvas.Set(px, y, static_cast<uint8_t>(style.fill ? style.fill(px, y, v) : 15));
      } else if (d <= style.half_width + style.outline) {
        canvas.Set(px, y, static_cast<uint8_t>(style.outline_colour));
      } else if (style.shadow_colour >= 0) {
        // Steps back by the offset and asks whether the letter covers that place: with an offset
        // of (3, 3), pixel (13, 13) is shaded if (10, 10) is covered.
        const Point q{p.x - style.shadow_offset.x, p.y - style.shadow_offset.y};
        // The outline is included, so the shadow has the letter's full outer shape.
        if (Distance(q, strokes, boxes, reach) <= style.half_width + style.outline)
          canvas.Set(px, y, static_cast<uint8_t>(style.shadow_colour));
      }
    }
}

}  // namespace pictures
