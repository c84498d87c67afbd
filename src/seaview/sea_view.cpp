// The start-up of the sea view: every piece of its state back to the start.
#include "seaview/sea_view.h"

#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"

namespace seaview {

void InitSeaView() {
  // Marks not shown, all mark and sprite slots free; the strips empty; the
  // item list empty; the view centred on the world origin.
  ResetMarks();
  ResetField();
  ResetItems();
  ResetChart();
}

}  // namespace seaview
