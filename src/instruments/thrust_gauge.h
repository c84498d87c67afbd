// The two thrust gauges "Тяга" beside the sea view: each holds one engine's
// thrust level within the task's range, skips the levels the task disables,
// and shows the level as a bar above (forward) or below (reverse) its zero
// line.
#pragma once

#include <cstdint>

#include "lesson/task.h"

namespace instruments {

// A set of disabled thrust levels as a task record holds it: bit (level + 8)
// set means the level cannot be chosen, least significant bit first, so bit 0
// is level -8, bit 8 level 0 and bit 16 level +8. Only the low 24 bits count.
using DisabledLevels = uint32_t;

// The largest range is the task record's: lesson::kMaxThrustRange.
using lesson::kMaxThrustRange;

// Whether level (any value) is in the set; levels outside -8..+15 never are.
bool LevelDisabled(DisabledLevels set, int level);

// One engine's gauge. Positions are video lines drawn with DrawPageOffset 0.
struct ThrustGauge {
  int16_t x = 0;  // left edge of the box
  int16_t y = 0;  // top edge of the box
  int8_t level = 0;
  DisabledLevels disabled_levels = 0;
  uint8_t range = 0;
  bool scale_drawn = false;

  // Stores the place, the range and the set, moves x onto the byte column two
  // pixels left, and takes the enabled level nearest to 0 (the positive one at
  // equal distance). A gauge whose range holds no enabled level takes level 0
  // and is not drawn at all.
  void InitGauge(int16_t x_, int16_t y_, uint8_t range_, DisabledLevels disabled);
  // Sets and shows level v; a disabled level or one beyond the range changes
  // nothing and draws nothing. Returns whether the level was taken.
  bool SetLevel(int8_t v);
  // One press: the next enabled level up (or down) within the range, jumping
  // over disabled ones; nothing when there is none.
  void StepUp();
  void StepDown();
  int8_t Level() const { return level; }
  bool Enabled(int v) const { return !LevelDisabled(disabled_levels, v); }

  // The box, caption, zero line, axis and the ticks of the enabled levels.
  void DrawScale();
  // The two bar columns, redrawn in step with the picture; the scale first
  // when it is not on the screen yet.
  void DrawLevel();
};

enum class Engine { kLeft, kRight };

// The two gauges of the ship, set up by each task outside pupil-step mode.
void InitGauge(Engine engine, int16_t x, int16_t y, uint8_t range, DisabledLevels disabled);
bool SetLevel(Engine engine, int8_t v);
void StepUp(Engine engine);
void StepDown(Engine engine);
int8_t Level(Engine engine);
const ThrustGauge& Gauge(Engine engine);

// Both gauges back to their start (level 0, nothing drawn); part of
// InitInstruments.
void ResetGauges();

}  // namespace instruments
