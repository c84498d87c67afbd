// The sprite sheet: nine small pictures that the program cuts out at fixed
// cells and draws on the chart, each standing on its hot spot. Colour 0 is
// the sheet's background and the sprites' transparent colour, so no sprite
// uses it; outlines are dark grey (colour 7) instead of black.
//
// The two ships are pixel art in string tables; the pencil, the origin mark,
// the flags, the buoy, the submarine and the floating base are painted from
// shapes and then outlined.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "pictures.h"

namespace pictures {

namespace {

// The standard colours by name, as the sprites use them.
enum : uint8_t {
  kClear = 0,
  kDarkBlue = 1,
  kBlue = 2,
  kSkyBlue = 3,
  kCyan = 4,
  kLightGreen = 5,
  kGreen = 6,
  kDarkGrey = 7,
  kGrey = 8,
  kViolet = 9,
  kDarkRed = 10,
  kRed = 11,
  kOrange = 12,
  kYellow = 13,
  kLightYellow = 14,
  kWhite = 15,
};

// The characters of the pixel-art tables; '.' (and anything else) is clear.
std::array<int, 128> ArtKey() {
  std::array<int, 128> key;
  key.fill(-1);
  key['b'] = kDarkBlue;
  key['B'] = kBlue;
  key['s'] = kSkyBlue;
  key['c'] = kCyan;
  key['G'] = kLightGreen;
  key['e'] = kGreen;
  key['k'] = kDarkGrey;
  key['g'] = kGrey;
  key['v'] = kViolet;
  key['R'] = kDarkRed;
  key['r'] = kRed;
  key['o'] = kOrange;
  key['y'] = kYellow;
  key['l'] = kLightYellow;
  key['w'] = kWhite;
  return key;
}

// Sprite 0: the ship, seen from the side with its bow to the right; it
// stands on the middle of its keel, at (20, 27).
const std::vector<std::string_view> kShip = {
    "................................",  //  0
    "................................",  //  1
    ".......ggg.............k........",  //  2
    "......gwwwg............krrr.....",  //  3
    "......gwwwg..ggg.......krr......",  //  4
    ".......ggg..gwwwg......kr.......",  //  5
    "............gwwwg......k........",  //  6
    ".............kkkkk.....k........",  //  7
    ".............kkkkk.....k........",  //  8
    ".............kyyyk.....k........",  //  9
    ".............krrrk.....k........",  // 10
    ".............kyyykkkkkkkkkk.....",  // 11
    ".............kyyykwwwwwwwwk.....",  // 12
    ".............koookBBsBBsBBk.....",  // 13
    ".............koookwwwwwwwwk.....",  // 14
    "...........kkkkkkkkkkkkkkkkkk...",  // 15
    "...........kwwwwwwwwwwwwwwwwk...",  // 16
    "...........kwBBwBBwBBwBBwBBwk...",  // 17
    "...........kwBBwBBwBBwBBwBBwk...",  // 18
    "...........kwwwwwwwwwwwwwwwwk...",  // 19
    "...........kggggggggggggggggk...",  // 20
    "........kkkkkkkkkkkkkkkkkkkkkkkk",  // 21
    "........kwwwwwwwwwwwwwwwwwwwwwwk",  // 22
    ".........krrrrrrrrrrrrrrrrrrrrk.",  // 23
    "..........krrsrrrsrrrsrrrsrrrrk.",  // 24
    "...........krrrrrrrrrrrrrrrrrk..",  // 25
    "............kRRRRRRRRRRRRRRRk...",  // 26
    ".............kkkkkkkkkkkkkkk....",  // 27
    "................................",  // 28
    "................................",  // 29
    "................................",  // 30
    "................................",  // 31
};

// Sprite 4: the tanker of the fuel tasks: a green hull, the bridge at the
// stern and three fuel drums on deck; it stands at (18, 27).
const std::vector<std::string_view> kTanker = {
    "................................",  //  0
    "................................",  //  1
    "................................",  //  2
    "................................",  //  3
    "................................",  //  4
    "....gg..........................",  //  5
    "...gwwg.........................",  //  6
    "...gwwg.gg......................",  //  7
    "....gg.gwwg.....................",  //  8
    ".......kkkk.....................",  //  9
    ".......krrk.....................",  // 10
    ".......kyyk.....................",  // 11
    ".......kyyk.....................",  // 12
    "......kkkkkkk...................",  // 13
    "......kwwwwwk.kkk..kkk..kkk.....",  // 14
    "......kwBwBwkklllkklllkklllk....",  // 15
    "......kwBwBwkkyookkyookkyook....",  // 16
    "......kwwwwwkkRRRkkRRRkkRRRk....",  // 17
    "......kwwwwwkkyookkyookkyook....",  // 18
    "......kwwwwwkkyookkyookkyook....",  // 19
    "......kgggggk.kkk..kkk..kkk.....",  // 20
    "......kkkkkkkkkkkkkkkkkkkkkkkk..",  // 21
    "......kwwwwwwwwwwwwwwwwwwwwwwk..",  // 22
    ".......keeeeeeeeeeeeeeeeeeeek...",  // 23
    "........keeeseeeseeeseeeeeeek...",  // 24
    ".........keeeeeeeeeeeeeeeeek....",  // 25
    "..........kRRRRRRRRRRRRRRRk.....",  // 26
    "...........kkkkkkkkkkkkkkk......",  // 27
    "................................",  // 28
    "................................",  // 29
    "................................",  // 30
    "................................",  // 31
};

// A sprite cell being painted: its own small canvas, later copied into the sheet.
struct Cell {
  Canvas canvas;
  int hot_x, hot_y;
};

// Gives every clear pixel that touches a painted one (also diagonally) the
// outline colour, so that the sprite reads on dark sea and on light paper.
void Outline(Canvas& c) {
  Canvas before = c;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      if (before.Get(x, y) != kClear) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy)
        for (int dx = -1; dx <= 1 && !touches; ++dx)
          if (before.Inside(x + dx, y + dy) && before.Get(x + dx, y + dy) != kClear) touches = true;
      if (touches) c.Set(x, y, kDarkGrey);
    }
}

