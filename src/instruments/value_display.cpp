// The boxed numeric displays: placing a box, its frame and caption bar drawn
// once, each kind's text of its value in the large font, and the fuel display.
#include "instruments/value_display.h"

#include <cmath>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/text.h"
#include "raster/draw.h"
#include "raster/text.h"

using namespace base::literals;

namespace instruments {
namespace {

namespace colour = base::colour;

int16_t I16(int v) { return static_cast<int16_t>(v); }

IntegerDisplay g_fuel;

}  // namespace

void ValueDisplay::PlaceDisplay(int16_t x_, int16_t y_, uint8_t ink, uint8_t fill, uint8_t frame,
                                std::string_view caption_, bool below) {
  x = x_;
  y = y_;
  ink_colour = ink & 0x0F;
  fill_colour = fill & 0x0F;
  frame_colour = frame & 0x0F;
  caption = std::string(caption_.substr(0, kMaxCaptionLength));
  caption_below = below;
  frame_drawn = false;
  const int n = static_cast<int>(caption.size());
  int w = n + 2 < MinWidth() ? MinWidth() : n + 2;
  if ((w - n) % 2 != 0) ++w;
  width = static_cast<uint8_t>(w);
}

void ValueDisplay::DrawDisplayFrame() {
  if (frame_drawn) return;
  const int b = caption_below ? 1 : 0;
  raster::SelectFont(1, true);
  x = I16(8 * (x / 8));
  raster::FramedBox(x, I16(y + 8 - 8 * b), I16(x + 8 * width - 1), I16(y + 26 - 8 * b), frame_colour, fill_colour);
  // The caption's cells and the frame row beside them make the caption bar.
  raster::DrawText(x, I16(y + 18 * b + 1), base::AlignCenter(caption, width),
                   colour::OnBackground(colour::kBlack, frame_colour));
  raster::HLine(x, y, I16(8 * width), frame_colour);
  frame_drawn = true;
}

int16_t ValueDisplay::ValueTop() const { return I16(y + 10 - 8 * (caption_below ? 1 : 0)); }

std::string ValueDisplay::DrawValueText(std::string_view text) const {
  raster::SelectFont(3, true);
  // A text longer than the field is drawn whole and runs over the box.
  std::string shown = base::AlignRight(text, (width - 2) / 2);
  raster::DrawText(I16(x + 8), ValueTop(), shown, colour::OnBackground(ink_colour, fill_colour));
  return shown;
}

void IntegerDisplay::DrawValue() {
  DrawDisplayFrame();
  DrawValueText(base::IntToText(value));
}

void IntegerDisplay::SetValue(int16_t v) {
  value = v;
  DrawValue();
}

void IntegerDisplay::DecrementValue() { SetValue(static_cast<int16_t>(value - 1)); }

void AngleDisplay::DrawValue() {
  DrawDisplayFrame();
  const long double rounded = std::nearbyint(static_cast<long double>(value));
  int degrees = 0;
  if (std::isfinite(rounded)) degrees = static_cast<int>(std::fmod(rounded, 360.0L));
  if (degrees < 0) degrees += 360;
  const std::string shown = DrawValueText(base::IntToText(degrees));
  // A small "o" right after the number stands for the degree sign.
  raster::SelectFont(1, true);
  raster::DrawText(I16(x + 8 + 16 * static_cast<int>(shown.size())), ValueTop(), "o",
                   colour::OnBackground(ink_colour, fill_colour));
}

void AngleDisplay::SetValue(float v) {
  value = v;
  DrawValue();
}

void DecimalDisplay::DrawValue() {
  DrawDisplayFrame();
  const std::string mask = base::PadRight("####.", '#', decimals + 5);
  DrawValueText(base::FormatByMask(mask, static_cast<long double>(value)));
}

void DecimalDisplay::SetValue(float v) {
  value = v;
  DrawValue();
}

void PlaceFuelDisplay(uint8_t amount) {
  g_fuel.PlaceDisplay(280, 360, colour::kWhite, colour::kGreen, colour::kYellow, base::OnScreen("Топливо"_cp), false);
  g_fuel.SetValue(amount);
}

void SetFuel(int16_t v) { g_fuel.SetValue(v); }
const IntegerDisplay& FuelDisplay() { return g_fuel; }

void ResetDisplays() { g_fuel = IntegerDisplay{}; }

}  // namespace instruments
