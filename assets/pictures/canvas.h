// The painter's canvas: a rectangle of colour numbers 0..15 with the few
// drawing tools the pictures are made with (boxes, discs, polygons, thick
// strokes, ordered dithering, smooth noise and pixel art from string tables).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pictures {

struct Point {
  double x = 0;
  double y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height, uint8_t colour = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  // Pixels outside the canvas are ignored when set and read as colour 0.
  void Set(int x, int y, uint8_t colour);
  uint8_t Get(int x, int y) const;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  void FillRect(int x, int y, int width, int height, uint8_t colour);
  // Filled ellipse with centre (cx, cy) and radii rx, ry, sampled at pixel centres.
  void FillEllipse(double cx, double cy, double rx, double ry, uint8_t colour);
  // Filled polygon, sampled at pixel centres (even-odd rule).
  void FillPolygon(const std::vector<Point>& corners, uint8_t colour);
  // A stroke of the given half width along the polyline, with round ends.
  void Stroke(const std::vector<Point>& line, double half_width, uint8_t colour);

  // Copies a picture drawn as rows of characters; `key` maps each character
  // to a colour, a character missing from it (or mapped to -1) leaves the
  // canvas as it is.
  void Stamp(int left, int top, const std::vector<std::string_view>& rows, const std::array<int, 128>& key);

  // A part of the canvas as a canvas of its own.
  Canvas Cut(int left, int top, int width, int height) const;

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

// The 8 x 8 ordered-dither matrix: a threshold 0..63 for each pixel, spread
// so that any share of dots looks even.
int Bayer(int x, int y);
// True where a surface of the given share (0..1) of the second colour puts
// that colour, so that a gradient between two colours becomes a dot pattern.
bool DitherOn(double share, int x, int y);

// Smooth, repeatable noise in 0..1: the same arguments always give the same
// value, so the pictures come out identical on every build.
double Noise(double x, double y, uint32_t seed);
// Several octaves of Noise added up, still in 0..1.
double Fractal(double x, double y, uint32_t seed, int octaves);
// A repeatable pseudo-random number in 0..1 for an integer key.
double Hash01(uint32_t a, uint32_t b, uint32_t seed);

// Distance from p to the segment a..b.
double SegmentDistance(Point p, Point a, Point b);

// Points along an elliptical arc, angles in degrees counted anticlockwise on
// the screen from the right (so 90 is the top), y growing downwards.
std::vector<Point> Arc(double cx, double cy, double rx, double ry, double from_degrees, double to_degrees);

}  // namespace pictures