Canvas FromArt(const std::vector<std::string_view>& rows, int size) {
  if (static_cast<int>(rows.size()) != size) throw std::logic_error("a sprite table has the wrong number of rows");
  for (std::string_view row : rows)
    if (static_cast<int>(row.size()) != size) throw std::logic_error("a sprite table row has the wrong length");
  Canvas c(size, size);
  c.Stamp(0, 0, rows, ArtKey());
  return c;
}

// Sprite 3: a yellow pencil lying from the lower left to the upper right,
// its cyan lead (the colour of pencil lines) ending exactly at (1, 30).
Canvas PaintPencil() {
  Canvas c(32, 32);
  const Point tip{1.5, 30.5};
  const double r = std::sqrt(0.5);
  const Point along{r, -r}, across{r, r};
  constexpr double kHalf = 3.3, kCone = 9, kLead = 3.6, kBody = 34, kBand = 37.5, kEnd = 41.5;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double px = x + 0.5 - tip.x, py = y + 0.5 - tip.y;
      const double s = px * along.x + py * along.y;
      const double t = px * across.x + py * across.y;
      if (s < -0.2 || s > kEnd) continue;
      const double half = s < kCone ? kHalf * std::max(s, 0.0) / kCone + 0.35 : kHalf;
      if (std::abs(t) > half) continue;
      uint8_t colour;
      if (s < kLead)
        colour = kCyan;
      else if (s < kCone)
        colour = kLightYellow;  // the sharpened wood
      else if (s < kBody)
        colour = t < -1.2 ? kLightYellow : (t > 1.2 ? kOrange : kYellow);
      else if (s < kBand)
        colour = t < -1.2 ? kWhite : kGrey;  // the metal band
      else
        colour = t < -1.2 ? kLightYellow : kRed;  // the rubber
      c.Set(x, y, colour);
    }
  Outline(c);
  // The very point is the lead itself, not its outline, so that the pencil
  // marks exactly the pixel it stands on.
  c.Set(1, 30, kCyan);
  c.Set(0, 31, kClear);
  c.Set(0, 30, kClear);
  c.Set(1, 31, kClear);
  return c;
}

