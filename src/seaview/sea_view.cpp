// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "seaview/sea_view.h"
namespace seaview {
void InitSeaView() {}
}
