// The coordinate tapes: the scale text around a value, the strip composed in
// the hidden work area with its two marker triangles, and the copy of the
// strip into the tape's box.
#include "instruments/coordinate_tape.h"

#include <array>

#include "base/colours.h"
#include "base/text.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace instruments {
namespace {

namespace colour = base::colour;

int16_t I16(int v) { return static_cast<int16_t>(v); }

std::array<CoordinateTape, 2> g_tapes{};

CoordinateTape& At(Tape tape) { return g_tapes[tape == Tape::kX ? 0 : 1]; }

// A number in its three-character field: one digit in the middle, two
// characters after a blank, three as they are; more would push the scale
// out of place, so they show as stars.
std::string Field(int16_t k) {
  const std::string text = base::IntToText(k);
  switch (text.size()) {
    case 1:
      return " " + text + " ";
    case 2:
      return " " + text;
    case 3:
      return text;
    default:
      return "***";
  }
}

}  // namespace

std::string TapeScaleText(int16_t v) {
  std::string text;
  // The neighbours are worked out in the tape's own 16 bits.
  for (int d = -3; d <= 3; ++d) text += Field(I16(v + d)) + " ";
  return text;
}

void CoordinateTape::InitTape(int16_t x_, int16_t y_) {
  x = I16(x_ - x_ % 8);
  y = y_;
  box_drawn = false;
  text_colour = colour::kBlack;
  fill_colour = colour::kGreen;
  frame_colour = colour::kYellow;
}

void CoordinateTape::SetTapeValue(int16_t v) {
  value = v;
  DrawTape();
}

void CoordinateTape::DrawTape() {
  raster::DrawPageOffset() = 0;
  if (!box_drawn) {
    box_drawn = true;
    raster::FramedBox(x, y, I16(x + kTapeWidth - 1), I16(y + kTapeHeight - 1), frame_colour, fill_colour);
  }
  raster::FillBox(0, 0, kStripWidth - 1, kStripHeight - 1, fill_colour);
  raster::SelectFont(2, false);
  // Only the first 27 characters fall inside the strip; the 28th is a blank.
  raster::DrawText(0, 8, TapeScaleText(value), text_colour);
  // Two triangles, one down from the top edge and one up from the bottom,
  // with their tips over the middle of the centre number's digits.
  const int p = base::IntToText(value).size() == 2 ? 107 : 103;
  for (int i = 0; i < 5; ++i) {
    raster::HLine(I16(p + i), I16(i), I16(9 - 2 * i), frame_colour);
    raster::HLine(I16(p + i), I16(kStripHeight - 1 - i), I16(9 - 2 * i), frame_colour);
  }
  raster::CopyArea(0, 0, kStripWidth - 1, kStripHeight - 1, I16(x + 8), I16(y + 1));
}

void InitTape(Tape tape, int16_t x, int16_t y) { At(tape).InitTape(x, y); }
void SetTapeValue(Tape tape, int16_t v) { At(tape).SetTapeValue(v); }
const CoordinateTape& TapeState(Tape tape) { return At(tape); }

void ResetTapes() { g_tapes = {}; }

}  // namespace instruments
