// The sea view as a whole: its start-up.
#pragma once

namespace seaview {

// Start-up initialisation of all sea-view state: no marks shown, strips empty,
// all mark and sprite slots free, the item list empty, the view centred.
void InitSeaView();

}  // namespace seaview
