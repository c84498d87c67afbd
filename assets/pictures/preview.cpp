// The title picture: a sunny sky, the name of the system in big bouncing
// letters, and a little steamer with two propellers at sea, painted in the
// picture's own sixteen colours.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "lettering.h"
#include "pictures.h"

namespace pictures {

namespace {

enum : uint8_t {
  kNavy = 0,
  kSkyTop = 1,
  kSkyMid = 2,
  kSkyLight = 3,
  kHaze = 4,
  kSun = 5,
  kDeepSea = 6,
  kSea = 7,
  kLightSea = 8,
  kFoam = 9,
  kRed = 10,
  kDarkRed = 11,
  kGrey = 12,
  kOrange = 13,
  kGold = 14,
  kWhite = 15,
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kHorizon = 300;
constexpr int kWaterline = 408;  // on the ship's own sheet
constexpr int kShipDrop = 20;    // how much lower the ship lies in the picture
constexpr uint8_t kClear = 255;  // the ship sheet's background, not a colour
constexpr Point kSunCentre{104, 236};

// A colour from a ramp of colours at position t (0..1), with ordered
// dithering between the two neighbours so that the ramp shows no bands.
uint8_t Ramp(const std::vector<uint8_t>& colours, double t, int x, int y) {
  const double position = std::clamp(t, 0.0, 1.0) * (colours.size() - 1);
  const auto lower = static_cast<std::size_t>(std::floor(position));
  if (lower + 1 >= colours.size()) return colours.back();
  return DitherOn(position - lower, x, y) ? colours[lower + 1] : colours[lower];
}

void PaintSky(Canvas& c) {
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kWidth; ++x)
      c.Set(x, y, Ramp({kSkyTop, kSkyMid, kSkyLight, kHaze}, std::pow(y / double(kHorizon), 1.25), x, y));
  // The sun glows: a soft halo of dots that thins out away from the disc.
  for (int y = 180; y < kHorizon; ++y)
    for (int x = 40; x < 170; ++x) {
      const double r = std::hypot(x + 0.5 - kSunCentre.x, y + 0.5 - kSunCentre.y);
      if (r > 30 && r < 48 && DitherOn(0.55 * (48 - r) / 18, x, y)) c.Set(x, y, kSun);
    }
  c.FillEllipse(kSunCentre.x, kSunCentre.y, 30, 30, kSun);
}

void PaintCloud(Canvas& c, double cx, double cy, double size) {
  static const double kPuffs[][3] = {{-1.0, 0.15, 0.45}, {-0.45, -0.2, 0.6}, {0.15, -0.35, 0.7},
                                     {0.7, -0.05, 0.5},  {1.1, 0.2, 0.35},   {0.0, 0.15, 0.55}};
  // The shade first, a little lower, so the white puffs leave a grey rim below.
  for (const auto& p : kPuffs) c.FillEllipse(cx + p[0] * size + 2, cy + p[1] * size + 4, p[2] * size, p[2] * size * 0.8, kGrey);
  for (const auto& p : kPuffs) c.FillEllipse(cx + p[0] * size, cy + p[1] * size, p[2] * size, p[2] * size * 0.8, kWhite);
  // A flat underside, as clouds have on a calm day.
  const int bottom = static_cast<int>(cy + 0.42 * size);
  for (int y = bottom; y < bottom + static_cast<int>(size); ++y)
    for (int x = static_cast<int>(cx - 2 * size); x < cx + 2 * size; ++x)
      if (c.Get(x, y) == kWhite || c.Get(x, y) == kGrey) c.Set(x, y, y < bottom + 3 ? kGrey : kHaze);
}

void PaintGull(Canvas& c, double x, double y, double size) {
  c.Stroke(Arc(x - size, y, size, size * 0.6, 10, 160), 0.9, kNavy);
  c.Stroke(Arc(x + size, y, size, size * 0.6, 20, 170), 0.9, kNavy);
}

void PaintIsland(Canvas& c) {
  c.FillEllipse(560, kHorizon + 2, 70, 16, kSkyLight);
  c.FillEllipse(606, kHorizon + 2, 50, 24, kSkyLight);
  c.FillRect(480, kHorizon, 160, 3, kSkyLight);
  // The lighthouse: white with red rings and a bright lamp.
  c.FillPolygon({{574, 292}, {577, 252}, {587, 252}, {590, 292}}, kWhite);
  for (int y = 262; y < 290; ++y)
    if ((y - 262) % 12 < 5)
      for (int x = 570; x < 594; ++x)
        if (c.Get(x, y) == kWhite) c.Set(x, y, kRed);
  c.FillRect(575, 244, 14, 8, kSun);
  c.FillPolygon({{572, 245}, {582, 236}, {592, 245}}, kRed);
  c.FillRect(573, 251, 18, 2, kNavy);
}

void PaintSea(Canvas& c) {
  for (int y = kHorizon; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      c.Set(x, y, Ramp({kLightSea, kSea, kSea, kDeepSea}, (y - kHorizon) / double(kHeight - kHorizon), x, y));
  // The sun's glitter on the water: short bright dashes below the sun that
  // spread out towards the viewer.
  for (int y = kHorizon + 2; y < kHeight; y += 3) {
    const double depth = (y - kHorizon) / double(kHeight - kHorizon);
    for (int k = 0; k < 3; ++k) {
      if (Hash01(y, k, 7) > 0.75) continue;
      const double spread = 10 + 70 * depth;
      const double x = kSunCentre.x + (Hash01(y, k, 8) - 0.5) * 2 * spread;
      const double length = 3 + 14 * depth * Hash01(y, k, 9);
      c.FillRect(static_cast<int>(x - length / 2), y, static_cast<int>(length), 1 + (depth > 0.5), depth < 0.4 ? kSun : kWhite);
    }
  }
  // Rows of waves, closer together and smaller near the horizon: each crest
  // is a low arch with a light line and, close by, a white top.
  double y = kHorizon + 6;
  for (int row = 0; y < kHeight + 10; ++row) {
    const double depth = (y - kHorizon) / double(kHeight - kHorizon);
    const double length = 14 + 70 * depth;
    const double height = 1 + 6 * depth;
    const double offset = Hash01(row, 0, 11) * length;
    for (int x = 0; x < kWidth; ++x) {
      const double u = (x + offset) / length;
      const double phase = u - std::floor(u);
      const int wave = static_cast<int>(std::floor(u));
      if (Hash01(wave, row, 12) < 0.3) continue;  // Some crests are missing, as on a real sea.
      const double crest = y - height * std::sin(phase * std::numbers::pi);
      const int top = static_cast<int>(std::lround(crest));
      const int thickness = 1 + static_cast<int>(depth * 2.5);
      for (int t = 0; t < thickness; ++t) c.Set(x, top + t, kFoam);
      if (depth > 0.3 && std::abs(phase - 0.5) < 0.16) c.Set(x, top, kWhite);
      if (depth > 0.2) c.Set(x, top + thickness, kDeepSea);
    }
    y += 5 + 26 * depth * depth + 6 * depth;
  }
}

void ClosedStroke(Canvas& c, std::vector<Point> corners, double half_width, uint8_t colour) {
  corners.push_back(corners.front());
  c.Stroke(corners, half_width, colour);
}

void PaintShip(Canvas& c) {
  // The hull below the water shows through dimly, with the two propellers
  // (one for each engine) and the rudder at the stern.
  const std::vector<Point> keel = {{190, kWaterline}, {440, kWaterline}, {426, 428}, {208, 430}};
  Canvas under(kWidth, kHeight, kClear);
  under.FillPolygon(keel, kDarkRed);
  for (int y = kWaterline; y < kWaterline + 26; ++y)
    for (int x = 180; x < 450; ++x)
      if (under.Get(x, y) == kDarkRed && DitherOn(0.5, x, y)) c.Set(x, y, kDarkRed);
  c.FillPolygon({{200, 410}, {206, 410}, {204, 434}, {194, 434}}, kDarkRed);
  for (const Point hub : {Point{214, 420}, Point{224, 432}}) {
    c.Stroke({{hub.x, hub.y}, {hub.x + 14, hub.y - 2}}, 1.0, kGrey);
    c.FillEllipse(hub.x, hub.y - 5, 2.6, 5.5, kGold);
    c.FillEllipse(hub.x, hub.y + 5, 2.6, 5.5, kGold);
    c.FillEllipse(hub.x, hub.y, 2.2, 2.2, kOrange);
  }

  // Smoke from the funnel, drifting back.
  static const double kSmoke[][3] = {{286, 248, 6}, {274, 240, 8}, {258, 234, 9}, {240, 230, 10}, {220, 228, 10}, {200, 228, 9}};
  for (const auto& s : kSmoke) c.FillEllipse(s[0], s[1], s[2], s[2] * 0.8, kGrey);
  for (const auto& s : kSmoke) c.FillEllipse(s[0] - s[2] * 0.25, s[1] - s[2] * 0.2, s[2] * 0.6, s[2] * 0.5, kWhite);

  // Funnel: orange with a red band and a dark top.
  const std::vector<Point> funnel = {{262, 322}, {268, 252}, {302, 252}, {298, 322}};
  c.FillPolygon(funnel, kOrange);
  c.FillPolygon({{265, 282}, {266, 270}, {304, 270}, {300, 282}}, kRed);
  c.FillPolygon({{266, 262}, {268, 252}, {302, 252}, {301, 262}}, kNavy);
  ClosedStroke(c, funnel, 1.1, kNavy);

  // Mast with a pennant.
  c.Stroke({{372, 296}, {374, 246}}, 1.4, kNavy);
  c.Stroke({{362, 262}, {386, 262}}, 1.1, kNavy);
  c.FillPolygon({{375, 246}, {400, 252}, {375, 258}}, kRed);

  // Bridge on top of the cabin, with a wide window.
  c.FillRect(322, 294, 76, 28, kWhite);
  c.FillRect(326, 300, 68, 11, kSkyTop);
  c.FillRect(326, 300, 68, 3, kSkyMid);
  for (int x = 339; x < 394; x += 13) c.FillRect(x, 300, 2, 11, kNavy);
  c.FillRect(316, 289, 88, 5, kGrey);
  ClosedStroke(c, {{322, 294}, {398, 294}, {398, 322}, {322, 322}}, 1.0, kNavy);
  ClosedStroke(c, {{316, 289}, {404, 289}, {404, 294}, {316, 294}}, 0.9, kNavy);

  // Cabin with a row of windows and a lifebuoy.
  c.FillRect(222, 322, 172, 38, kWhite);
  c.FillRect(222, 352, 172, 8, kGrey);
  for (int x = 234; x < 360; x += 22) {
    c.FillRect(x, 330, 14, 13, kSkyMid);
    c.FillRect(x, 330, 14, 4, kSkyLight);
    ClosedStroke(c, {{double(x), 330}, {x + 14.0, 330}, {x + 14.0, 343}, {double(x), 343}}, 0.8, kNavy);
  }
  ClosedStroke(c, {{222, 322}, {394, 322}, {394, 360}, {222, 360}}, 1.0, kNavy);
  for (int y = 330; y < 352; ++y)
    for (int x = 372; x < 392; ++x) {
      const double dx = x + 0.5 - 382, dy = y + 0.5 - 341;
      const double r = std::hypot(dx, dy);
      if (r <= 8.5 && r >= 4.0) {
        const bool red = (dx >= 0) == (dy >= 0);
        c.Set(x, y, r > 7.6 || r < 4.9 ? kNavy : (red ? kRed : kWhite));
      }
    }

  // The hull: red with a white top band, a dark stripe at the waterline,
  // portholes and a railing along the deck.
  const std::vector<Point> hull = {{168, 356}, {300, 362}, {478, 344}, {462, 372}, {440, kWaterline}, {190, kWaterline}, {176, 388}};
  c.FillPolygon(hull, kRed);
  c.FillPolygon({{168, 356}, {300, 362}, {478, 344}, {474, 353}, {300, 372}, {170, 366}}, kWhite);
  c.FillPolygon({{184, 400}, {447, 400}, {440, kWaterline}, {190, kWaterline}}, kDarkRed);
  ClosedStroke(c, hull, 1.2, kNavy);
  c.Stroke({{170, 366}, {300, 372}, {474, 353}}, 0.8, kNavy);
  for (int x = 232; x <= 420; x += 26) {
    const double y = 384 - (x - 300) * 0.02;
    c.FillEllipse(x, y, 5, 5, kNavy);
    c.FillEllipse(x, y, 3.2, 3.2, kSkyLight);
    c.Set(x - 1, static_cast<int>(y) - 1, kWhite);
  }
  c.Stroke({{172, 348}, {300, 354}, {468, 337}}, 0.8, kNavy);
  for (int x = 180; x <= 460; x += 10) {
    const double deck = x < 300 ? 356 + (x - 168) * 6.0 / 132 : 362 - (x - 300) * 18.0 / 178;
    const double rail = x < 300 ? 348 + (x - 172) * 6.0 / 128 : 354 - (x - 300) * 17.0 / 168;
    if (x > 222 && x < 394) continue;  // behind the cabin there is no railing to see
    c.Stroke({{double(x), deck}, {double(x), rail}}, 0.6, kNavy);
  }

  // Flag at the stern, flying back in the wind.
  c.Stroke({{172, 356}, {170, 318}}, 1.2, kNavy);
  c.FillPolygon({{170, 319}, {156, 316}, {142, 322}, {146, 329}, {158, 326}, {170, 332}}, kGold);
  ClosedStroke(c, {{170, 319}, {156, 316}, {142, 322}, {146, 329}, {158, 326}, {170, 332}}, 0.7, kNavy);

  // Foam: the bow wave and the wake behind the stern.
  static const double kBowFoam[][4] = {{448, 404, 14, 3}, {462, 410, 12, 3}, {436, 412, 10, 2.5}, {474, 414, 8, 2}};
  for (const auto& f : kBowFoam) c.FillEllipse(f[0], f[1], f[2], f[3], kFoam);
  for (const auto& f : kBowFoam) c.FillEllipse(f[0] - 2, f[1] - 1, f[2] * 0.6, f[3] * 0.6, kWhite);
  static const double kWake[][4] = {{176, 408, 16, 3}, {150, 412, 20, 3}, {116, 406, 18, 2.5}, {88, 412, 14, 2}, {140, 418, 12, 2}};
  for (const auto& f : kWake) c.FillEllipse(f[0], f[1], f[2], f[3], kFoam);
  for (const auto& f : kWake) c.FillEllipse(f[0] + 3, f[1] - 1, f[2] * 0.5, f[3] * 0.55, kWhite);
}

void PaintTitle(Canvas& c) {
  LetterStyle title;
  title.x_height = 66;
  title.half_width = 10;
  title.gap = 7;
  title.outline = 3.5;
  title.outline_colour = kNavy;
  title.shadow_offset = {5, 6};
  title.shadow_colour = kDeepSea;
  title.fill = [](int x, int y, double v) { return Ramp({kSun, kGold, kGold, kOrange}, v * 1.05 - 0.05, x, y); };
  title.bounce = [](int i) { return 6 * std::sin(i * 1.9); };
  const double width = LineWidth("Квертис", title);
  PaintLine(c, "Квертис", (kWidth - width) / 2 + title.half_width, 152, title);

  LetterStyle line;
  line.x_height = 20;
  line.half_width = 2.6;
  line.gap = 4.5;
  line.outline = 2;
  line.outline_colour = kNavy;
  line.shadow_offset = {2, 2};
  line.shadow_colour = kSkyTop;
  line.fill = [](int, int, double) { return kWhite; };
  const double line_width = LineWidth("обучающая среда", line);
  PaintLine(c, "обучающая среда", (kWidth - line_width) / 2 + line.half_width, 222, line);
}

}  // namespace

const Palette& PreviewColours() {
  static const Palette colours = {{{20, 28, 56},
                                   {40, 84, 168},
                                   {72, 132, 212},
                                   {132, 184, 236},
                                   {204, 228, 248},
                                   {255, 236, 140},
                                   {16, 52, 108},
                                   {28, 88, 152},
                                   {52, 132, 188},
                                   {120, 196, 224},
                                   {212, 52, 44},
                                   {124, 28, 40},
                                   {172, 180, 196},
                                   {248, 140, 28},
                                   {255, 204, 36},
                                   {255, 255, 255}}};
  return colours;
}

Canvas PaintPreview() {
  Canvas c(kWidth, kHeight, kSkyTop);
  PaintSky(c);
  PaintCloud(c, 60, 40, 22);
  PaintCloud(c, 592, 36, 18);
  PaintCloud(c, 566, 214, 16);
  PaintGull(c, 420, 250, 6);
  PaintGull(c, 446, 262, 4.5);
  PaintIsland(c);
  PaintSea(c);
  // The ship is painted on a clear sheet and laid over the sea a little
  // lower, where it has room for its smoke below the line of small letters.
  Canvas ship(kWidth, kHeight, kClear);
  PaintShip(ship);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (y >= kShipDrop && ship.Get(x, y - kShipDrop) != kClear) c.Set(x, y, ship.Get(x, y - kShipDrop));
  PaintTitle(c);
  return c;
}

}  // namespace pictures
