// The instruments as a whole: their start-up, and the instrument origin from
// which the coordinate tapes count the ship's position.
#pragma once

#include <cstdint>

namespace instruments {

// Where the tapes count from, in whole world units.
struct OriginPoint {
  int16_t x = 0;
  int16_t y = 0;
};

const OriginPoint& InstrumentOrigin();
void SetInstrumentOrigin(int16_t x, int16_t y);

// Start-up of all instrument state: a fresh fuel display, both gauges and
// both tapes not placed, the aim point and the origin at (0, 0), no user line
// pending.
void InitInstruments();

}  // namespace instruments
