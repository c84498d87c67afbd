// The field background: field pictures, strips and grid, the full redraw of
// the view and the preparation of a task's screen.
#include "seaview/field.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "base/colours.h"
#include "lesson/task.h"
#include "platform/bgi.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/marks.h"
#include "base/cp866.h"
#include "base/screen_texts.h"

using namespace base::literals;

namespace seaview {
namespace {

std::array<raster::AreaBlock, kFieldStrips> g_strips;
const raster::AreaBlock g_no_strip;

// The view as the last redraw composed it in the work area, in four blocks of
// a strip's rows, and the view position it was composed for. Other drawers
// use the work area as their scratch space in between (the tapes, the menus,
// the help page), so a redraw of a part puts this back first.
struct Composition {
  bool valid = false;
  int16_t view_x = 0, view_y = 0;
  int8_t scroll_step = 0;
  std::array<raster::AreaBlock, 4> rows;
};

Composition g_composed;

// The frame round the view and the copy of the view, in absolute video lines:
// with the display starting at line 330 they are screen rows 79..400 and 80..399.
constexpr int16_t kFrameLeft = 47, kFrameTop = 409, kFrameRight = 592, kFrameBottom = 730;
constexpr int16_t kCopyTop = 410;

// The pixels that one band of the grid steps through, at most. A lattice
// beyond this arises only from a degenerate basis (world bounds beyond 16 bits,
// or two nearly parallel basis steps whose lines lie a pixel apart and run far
// off the chart); it would cover the field solidly and take many seconds to
// draw, so it is not drawn at all. An upright basis of one pixel a unit, the
// densest sensible grid, steps through about a million.
constexpr long long kMaxGridSteps = 4'000'000;

long long GridLineSteps(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const ChartPoint p1 = WorldToChart(x1, y1);
  const ChartPoint p2 = WorldToChart(x2, y2);
  return std::max(std::abs(p2.x - p1.x), std::abs(p2.y - p1.y)) + 1;
}

// Whether one band of the whole grid over the field's world bounds steps
// through more than kMaxGridSteps pixels; the count stops once it is past.
bool GridTooDense(const FieldBounds& b) {
  long long steps = 0;
  for (int x = b.x_min; x <= b.x_max; ++x) {
    steps += GridLineSteps(static_cast<int16_t>(x), b.y_min, static_cast<int16_t>(x), b.y_max);
    if (steps > kMaxGridSteps) return true;
  }
  for (int y = b.y_min; y <= b.y_max; ++y) {
    steps += GridLineSteps(b.x_min, static_cast<int16_t>(y), b.x_max, static_cast<int16_t>(y));
    if (steps > kMaxGridSteps) return true;
  }
  return false;
}

raster::AreaBlock SaveWorkAreaRows(int16_t top) {
  return raster::SaveArea(0, top, kViewWidth - 1, static_cast<int16_t>(top + kStripRows - 1));
}

int16_t StripTop(int i) { return static_cast<int16_t>(kStripRows * i); }

// Keeps the work area's view (or its part `area`) as the composed view.
void KeepComposition(const ItemBox& area) {
  for (int i = 0; i < 4; ++i) {
    raster::AreaBlock& rows = g_composed.rows[static_cast<std::size_t>(i)];
    if (!rows) {
      rows = SaveWorkAreaRows(StripTop(i));
    } else {
      raster::SaveAreaPart(rows, 0, StripTop(i), static_cast<int16_t>(area.left), static_cast<int16_t>(area.top),
                           static_cast<int16_t>(area.right), static_cast<int16_t>(area.bottom));
    }
  }
  g_composed.valid = true;
  g_composed.view_x = ViewX();
  g_composed.view_y = ViewY();
  g_composed.scroll_step = ScrollStep();
  ForgetItemChanges();
}

constexpr ItemBox kWholeView{0, 0, kViewWidth - 1, kViewHeight - 1};

}  // namespace

void LoadFieldPicture(uint8_t background, int p) {
  std::string name(background == 2 ? "Paper" : "Sea");
  name += static_cast<char>('1' + p);
  raster::DrawPageOffset() = 0;
  resources::Resources().LoadEntry(name);
  resources::Resources().DrawPicture(false);
}

void DrawGridLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int band) {
  const ChartPoint p1 = WorldToChart(x1, y1);
  const ChartPoint p2 = WorldToChart(x2, y2);
  // The view is centred while the field is built, so this puts chart row
  // -480 + 160 * band at work-area row 0, where the band's strips lie.
  platform::bgi::MoveTo(p1.x - ViewX(), p1.y + 160 * (2 - band) - ViewY());
  platform::bgi::LineRel(p2.x - p1.x, p2.y - p1.y);
}

