// The palette of high contrast, measured: the contrast of every pair of
// colours that carries a meaning on the task screens (WCAG's relative
// luminance: 4.5:1 for texts, 3:1 for lines, bars and marks), and the pairs
// that must stay apart still apart for a deuteranope (the colours simulated
// with Machado, Oliveira and Fernandes's matrix of full severity, compared in
// CIELAB). The built-in palette fails where the screens are hard to read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/colours.h"
#include "resources/default_palette.h"
#include "resources/high_contrast_palette.h"

namespace {

namespace colour = base::colour;
using resources::Rgb8Table;
using Linear = std::array<double, 3>;

double ToLinear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
Linear LinearOf(const Rgb8Table& p, int n) { return {ToLinear(p[n][0]), ToLinear(p[n][1]), ToLinear(p[n][2])}; }
double Luminance(const Linear& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }
double Contrast(const Rgb8Table& p, int a, int b) {
  const double la = Luminance(LinearOf(p, a)), lb = Luminance(LinearOf(p, b));
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Linear Deuteranope(const Linear& c) {
  constexpr double m[3][3] = {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}};
  Linear out{};
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2], 0.0, 1.0);
  return out;
}
Linear Lab(const Linear& c) {
  const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double DeuteranopeDistance(const Rgb8Table& p, int a, int b) {
  const Linear la = Lab(Deuteranope(LinearOf(p, a))), lb = Lab(Deuteranope(LinearOf(p, b)));
  return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

struct Pair {
  uint8_t front, back;
  const char* what;
};

// Texts and their grounds.
constexpr Pair kTexts[] = {
    {colour::kWhite, colour::kDarkBlue, "the conditions, the menus"},
    {colour::kYellow, colour::kDarkBlue, "the help's and the menus' items"},
    {colour::kCyan, colour::kDarkBlue, "the help's keys"},
    {colour::kLightYellow, colour::kDarkBlue, "the congratulation"},
    {colour::kWhite, colour::kDarkRed, "a warning"},
    {colour::kWhite, colour::kGreen, "good news, the fuel, the gauges' caption"},
    {colour::kBlack, colour::kGreen, "the coordinate tapes"},
    {colour::kBlack, colour::kYellow, "the instruments' labels"},
    {colour::kWhite, colour::kDarkGrey, "the hint line, the thrust numbers"},
    {colour::kCyan, colour::kDarkGrey, "the hint line's keys"},
    {colour::kDarkGrey, colour::kWhite, "the help's title"},
    {colour::kBlue, colour::kWhite, "the footers' keys"},
    {colour::kBlack, colour::kWhite, "the chosen menu item"},
    {colour::kLightGreen, colour::kDarkGrey, "the wait message"},
};

// Lines, bars and marks on their grounds: the sea (its colour and its
// waves) and the squared paper.
constexpr uint8_t kGrounds[] = {colour::kDarkBlue, colour::kBlue, colour::kGrey};
constexpr Pair kOnTheChart[] = {
    {colour::kRed, 0, "the track"},
    {colour::kOrange, 0, "the right pupil's track"},
    {colour::kLightGreen, 0, "the route"},
    {colour::kCyan, 0, "the pencil and the pupil's lines"},
    {colour::kYellow, 0, "the axes"},
};
constexpr Pair kGraphics[] = {
    {colour::kBlack, colour::kGreen, "the forward bar (black in high contrast)"},
    {colour::kCyan, colour::kGreen, "the reverse bar"},
    {colour::kWhite, colour::kGreen, "the gauges' scale"},
    {colour::kWhite, colour::kGrey, "the grid on the paper (its white dashes)"},
    {colour::kWhite, colour::kDarkGrey, "the chart's frame"},
};

// Colours that must be told apart, whatever the eye.
constexpr Pair kApart[] = {
    {colour::kRed, colour::kOrange, "the two pupils' tracks"},
    {colour::kRed, colour::kLightGreen, "the track and the route"},
    {colour::kOrange, colour::kLightGreen, "the right pupil's track and the route"},
    {colour::kCyan, colour::kLightGreen, "the pencil and the route"},
    {colour::kRed, colour::kCyan, "the track and the pencil"},
    {colour::kYellow, colour::kCyan, "the axes and the pupil's lines"},
    {colour::kBlack, colour::kCyan, "the forward and the reverse bar"},
    {colour::kDarkRed, colour::kGreen, "a warning and good news"},
};
constexpr double kApartDistance = 20;  // CIELAB units

TEST(HighContrastPalette, EveryPairThatCarriesAMeaningIsReadable) {
  const Rgb8Table& p = resources::kHighContrastPalette;
  for (const Pair& t : kTexts) {
    const double c = Contrast(p, t.front, t.back);
    std::printf("text     %5.2f:1  %s\n", c, t.what);
    EXPECT_GE(c, 4.5) << t.what;
  }
  for (const Pair& g : kOnTheChart) {
    for (uint8_t ground : kGrounds) {
      const double c = Contrast(p, g.front, ground);
      std::printf("graphic  %5.2f:1  %s on colour %d\n", c, g.what, ground);
      EXPECT_GE(c, 3.0) << g.what << " on colour " << int(ground);
    }
  }
  for (const Pair& g : kGraphics) {
    const double c = Contrast(p, g.front, g.back);
    std::printf("graphic  %5.2f:1  %s\n", c, g.what);
    EXPECT_GE(c, 3.0) << g.what;
  }
  for (const Pair& a : kApart) {
    const double d = DeuteranopeDistance(p, a.front, a.back);
    std::printf("apart    %5.1f     %s (deuteranope)\n", d, a.what);
    EXPECT_GE(d, kApartDistance) << a.what;
  }
}

TEST(HighContrastPalette, TheBuiltInPaletteIsWhereItFails) {
  // The reason for the option: red on green, the thrust bar, nearly vanishes.
  const Rgb8Table& p = resources::kDefaultPalette;
  EXPECT_LT(Contrast(p, colour::kRed, colour::kGreen), 1.5);
  EXPECT_LT(DeuteranopeDistance(p, colour::kRed, colour::kGreen), kApartDistance);
}

}  // namespace
