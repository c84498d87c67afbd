// The sprite and mark tables; marks drawn on the visible page over the copied
// view, each with the screen under it saved, and the moves of a mark: the slide
// of the ship, the jump of the pencil and the track that every move leaves.
#include "seaview/marks.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "lesson/task.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"

namespace seaview {
namespace {

struct MarkState {
  std::array<Mark, kMarkSlots> marks{};
  bool shown = false;
};

MarkState g_state;
std::array<raster::SpriteBlock, 256> g_sprites;

// Rounds to the nearest (halves to even) and holds the result within the
// target's range, so that far-off positions of a degenerate lesson cannot
// wrap round to the other side of the chart.
template <typename Int>
Int RoundTo(long double v) {
  const long double r = std::nearbyint(v);
  if (std::isnan(r)) return 0;
  if (r >= static_cast<long double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  if (r <= static_cast<long double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  return static_cast<Int>(r);
}

struct PageOffsetOnScreen {
  // Marks are drawn on the visible page; every other drawer expects offset 0
  // back afterwards.
  PageOffsetOnScreen() { raster::DrawPageOffset() = raster::kScreenPageOffset; }
  ~PageOffsetOnScreen() { raster::DrawPageOffset() = 0; }
};

}  // namespace

uint8_t RegisterSprite(raster::SpriteBlock sprite) {
  for (int i = 0; i < 256; ++i) {
    if (!g_sprites[i]) {
      g_sprites[i] = std::move(sprite);
      return static_cast<uint8_t>(i);
    }
  }
  // The start-up registers nine sprites; a full table cannot arise, and the
  // sprite is then simply not kept.
  return 255;
}

const raster::SpriteBlockData* SpriteAt(uint8_t number) { return g_sprites[number].get(); }

bool IsMarkUsed(uint8_t index) { return g_state.marks[index].Used; }

const Mark& MarkAt(uint8_t index) { return g_state.marks[index]; }

void SetMarkWorldPosition(uint8_t index, float x, float y) {
  g_state.marks[index].WorldX = x;
  g_state.marks[index].WorldY = y;
}

bool MarksShown() { return g_state.shown; }

void AddMark(uint8_t sprite, int16_t x, int16_t y) {
  for (int i = 0; i < kMarkSlots; ++i) {
    if (IsMarkUsed(static_cast<uint8_t>(i))) continue;
    Mark& m = g_state.marks[i];
    m.Used = true;
    m.WorldX = x;
    m.WorldY = y;
    m.SpriteNo = sprite;
    m.SavedBackground.reset();
    return;
  }
}

void DrawMark(uint8_t index) {
  PageOffsetOnScreen on_screen;
  Mark& m = g_state.marks[index];
  const raster::SpriteBlockData* s = SpriteAt(m.SpriteNo);
  // A mark whose sprite was never registered has nothing to show.
  if (s == nullptr) return;
  const int w = s->Width();
  const int h = s->Height();
  const int hx = s->HotX();
  const int hy = s->HotY();
  m.SaveLeft = static_cast<int16_t>(m.DrawX - hx - ViewX() + kViewScreenX);
  m.SaveTop = static_cast<int16_t>(m.DrawY - hy - ViewY() + kViewScreenY);
  // The saved area is one byte wider than the sprite, so that it covers the
  // sprite at any bit position within a byte. A block saved before and not put
  // back is replaced (and released).
  m.SavedBackground = raster::SaveArea(m.SaveLeft, m.SaveTop, static_cast<int16_t>(m.SaveLeft + 8 * w + 7),
                                       static_cast<int16_t>(m.SaveTop + h - 1));
  raster::PutSprite(s, static_cast<int16_t>(m.SaveLeft + hx), static_cast<int16_t>(m.SaveTop + hy));
}

void ShowMark(uint8_t index) {
  if (!IsMarkUsed(index)) return;
  Mark& m = g_state.marks[index];
  if (!PointInView(m.WorldX, m.WorldY)) return;
  const ChartPoint p = WorldToChart(m.WorldX, m.WorldY);
  m.DrawX = p.x;
  m.DrawY = p.y;
  DrawMark(index);
}

void HideMark(uint8_t index) {
  PageOffsetOnScreen on_screen;
  Mark& m = g_state.marks[index];
  if (!m.SavedBackground) return;
  raster::RestoreArea(m.SavedBackground, m.SaveLeft, m.SaveTop);
  raster::FreeArea(m.SavedBackground);
  m.SavedBackground.reset();
}

void ShowAllMarks() {
  if (g_state.shown) return;
  g_state.shown = true;
  for (int i = 0; i < kMarkSlots; ++i)
    if (IsMarkUsed(static_cast<uint8_t>(i))) ShowMark(static_cast<uint8_t>(i));
}

void HideAllMarks() {
  if (!g_state.shown) return;
  g_state.shown = false;
  // In the reverse of the drawing order, so that overlapping marks put back
  // exactly what was there before the first of them was drawn.
  for (int i = kMarkSlots - 1; i >= 0; --i)
    if (g_state.marks[i].SavedBackground) HideMark(static_cast<uint8_t>(i));
}

void ClearMarks() {
  HideAllMarks();
  // The sprite numbers stay as they were.
  for (Mark& m : g_state.marks) {
    m.Used = false;
    m.SavedBackground.reset();
  }
}

int RaiseMark(uint8_t sprite) {
  int top = -1;
  int found = -1;
  for (int i = kMarkSlots - 1; i >= 0; --i) {
    if (!IsMarkUsed(static_cast<uint8_t>(i))) continue;
    if (top < 0) top = i;
    if (g_state.marks[i].SpriteNo == sprite) {
      found = i;
      break;
    }
  }
  if (found < 0) return kNoMark;
  for (int i = top; i >= found; --i) HideMark(static_cast<uint8_t>(i));
  Mark raised = std::move(g_state.marks[found]);
  for (int i = found; i < top; ++i) g_state.marks[i] = std::move(g_state.marks[i + 1]);
  g_state.marks[top] = std::move(raised);
  for (int i = found; i <= top; ++i) ShowMark(static_cast<uint8_t>(i));
  return top;
}

bool FindMark(uint8_t sprite, int16_t& x, int16_t& y) {
  for (int i = 0; i < kMarkSlots; ++i) {
    const Mark& m = g_state.marks[i];
    if (!IsMarkUsed(static_cast<uint8_t>(i)) || m.SpriteNo != sprite) continue;
    x = RoundTo<int16_t>(m.WorldX);
    y = RoundTo<int16_t>(m.WorldY);
    return true;
  }
  return false;
}

void AnimateMark(uint8_t index, int8_t tx, int8_t ty) {
  Mark& m = g_state.marks[index];
  const ChartPoint start = WorldToChart(m.WorldX, m.WorldY);
  const ChartPoint end = WorldToChart(tx, ty);
  long double cx = start.x;
  long double cy = start.y;
  const int ddx = end.x - start.x;
  const int ddy = end.y - start.y;
  const bool x_major = std::abs(ddx) > std::abs(ddy);  // a tie counts as y major
  const long double len = std::sqrt(static_cast<long double>(ddx) * ddx + static_cast<long double>(ddy) * ddy);
  if (std::nearbyint(len) == 0) return;
  const long double step_x = 3 * ddx / len;
  const long double step_y = 3 * ddy / len;
  // The remaining distance shrinks by one step a frame, so the slide takes at
  // most len / 3 + 1 frames; the bound only makes that certain.
  const long double max_frames = len / 3 + 2;
  for (long double frame = 0; frame < max_frames; ++frame) {
    cx += step_x;
    cy += step_y;
    const int16_t draw_x = RoundTo<int16_t>(cx);
    const int16_t draw_y = RoundTo<int16_t>(cy);
    float fx = m.WorldX;
    float fy = m.WorldY;
    ChartToWorld(draw_x, draw_y, fx, fy);
    FollowPoint(index, fx, fy);
    m.DrawX = draw_x;
    m.DrawY = draw_y;
    raster::WaitVerticalRetrace();
    HideMark(index);
    DrawMark(index);
    const bool more = x_major ? std::fabs(cx - end.x) > std::fabs(step_x) : std::fabs(cy - end.y) > std::fabs(step_y);
    if (!more) break;
  }
}

void MoveMarkTo(uint8_t sprite, long double nx, long double ny, bool jump, uint8_t colour, uint8_t thickness,
                uint8_t group, uint8_t style) {
  const int raised = RaiseMark(sprite);
  if (raised == kNoMark) return;
  const auto i = static_cast<uint8_t>(raised);
  Mark& m = g_state.marks[i];
  // If the pupil has scrolled the mark out of sight, it is brought back first.
  FollowPoint(i, m.WorldX, m.WorldY);
  const ChartPoint from = WorldToChart(m.WorldX, m.WorldY);
  const ChartPoint to = WorldToChart(nx, ny);
  if (!jump) {
    // The slide's target is a whole world point of 8 bits; a field reaching
    // farther (a very short basis step) is held at the nearest such point.
    AnimateMark(i, RoundTo<int8_t>(nx), RoundTo<int8_t>(ny));
    m.WorldX = static_cast<float>(nx);
    m.WorldY = static_cast<float>(ny);
    raster::WaitVerticalRetrace();
    HideMark(i);
    ShowMark(i);
  } else {
    m.DrawX = to.x;
    m.DrawY = to.y;
  }
  FollowPoint(i, nx, ny);
  m.WorldX = static_cast<float>(nx);
  m.WorldY = static_cast<float>(ny);
  // The diamond marks the start of every move; the mark stands on the end.
  const uint8_t size = sprite == ChartModes().ShipSprite ? 3 : 1;
  AddSegment(from.x, from.y, to.x, to.y, colour, thickness, style, group, 0);
  AddPoint(from.x, from.y, colour, group, size);
  RedrawChanges();
}

void ResetMarks() {
  for (Mark& m : g_state.marks) m = Mark{};
  g_state.shown = false;
  for (auto& s : g_sprites) s.reset();
}

}  // namespace seaview
