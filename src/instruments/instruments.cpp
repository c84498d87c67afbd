// The start-up of the instruments.
#include "instruments/instruments.h"

#include "instruments/coordinate_tape.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"

namespace instruments {

void InitInstruments() {
  ResetDisplays();
  ResetGauges();
  ResetTapes();
}

}  // namespace instruments
