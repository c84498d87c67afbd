// The key reader of the interactive parts and the F12 screen copy it serves.
#include "dialogs/key_input.h"

#include "platform/crt.h"
#include "raster/screen.h"

namespace dialogs {

namespace {

// The screen rows that the copy of the visible picture lands on (its
// destination, video lines 0..479, reaches 150 rows into the screen), saved
// in one block, and the hidden work area above the screen (video lines
// 0..329) in two, since a saved block holds at most 204 full lines.
constexpr int16_t kScreenRowsCovered = 200;
constexpr int16_t kBandLines = 200;

}  // namespace

KeyCode ReadCommandKey() {
  for (;;) {
    KeyCode code = static_cast<uint8_t>(platform::crt::ReadKey());
    // A key without a character comes as 0, its scan code on the next read.
    if (code == 0) code = key::Extended(static_cast<uint8_t>(platform::crt::ReadKey()));
    if (code != key::kF12) return code;
    CopyScreenToVideoStart();
  }
}

void CopyScreenToVideoStart() {
  uint16_t& offset = raster::DrawPageOffset();
  const uint16_t remembered = offset;

  offset = raster::kScreenPageOffset;
  raster::AreaBlock screen_rows = raster::SaveArea(0, 0, raster::kScreenRight, kScreenRowsCovered - 1);
  // The work area may hold the rows that an open help page or menu covers;
  // they must be there again when that dialog closes.
  offset = 0;
  raster::AreaBlock work_top = raster::SaveArea(0, 0, raster::kScreenRight, kBandLines - 1);
  raster::AreaBlock work_rest = raster::SaveArea(0, kBandLines, raster::kScreenRight, raster::kWorkAreaLines - 1);

  // The whole visible picture (video lines 330..809) to video lines 0..479,
  // top line first, so that the overlap above the source reads every line
  // before it is overwritten.
  raster::CopyArea(0, raster::kScreenFirstLine, raster::kScreenRight, raster::kScreenLastLine, 0, 0);
  while (platform::crt::ReadKey() != ' ') {
  }

  raster::RestoreArea(work_top, 0, 0);
  raster::RestoreArea(work_rest, 0, kBandLines);
  offset = raster::kScreenPageOffset;
  raster::RestoreArea(screen_rows, 0, 0);
  raster::FreeArea(work_top);
  raster::FreeArea(work_rest);
  raster::FreeArea(screen_rows);
  offset = remembered;
}

}  // namespace dialogs
