// Boxed numeric displays with a caption bar: the family of kinds that differ
// only in how they turn their value into text (a whole number, an angle in
// degrees, a number with decimals), and the fuel display "Топливо" of the
// tasks that count fuel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace instruments {

inline constexpr std::size_t kMaxCaptionLength = 31;

// A display box and its caption. Positions are video lines drawn with
// DrawPageOffset 0. Placing a display draws nothing; the frame and caption
// are drawn with the first value and then left alone until it is placed again.
class ValueDisplay {
 public:
  virtual ~ValueDisplay() = default;

  // The smallest width of the box, in 8-pixel columns.
  virtual uint8_t MinWidth() const = 0;
  // The frame when it is not drawn yet, then the value in the large font.
  virtual void DrawValue() = 0;

  // Stores the place, the colours (low 4 bits) and the caption (cut to 31
  // characters), and works out the width: room for the caption and a blank on
  // each side, at least MinWidth, and of the caption's parity so that the
  // caption centres exactly.
  void PlaceDisplay(int16_t x_, int16_t y_, uint8_t ink, uint8_t fill, uint8_t frame, std::string_view caption_,
                    bool below);
  // The box and the caption bar, once; x goes onto its byte column here.
  void DrawDisplayFrame();

  int16_t x = 0;
  int16_t y = 0;  // top of the caption bar (caption above) or of the box (below)
  uint8_t width = 0;
  uint8_t ink_colour = 0;
  uint8_t fill_colour = 0;
  uint8_t frame_colour = 0;
  std::string caption;
  bool caption_below = false;
  bool frame_drawn = false;

 protected:
  ValueDisplay() = default;
  // The value's text right-aligned in the large font in the box; returns the
  // text as drawn.
  std::string DrawValueText(std::string_view text) const;
  int16_t ValueTop() const;
};

class IntegerDisplay : public ValueDisplay {
 public:
  uint8_t MinWidth() const override { return 6; }
  void DrawValue() override;

  // Stores and shows the value.
  void SetValue(int16_t v);
  void DecrementValue();
  int16_t Value() const { return value; }

  int16_t value = 0;
};

// Degrees, shown rounded and brought into 0..359 with a raised degree mark.
class AngleDisplay : public ValueDisplay {
 public:
  uint8_t MinWidth() const override { return 9; }
  void DrawValue() override;
  void SetValue(float v);

  float value = 0;
};

// A real through the picture "####." and one "#" per decimal.
class DecimalDisplay : public ValueDisplay {
 public:
  uint8_t MinWidth() const override { return static_cast<uint8_t>(2 * decimals + 12); }
  void DrawValue() override;
  void SetValue(float v);

  float value = 0;
  uint8_t decimals = 2;
};

// The fuel display of the tasks that count fuel.
//
// Places it above the sea view (x 280, video line 360; white on green, the
// caption "Топливо" in a yellow bar above the box) and shows the amount.
void PlaceFuelDisplay(uint8_t amount);
// Shows the task model's fuel.
void SetFuel(int16_t v);
const IntegerDisplay& FuelDisplay();

// A fresh fuel display, not placed; part of InitInstruments.
void ResetDisplays();

}  // namespace instruments
