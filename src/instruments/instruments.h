// The instruments as a whole: their start-up.
#pragma once

namespace instruments {

// Start-up of all instrument state: a fresh fuel display, both gauges and
// both tapes not placed.
void InitInstruments();

}  // namespace instruments
