// The start of the graphics: the display check, the registration of the
// program's own graphics driver and the 640 x 480 16-colour mode, cleared to
// colour 0.
#include "platform/bgi.h"
#include "platform/crt.h"
#include "shell/exit.h"
#include "shell/startup.h"
#include "base/cp866.h"
#include "base/screen_texts.h"

namespace shell {

using namespace base::literals;

void StartGraphics() {
  // The display combination code names the adapter class: 6 is the
  // professional graphics controller, 7 and 8 are VGA (monochrome and colour).
  // Anything else, or no code at all, cannot show the planar 640 x 480 mode.
  const uint8_t display = platform::crt::DisplayCombinationCode();
  if (display != 6 && display != 7 && display != 8) AbortWithMessage(base::ScreenN_("Для работы с программой требуется адаптер VGA"_cp));
  if (platform::bgi::RegisterBgiDriver() < 0) AbortWithMessage("Internal error #001 in module MAIN"_cp);
  platform::bgi::InitGraph(platform::bgi::kVga, platform::bgi::kVgaHi);
  if (platform::bgi::GraphResult() != platform::bgi::kGrOk)
    AbortWithMessage(base::ScreenN_("Для работы с программой требуется адаптер VGA"_cp));
  platform::bgi::SetBkColor(0);
  platform::bgi::ClearDevice();
}

}  // namespace shell