// Sprite 5: the origin mark, a yellow cross-hair with a red centre on (10, 10).
Canvas PaintOriginMark() {
  Canvas c(32, 32);
  for (int y = 0; y <= 20; ++y)
    for (int x = 0; x <= 20; ++x) {
      const int dx = x - 10, dy = y - 10;
      const double r = std::hypot(dx, dy);
      const bool arm = (dx == 0 && std::abs(dy) >= 3 && std::abs(dy) <= 9) || (dy == 0 && std::abs(dx) >= 3 && std::abs(dx) <= 9);
      if (arm || (r >= 5.0 && r <= 6.4)) c.Set(x, y, kYellow);
    }
  c.Set(10, 10, kRed);
  Outline(c);
  c.Set(10, 10, kRed);
  return c;
}

// Sprites 1 and 2: flags on a pole whose foot stands at (1, 30); one red
// flag and one chequered finishing flag.
Canvas PaintFlag(bool chequered) {
  Canvas c(32, 32);
  for (int y = 4; y <= 16; ++y)
    for (int x = 3; x <= 25; ++x) {
      // The flag waves: its top and bottom edges follow a gentle sine.
      const double wave = 1.6 * std::sin((x - 3) * 0.32);
      if (y + 0.5 < 4 + wave || y + 0.5 > 16 + wave) continue;
      uint8_t colour;
      if (chequered)
        colour = (((x - 3) / 4) + static_cast<int>((y - wave - 4) / 4)) % 2 ? kDarkGrey : kWhite;
      else
        colour = std::cos((x - 3) * 0.32) < -0.85 ? kDarkRed : kRed;  // a shadow in the fold
      c.Set(x, y, colour);
    }
  for (int y = 3; y <= 30; ++y) c.Set(1, y, kGrey), c.Set(2, y, kWhite);
  Outline(c);
  c.FillRect(0, 0, 4, 3, kClear);
  c.FillEllipse(2, 2, 1.6, 1.6, kYellow);  // the knob on top of the pole
  for (int x = 0; x < 32; ++x) c.Set(x, 31, kClear);
  c.Set(0, 30, kDarkGrey);
  c.Set(1, 30, kGrey);
  c.Set(2, 30, kWhite);
  c.Set(3, 30, kDarkGrey);
  return c;
}

// Sprite 6: a red and white buoy with a lamp, floating on (15, 32).
Canvas PaintBuoy() {
  Canvas c(40, 40);
  for (int y = 14; y <= 32; ++y) {
    const double half = 3 + (y - 14) * 0.42;
    for (int x = 0; x < 40; ++x) {
      if (std::abs(x + 0.5 - 15.5) > half) continue;
      const bool stripe = ((y - 14) / 4) % 2 == 0;
      uint8_t colour = stripe ? kRed : kWhite;
      if (x + 0.5 - 15.5 > half - 2) colour = stripe ? kDarkRed : kGrey;  // the shaded side
      c.Set(x, y, colour);
    }
  }
  c.FillRect(14, 8, 3, 6, kGrey);     // the lamp's post
  c.FillEllipse(15.5, 7, 3, 3, kYellow);
  c.Set(14, 6, kWhite);
  Outline(c);
  // Light beams around the lamp.
  for (const auto& ray : {std::array<int, 4>{9, 7, 7, 7}, {22, 7, 24, 7}, {11, 2, 10, 1}, {20, 2, 21, 1}})
    c.Stroke({{ray[0] + 0.5, ray[1] + 0.5}, {ray[2] + 0.5, ray[3] + 0.5}}, 0.5, kLightYellow);
  return c;
}

