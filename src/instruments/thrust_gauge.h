// The two thrust gauges "Тяга" beside the sea view: each shows one engine's
// thrust level as a bar above (forward) or below (reverse) its zero line, on
// a scale with a tick at every level the task enables. Which level an engine
// takes is the task model's rule (lesson/geometry.h has the levels).
#pragma once

#include <cstdint>

#include "lesson/geometry.h"
#include "lesson/task.h"

namespace instruments {

using lesson::DisabledLevels;
using lesson::kMaxThrustRange;
using lesson::LevelDisabled;

// One engine's gauge. Positions are video lines drawn with DrawPageOffset 0.
struct ThrustGauge {
  int16_t x = 0;  // left edge of the box
  int16_t y = 0;  // top edge of the box
  int8_t level = 0;
  DisabledLevels disabled_levels = 0;
  uint8_t range = 0;
  bool scale_drawn = false;

  // Stores the place, the range and the set, moves x onto the byte column two
  // pixels left, and shows the level the gauge starts a task with
  // (lesson::StartLevel). A gauge without one takes level 0 and is not drawn
  // at all.
  void InitGauge(int16_t x_, int16_t y_, uint8_t range_, DisabledLevels disabled);
  // Sets and shows level v; a disabled level or one beyond the range changes
  // nothing and draws nothing. Returns whether the level was taken.
  bool SetLevel(int8_t v);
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
int8_t Level(Engine engine);
const ThrustGauge& Gauge(Engine engine);

// Both gauges back to their start (level 0, nothing drawn); part of
// InitInstruments.
void ResetGauges();

}  // namespace instruments
