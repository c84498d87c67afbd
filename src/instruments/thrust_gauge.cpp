// The thrust gauges: the scale drawn once per task and the bars after each
// change of the level. All positions are video lines (DrawPageOffset 0).
#include "instruments/thrust_gauge.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "base/access_options.h"
#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/text.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

using namespace base::literals;

namespace instruments {
namespace {

namespace colour = base::colour;

constexpr uint8_t kBoxFill = colour::kGreen;
constexpr uint8_t kScaleInk = colour::kWhite;
constexpr uint8_t kForwardBar = colour::kRed;
// In high contrast the forward bar is black: red on the green fill is too
// faint, and black and cyan differ for every eye.
constexpr uint8_t kForwardBarHighContrast = colour::kBlack;
constexpr uint8_t kNumberInk = colour::OnBackground(colour::kWhite, colour::kDarkGrey);
constexpr uint8_t kReverseBar = colour::kCyan;

std::array<ThrustGauge, 2> g_gauges{};

ThrustGauge& At(Engine engine) { return g_gauges[engine == Engine::kLeft ? 0 : 1]; }

int16_t I16(int v) { return static_cast<int16_t>(v); }

}  // namespace

void ThrustGauge::InitGauge(int16_t x_, int16_t y_, uint8_t range_, DisabledLevels disabled) {
  x = x_;
  y = y_;
  // Task selection never hands over more than 8; holding it here keeps the
  // box inside the screen whatever a caller passes.
  range = lesson::HeldRange(range_);
  disabled_levels = disabled & 0xFFFFFFu;
  scale_drawn = false;
  // The box stands two pixels left of the byte column, so that its caption,
  // two pixels in, starts on a whole byte.
  x = I16(8 * (x / 8) - 2);

  // With no level to start from the gauge would keep the level of an
  // earlier task, which a launch would then use; it starts idle instead, and
  // stays undrawn, since no key can move it.
  const std::optional<int8_t> start = lesson::StartLevel(range, disabled_levels);
  if (!start || !SetLevel(*start)) level = 0;
}

bool ThrustGauge::SetLevel(int8_t v) {
  if (!Enabled(v)) return false;
  if (std::abs(v) > range) return false;
  level = v;
  DrawLevel();
  return true;
}

void ThrustGauge::DrawScale() {
  const int n = range;
  raster::FramedBox(x, y, I16(x + 35), I16(y + 32 * n + 30), kScaleInk, kBoxFill);
  raster::SelectFont(2, false);
  raster::DrawText(I16(x + 2), I16(y + 2), base::OnScreen("Тяга"_cp), kScaleInk);
  raster::HLine(x, I16(y + 18), 36, kScaleInk);
  // The zero line is there whether or not level 0 may be chosen.
  raster::HLine(x, I16(y + 24 + 16 * n), 36, kScaleInk);
  raster::VLine(I16(x + 17), I16(y + 24), I16(32 * n), kScaleInk);
  raster::VLine(I16(x + 18), I16(y + 24), I16(32 * n), kScaleInk);
  for (int i = 0; i < n; ++i) {
    if (Enabled(n - i)) raster::HLine(I16(x + 15), I16(y + 24 + 16 * i), 6, kScaleInk);
    if (Enabled(-(i + 1))) raster::HLine(I16(x + 15), I16(y + 24 + 16 * (n + i + 1)), 6, kScaleInk);
  }
  scale_drawn = true;
}

void ThrustGauge::DrawLevel() {
  if (!scale_drawn) DrawScale();
  raster::WaitVerticalRetrace();
  const int n = range;
  // With range 0 both columns are empty; a box over no rows would be put in
  // order as two rows and paint over the zero line.
  if (n > 0) {
    raster::FillBox(I16(x + 22), I16(y + 24), I16(x + 30), I16(y + 23 + 16 * n), kBoxFill);
    raster::FillBox(I16(x + 5), I16(y + 25 + 16 * n), I16(x + 13), I16(y + 24 + 32 * n), kBoxFill);
  }
  if (level > 0) {
    raster::FillBox(I16(x + 22), I16(y + 24 + 16 * (n - level)), I16(x + 30), I16(y + 23 + 16 * n),
                    base::Access().high_contrast ? kForwardBarHighContrast : kForwardBar);
  } else if (level < 0) {
    raster::FillBox(I16(x + 5), I16(y + 25 + 16 * n), I16(x + 13), I16(y + 24 + 16 * (n - level)), kReverseBar);
  }
  // The level as a number under the box, for a pupil who cannot tell the
  // bar's length: four characters wide, so that every level overwrites the
  // one before.
  if (base::Access().thrust_numbers) {
    // Opaque, so that the blanks clear the digits of the level before.
    raster::SelectFont(2, true);
    raster::DrawText(I16(x + 2), I16(y + 32 * n + 34), base::AlignCenter(base::IntToText(level), 4), kNumberInk);
  }
}

void InitGauge(Engine engine, int16_t x, int16_t y, uint8_t range, DisabledLevels disabled) {
  At(engine).InitGauge(x, y, range, disabled);
}
bool SetLevel(Engine engine, int8_t v) { return At(engine).SetLevel(v); }
int8_t Level(Engine engine) { return At(engine).Level(); }
const ThrustGauge& Gauge(Engine engine) { return At(engine); }

void ResetGauges() { g_gauges = {}; }

}  // namespace instruments