// Sprite 7: the surfaced submarine, a long grey hull with a rounded bow to
// the right, a tail fin at the stern and its conning tower over (15, 32).
Canvas PaintSubmarine() {
  Canvas c(40, 40);
  for (int x = 1; x <= 38; ++x) {
    // The height of the hull above the water along its length.
    double height;
    if (x >= 31)
      height = 7 * std::sqrt(std::max(0.0, 1 - std::pow((x - 30.5) / 8.5, 2)));
    else if (x >= 9)
      height = 7;
    else
      height = 3 + 4 * (x - 1) / 8.0;
    const int top = 33 - static_cast<int>(std::lround(height));
    for (int y = top; y <= 32; ++y) c.Set(x, y, y == top ? kWhite : (y >= 31 ? kDarkGrey : kGrey));
  }
  c.FillPolygon({{1, 29}, {2, 23}, {4, 23}, {8, 29}}, kGrey);  // the tail fin
  c.FillPolygon({{10, 26}, {11, 15}, {18, 15}, {22, 19}, {22, 26}}, kGrey);
  c.FillRect(11, 15, 7, 1, kWhite);
  c.FillRect(18, 19, 3, 2, kCyan);  // the tower's window
  c.FillRect(14, 7, 2, 8, kGrey);   // the periscope
  c.FillRect(14, 7, 5, 2, kGrey);
  for (int x : {25, 29, 33}) c.FillRect(x, 28, 2, 2, kCyan);
  c.FillRect(6, 30, 26, 1, kRed);   // a red stripe along the waterline
  Outline(c);
  // Water splashing at the bow and the stern.
  for (const auto& foam : {std::array<int, 3>{0, 33, 5}, {33, 33, 7}}) {
    c.FillRect(foam[0], foam[1], foam[2], 1, kWhite);
    c.FillRect(foam[0] + 1, foam[1] + 1, foam[2] - 2, 1, kCyan);
  }
  return c;
}

// Sprite 8: the floating base: a raft on three orange floats with a little
// house and a mast flying a red flag; it floats on (15, 32).
Canvas PaintBase() {
  Canvas c(40, 40);
  for (int left : {3, 12, 21}) {         // three floats, the middle one under the mast
    c.FillRect(left, 30, 7, 3, kOrange);
    c.FillRect(left + 1, 30, 5, 1, kYellow);
  }
  c.FillRect(2, 27, 27, 2, kLightYellow);  // the deck
  for (int x = 4; x < 29; x += 4) c.Set(x, 28, kOrange);
  c.FillRect(4, 20, 8, 7, kWhite);    // the house
  c.FillRect(6, 22, 3, 3, kBlue);
  c.FillPolygon({{3, 20.5}, {8, 15.5}, {13, 20.5}}, kRed);
  c.FillRect(15, 5, 2, 22, kGrey);    // the mast
  c.FillRect(15, 3, 2, 2, kYellow);
  for (int y = 5; y <= 14; ++y)
    for (int x = 17; x <= 31; ++x) {
      const double wave = 1.2 * std::sin((x - 17) * 0.4);
      if (y + 0.5 < 5 + wave || y + 0.5 > 13 + wave) continue;
      c.Set(x, y, x < 19 ? kDarkRed : kRed);
    }
  c.FillRect(22, 8, 4, 2, kWhite);   // a white bar on the flag
  Outline(c);
  return c;
}

void Check(const Cell& cell, int number) {
  if (cell.canvas.Get(cell.hot_x, cell.hot_y) == kClear)
    throw std::logic_error("sprite " + std::to_string(number) + " does not cover its hot spot");
}

}  // namespace

Canvas PaintSpriteSheet() {
  // The cells in the order the program cuts them: six small ones in the top
  // row, three large ones below.
  std::vector<Cell> cells;
  cells.push_back({FromArt(kShip, 32), 20, 27});
  cells.push_back({PaintFlag(false), 1, 30});
  cells.push_back({PaintFlag(true), 1, 30});
  cells.push_back({PaintPencil(), 1, 30});
  cells.push_back({FromArt(kTanker, 32), 18, 27});
  cells.push_back({PaintOriginMark(), 10, 10});
  cells.push_back({PaintBuoy(), 15, 32});
  cells.push_back({PaintSubmarine(), 15, 32});
  cells.push_back({PaintBase(), 15, 32});

  Canvas sheet(240, 80, kClear);
  for (int i = 0; i < 9; ++i) {
    Check(cells[i], i);
    const int left = i < 6 ? 8 + 40 * i : 8 + 48 * (i - 6);
    const int top = i < 6 ? 1 : 34;
    const Canvas& art = cells[i].canvas;
    for (int y = 0; y < art.Height(); ++y)
      for (int x = 0; x < art.Width(); ++x) sheet.Set(left + x, top + y, art.Get(x, y));
  }
  return sheet;
}

}  // namespace pictures
