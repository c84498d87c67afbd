// The painter's drawing tools. Everything is sampled at pixel centres and
// computed from the arguments alone, so every run paints the same pixels.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictures {

// The starting colour is stored as given, without the mask that Set applies. A sheet can therefore
// begin with a value such as 255, which Set cannot write, so a later Get tells untouched pixels
// from painted ones.
Canvas::Canvas(int width, int height, uint8_t colour)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, colour) {}

void Canvas::Set(int x, int y, uint8_t colour) {
  // Pixels lie row by row: (3, 2) on a canvas 10 wide is index 23. The mask keeps stored colours
  // in 0..15, so 18 becomes 2. The bounds test here lets the drawing tools run over the edges
  // without clipping.
  if (Inside(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = colour & 15;
}

uint8_t Canvas::Get(int x, int y) const {
  return Inside(x, y) ? pixels_[static_cast<std::size_t>(y) * width_ + x] : 0;
}

void Canvas::FillRect(int x, int y, int width, int height, uint8_t colour) {
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column) Set(column, row, colour);
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, uint8_t colour) {
  if (rx <= 0 || ry <= 0) return;
  // The box is rounded outwards and the test in the loop decides: cy 10 with ry 2.5 visits rows 7
  // to 13.
  const int top = static_cast<int>(std::floor(cy - ry));
  const int bottom = static_cast<int>(std::ceil(cy + ry));
  const int left = static_cast<int>(std::floor(cx - rx));
  const int right = static_cast<int>(std::ceil(cx + rx));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      // Dividing by the radii turns the ellipse into a unit circle, so one comparison with 1
      // serves both axes.
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Set(x, y, colour);
    }
}

void Canvas::FillPolygon(const std::vector<Point>& corners, uint8_t colour) {
  // Fewer than three corners enclose no area, and the test also keeps corners[0] from being read
  // on an empty list.
  if (corners.size() < 3) return;
  double top = corners[0].y, bottom = corners[0].y;
  for (const Point& p : corners) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  std::vector<double> crossings;
  // Rows are clipped here because each one costs a pass over all edges; columns are left to Set.
  for (int y = std::max(0, static_cast<int>(std::floor(top))); y <= std::min(height_ - 1, static_cast<int>(bottom)); ++y) {
    const double sy = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Point a = corners[i];
      // The modulo joins the last corner to the first, so callers need not repeat it.
      const Point b = corners[(i + 1) % corners.size()];
      // Half-open in y, so that a corner shared by two edges counts once.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    // Crossings arrive in edge order. Once sorted, each pair bounds a stretch inside the shape,
    // and the gaps between pairs are holes or outside.
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Keeps the pixels whose centres lie between the crossings: 2.3 and 5.6 give columns 2 to 5,
      // with centres 2.5 to 5.5.
      const int from = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int to = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
      for (int x = from; x <= to; ++x) Set(x, y, colour);
    }
  }
}

double SegmentDistance(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double length2 = vx * vx + vy * vy;
  // t is the place of p's projection along the segment, 0 at a and 1 at b. A segment of no length
  // takes 0, which avoids a division by zero and measures to a itself; Stroke relies on this for
  // dots.
  double t = length2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / length2 : 0.0;
  // Beyond either end the nearest point is the end itself, which is what makes stroke ends round.
  t = std::clamp(t, 0.0, 1.0);
  const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void Canvas::Stroke(const std::vector<Point>& line, double half_width, uint8_t colour) {
  // A single point is a round dot; otherwise each piece is a capsule, and the
  // capsules overlap at the joints so that bends stay round.
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The last point starts no piece of its own unless it is the only one, in which case b below
    // falls back to a.
    if (i + 1 == line.size() && line.size() > 1) break;
    const Point a = line[i];
    const Point b = line[std::min(i + 1, line.size() - 1)];
    const int left = static_cast<int>(std::floor(std::min(a.x, b.x) - half_width));
    const int right = static_cast<int>(std::ceil(std::max(a.x, b.x) + half_width));
    const int top = static_cast<int>(std::floor(std::min(a.y, b.y) - half_width));
    const int bottom = static_cast<int>(std::ceil(std::max(a.y, b.y) + half_width));
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (SegmentDistance({x + 0.5, y + 0.5}, a, b) <= half_width) Set(x, y, colour);
  }
}

void Canvas::Stamp(int left, int top, const std::vector<std::string_view>& rows, const std::array<int, 128>& key) {
  for (std::size_t row = 0; row < rows.size(); ++row)
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      // Where char is signed, bytes above 127 would be negative and pass the range test, so the
      // cast must come first.
      const unsigned char c = static_cast<unsigned char>(rows[row][column]);
      if (c >= 128 || key[c] < 0) continue;
      Set(left + static_cast<int>(column), top + static_cast<int>(row), static_cast<uint8_t>(key[c]));
    }
}

Canvas Canvas::Cut(int left, int top, int width, int height) const {
  Canvas part(width, height);
  // Reading through Get and writing through Set means that parts beyond the source come out as 0
  // and values are masked to 0..15.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) part.Set(x, y, Get(left + x, top + y));
  return part;
}

int Bayer(int x, int y) {
  static constexpr int kMatrix[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  // The mask repeats the matrix every 8 pixels and also works for negative coordinates: -1 becomes
  // 7.
  return kMatrix[y & 7][x & 7];
}

// The half keeps the ends exact: share 0 sets no dot, share 1 sets all, and 0.5 sets the 32
// thresholds from 0 to 31.
bool DitherOn(double share, int x, int y) { return share * 64.0 > Bayer(x, y) + 0.5; }

double Hash01(uint32_t a, uint32_t b, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so the mix is the same everywhere. The offset on b
  // keeps an all-zero key from giving 0, which the steps below would leave at 0.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // The result stays just below 1, so multiplying by 12 and truncating gives 0 to 11.
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double Noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  // Going through int64_t makes negative cells wrap properly; a negative double cast straight to
  // uint32_t is undefined.
  const auto ix = static_cast<uint32_t>(static_cast<int64_t>(fx));
  const auto iy = static_cast<uint32_t>(static_cast<int64_t>(fy));
  const double tx = x - fx, ty = y - fy;
  // Smoothstep between the four lattice values gives a soft surface without creases.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
  const double c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Fractal(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, weight = 1, total = 0, scale = 1;
  for (int i = 0; i < octaves; ++i) {
    // Each octave has its own seed, so the finer layers do not echo the coarse one.
    sum += weight * Noise(x * scale, y * scale, seed + 101 * i);
    total += weight;
    weight *= 0.5;
    scale *= 2;
  }
  // Dividing by the summed weights, 1.75 for three octaves, restores the range. At least one
  // octave is needed, or this is 0 / 0.
  return sum / total;
}

std::vector<Point> Arc(double cx, double cy, double rx, double ry, double from_degrees, double to_degrees) {
  std::vector<Point> points;
  const double span = to_degrees - from_degrees;
  // Steps span at most 6 degrees: a full circle has 60 steps and 61 points. The absolute value
  // allows clockwise arcs such as 90 to -90.
  const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(span) / 6.0)));
  for (int i = 0; i <= steps; ++i) {
    const double angle = (from_degrees + span * i / steps) * std::numbers::pi / 180.0;
    points.push_back({cx + rx * std::cos(angle), cy - ry * std::sin(angle)});
  }
  return points;
}

}  // namespace pictures