void BuildField() {
  g_composed.valid = false;
  SetChartViewport();
  ComputeFieldBounds();
  for (raster::AreaBlock& strip : g_strips) raster::FreeArea(strip);
  const uint8_t background = ChartRecord().Background();
  for (int p = 0; p < 3; ++p) {
    LoadFieldPicture(background, p);
    for (int q = 0; q < 4; ++q) g_strips[4 * p + q] = SaveWorkAreaRows(static_cast<int16_t>(kStripRows * q));
  }
  platform::bgi::SetLineStyle(platform::bgi::kDashedLine, 0, platform::bgi::kNormWidth);
  const lesson::TaskModes& modes = ChartModes();
  if (!modes.PupilStepMode || !modes.GridShown) return;

  const FieldBounds& b = FieldWorldBounds();
  if (GridTooDense(b)) return;
  // Five overlapping bands of four strips each; every grid line is drawn in
  // every band and clipped to its 320 rows, and from each band the strips in
  // its middle are saved back, so that each strip gets the grid exactly once.
  for (int band = 0; band < 5; ++band) {
    for (int j = 0; j < 4; ++j) raster::RestoreArea(g_strips[2 * band + j], 0, static_cast<int16_t>(kStripRows * j));
    platform::bgi::SetColor(base::colour::kWhite);
    // int counters: the bounds may reach 32767, where a 16-bit counter would
    // never pass the end.
    for (int x = b.x_min; x <= b.x_max; ++x)
      DrawGridLine(static_cast<int16_t>(x), b.y_min, static_cast<int16_t>(x), b.y_max, band);
    for (int y = b.y_min; y <= b.y_max; ++y)
      DrawGridLine(b.x_min, static_cast<int16_t>(y), b.x_max, static_cast<int16_t>(y), band);
    if (band == 0) g_strips[0] = SaveWorkAreaRows(0);
    for (int q = 1; q <= 2; ++q) g_strips[2 * band + q] = SaveWorkAreaRows(static_cast<int16_t>(kStripRows * q));
  }
  g_strips[11] = SaveWorkAreaRows(3 * kStripRows);
}

void ShowFieldBackground() {
  const int first = ScrollStep() + 4;
  for (int i = 0; i < 4; ++i) raster::RestoreArea(g_strips[first + i], 0, static_cast<int16_t>(kStripRows * i));
}

void RefreshView() {
  HideAllMarks();
  raster::Frame(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, base::colour::kWhite);
  raster::CopyArea(0, 0, kViewWidth - 1, kViewHeight - 1, kViewScreenX, kCopyTop);
  ShowAllMarks();
}

void PrepareTaskScreen() {
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  raster::SetDisplayStart(raster::kScreenPageOffset);
  raster::FillBox(0, 0, raster::kScreenRight, raster::kScreenBottom, base::colour::kDarkGrey);
  resources::SetDefaultPalette();
  raster::SelectFont(3, false);
  raster::DrawText(160, 220, base::OnScreen("Немного подождите..."_cp), base::colour::kLightGreen);
  raster::DrawPageOffset() = 0;
  BuildField();
  SetScrollStep(0);
  ApplyScrollStep();
}

void FullRedraw() {
  ShowFieldBackground();
  RedrawItems();
  KeepComposition(kWholeView);
  RefreshView();
}

void RedrawChanges() {
  const ItemChanges changes = ChangesSinceComposed();
  if (!g_composed.valid || changes.everything || g_composed.view_x != ViewX() || g_composed.view_y != ViewY() ||
      g_composed.scroll_step != ScrollStep()) {
    FullRedraw();
    return;
  }
  for (int i = 0; i < 4; ++i) raster::RestoreArea(g_composed.rows[static_cast<std::size_t>(i)], 0, StripTop(i));
  // The changed part within the view, widened to whole bytes, since the
  // background goes back byte by byte.
  ItemBox area{std::max(changes.box.left, 0) & ~7, std::max(changes.box.top, 0),
               std::min(changes.box.right, kViewWidth - 1) | 7, std::min(changes.box.bottom, kViewHeight - 1)};
  area.right = std::min(area.right, kViewWidth - 1);
  if (!changes.box.Empty() && !area.Empty()) {
    const int first = ScrollStep() + 4;
    for (int i = 0; i < 4; ++i)
      raster::RestoreAreaPart(g_strips[static_cast<std::size_t>(first + i)], 0, StripTop(i),
                              static_cast<int16_t>(area.left), static_cast<int16_t>(area.top),
                              static_cast<int16_t>(area.right), static_cast<int16_t>(area.bottom));
    {
      // Cleared again however the drawing ends.
      struct ClipToArea {
        explicit ClipToArea(const ItemBox& a) { platform::bgi::SetClipRect(a.left, a.top, a.right, a.bottom); }
        ~ClipToArea() { platform::bgi::ClearClipRect(); }
      } clip(area);
      RedrawItemsIn(area);
    }
    KeepComposition(area);
  } else {
    ForgetItemChanges();
  }
  RefreshView();
}

void ForgetComposedView() { g_composed.valid = false; }

const raster::AreaBlock& FieldStrip(int k) {
  if (k < 0 || k >= kFieldStrips) return g_no_strip;
  return g_strips[k];
}

void ResetField() {
  for (raster::AreaBlock& strip : g_strips) strip.reset();
  g_composed = Composition{};
}

}  // namespace seaview
