// The two coordinate tapes above the sea view: each shows seven consecutive
// whole numbers centred on one of the ship's coordinates, counted from the
// instrument origin, with a marker over the centre number, like a ruler
// sliding under a pointer.
#pragma once

#include <cstdint>
#include <string>

namespace instruments {

// One tape. Positions are video lines drawn with DrawPageOffset 0.
struct CoordinateTape {
  int16_t x = 0;      // left edge of the box, a multiple of 8
  int16_t y = 0;      // top of the box
  int16_t value = 0;  // the number under the marker
  uint8_t text_colour = 0;
  uint8_t fill_colour = 0;
  uint8_t frame_colour = 0;
  bool box_drawn = false;

  // Places the tape on its byte column; the box is drawn with the first value.
  void InitTape(int16_t x_, int16_t y_);
  void SetTapeValue(int16_t v);
  // Composes the strip in the hidden work area (video lines 0..29, x 0..215)
  // and copies it into the box in one move, so the box never shows a half-drawn
  // scale.
  void DrawTape();
};

// The box is 232 x 32 pixels; the strip inside it 216 x 30.
inline constexpr int16_t kTapeWidth = 232;
inline constexpr int16_t kTapeHeight = 32;
inline constexpr int16_t kStripWidth = 216;
inline constexpr int16_t kStripHeight = 30;

// The scale text of value v: the numbers v - 3 .. v + 3, each in a field of
// three characters and a blank; a number that needs more than three
// characters shows "***". 28 characters.
std::string TapeScaleText(int16_t v);

// TapeX for the first world coordinate, TapeY for the second.
enum class Tape { kX, kY };

void InitTape(Tape tape, int16_t x, int16_t y);
void SetTapeValue(Tape tape, int16_t v);
const CoordinateTape& TapeState(Tape tape);

// Both tapes back to their start, not placed; part of InitInstruments.
void ResetTapes();

}  // namespace instruments
