// The start-up of the instruments and the instrument origin.
#include "instruments/instruments.h"

#include "instruments/axes.h"
#include "instruments/coordinate_tape.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"

namespace instruments {
namespace {

OriginPoint g_origin;

}  // namespace

const OriginPoint& InstrumentOrigin() { return g_origin; }

void SetInstrumentOrigin(int16_t x, int16_t y) { g_origin = {x, y}; }

void InitInstruments() {
  ResetDisplays();
  ResetGauges();
  ResetTapes();
  ResetAxes();
  g_origin = {};
}

}  // namespace instruments
