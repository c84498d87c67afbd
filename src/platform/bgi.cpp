// The small line-drawing library behind the sloped lines of the sea chart:
// graphics start through the host, a clipping viewport, colour, line style
// and thickness, the current position, and Bresenham lines drawn pixel by
// pixel into video lines from 0 (drawing offset 0).
#include "platform/bgi.h"

#include <algorithm>
#include <cstdlib>

#include "platform/host.h"
#include "platform/vga.h"

namespace platform::bgi {

namespace {

struct Viewport {
  int left = 0, top = 0, right = vga::kScreenWidth - 1, bottom = vga::kScreenHeight - 1;
  bool clip = true;
};

// The rectangle of SetClipRect, relative to the viewport.
struct ClipRect {
  bool on = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct State {
  int result = kGrOk;
  bool graphics_on = false;
  Viewport view;
  ClipRect clip_rect;
  uint8_t colour = 15;
  uint8_t background = 0;
  uint16_t pattern = 0xFFFF;
  int thickness = kNormWidth;
  // The current position keeps the width of the old library's integers, so a
  // run of relative moves wraps as it did there.
  int16_t x = 0, y = 0;
};

State g_state;

constexpr uint16_t kPatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// What every pixel of one line needs: the viewport's origin in screen pixels,
// the pixels that may be drawn (relative to the origin, edges included) and
// the colour spread over the planes.
struct Pen {
  int left, top;
  bool clip;
  int clip_left, clip_top, clip_right, clip_bottom;
  vga::ColourPlanes colour;
};

Pen MakePen() {
  const Viewport& v = g_state.view;
  const ClipRect& r = g_state.clip_rect;
  Pen pen{v.left, v.top, v.clip || r.on, 0, 0, v.right - v.left, v.bottom - v.top, vga::SpreadColour(g_state.colour)};
  if (!v.clip) {
    pen.clip_left = r.left, pen.clip_top = r.top, pen.clip_right = r.right, pen.clip_bottom = r.bottom;
  } else if (r.on) {
    pen.clip_left = std::max(pen.clip_left, r.left);
    pen.clip_top = std::max(pen.clip_top, r.top);
    pen.clip_right = std::min(pen.clip_right, r.right);
    pen.clip_bottom = std::min(pen.clip_bottom, r.bottom);
  }
  return pen;
}

// Pixels of one colour waiting to be written into one byte: neighbouring
// pixels of a line mostly share their byte, and one masked write of the byte
// costs as much as one of a single pixel. All pixels of a line have the same
// colour, so the order of the writes does not matter.
struct PendingByte {
  int address = -1;
  uint8_t mask = 0;
};

inline void Flush(PendingByte& pending, const Pen& pen) {
  if (pending.address >= 0) vga::SetMaskedUncounted(static_cast<uint16_t>(pending.address), pending.mask, pen.colour);
  pending.address = -1;
  pending.mask = 0;
}

// One pixel at viewport coordinates (x, y). Clipping is per pixel, edges
// included. A pixel outside the 640-pixel line is dropped even without
// clipping, because it would otherwise land in the neighbouring line; the
// vertical position wraps with the 16-bit address like every other write.
inline void PutPixel(PendingByte& pending, const Pen& pen, int x, int y) {
  // Compared as unsigned distances from the clip's left and top edges, so that
  // a viewport set with its corners the wrong way round keeps the pixels it
  // always kept.
  if (pen.clip && (static_cast<unsigned>(x - pen.clip_left) > static_cast<unsigned>(pen.clip_right - pen.clip_left) ||
                   static_cast<unsigned>(y - pen.clip_top) > static_cast<unsigned>(pen.clip_bottom - pen.clip_top)))
    return;
  const int sx = pen.left + x;
  if (static_cast<unsigned>(sx) >= static_cast<unsigned>(vga::kScreenWidth)) return;
  const int address = static_cast<uint16_t>((pen.top + y) * vga::kBytesPerLine + (sx >> 3));
  if (address != pending.address) {
    Flush(pending, pen);
    pending.address = address;
  }
  pending.mask = static_cast<uint8_t>(pending.mask | (0x80u >> (sx & 7)));
}

// The line from (x1, y1) to (x2, y2), both ends included. The pattern's bit
// for step i along the major axis is bit 15 - i mod 16, starting afresh with
// every line; a thick line puts the two neighbours across the major axis
// with the same bit.
void DrawLine(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const bool along_x = dx >= dy;
  const int major = along_x ? dx : dy;
  const int minor = along_x ? dy : dx;
  const bool thick = g_state.thickness == kThickWidth;
  const Pen pen = MakePen();
  // A clipping rectangle that leaves no pixel of the viewport draws nothing.
  const ClipRect& rect = g_state.clip_rect;
  if (rect.on && (pen.clip_right < pen.clip_left || pen.clip_bottom < pen.clip_top)) return;

  // A line whose every pixel (its thick neighbours included) falls outside
  // the clipping viewport draws nothing; much of a long track does, so it is
  // skipped whole instead of pixel by pixel.
  if (pen.clip) {
    const int reach = thick ? 1 : 0;
    if (std::max(x1, x2) + reach < pen.clip_left || std::max(y1, y2) + reach < pen.clip_top ||
        std::min(x1, x2) - reach > pen.clip_right || std::min(y1, y2) - reach > pen.clip_bottom)
      return;
  }

  // A line along x keeps one byte waiting in each of its (up to) three rows;
  // a line along y puts its three pixels of a step into the same row, so one
  // waiting byte serves them all.
  PendingByte middle, above, below;
  PendingByte& first_side = along_x ? above : middle;
  PendingByte& second_side = along_x ? below : middle;
  const uint16_t pattern = g_state.pattern;
  // Only the steps whose major coordinate can show are walked: across the
  // major axis a step's pixels share that coordinate, so a step outside the
  // viewport's (or the line's) span along it draws nothing. A track far off
  // the chart then costs the steps that show, not all of its length.
  const int major_start = along_x ? x1 : y1;
  const int major_sign = along_x ? sx : sy;
  long long first = 0, last = major;
  auto keep_between = [&](long long low, long long high) {
    // The steps i with low <= major_start + major_sign * i <= high.
    if (major_sign > 0) {
      first = std::max(first, low - major_start);
      last = std::min(last, high - major_start);
    } else {
      first = std::max(first, major_start - high);
      last = std::min(last, major_start - low);
    }
  };
  if (pen.clip) {
    const int low = along_x ? pen.clip_left : pen.clip_top;
    const int high = along_x ? pen.clip_right : pen.clip_bottom;
    if (high >= low) keep_between(low, high);
  }
  if (along_x) keep_between(-pen.left, vga::kScreenWidth - 1 - pen.left);
  if (first > last) {
    vga::NoteChange();
    return;
  }
  // The error term and the minor coordinate after `first` steps: each step
  // takes `minor` off the error and, when it goes below 0, adds `major` back
  // and moves one along the minor axis, so the error stays in 0..major-1.
  const long long start_error = major / 2;
  const long long owed = first * minor - start_error;
  const long long moves = owed > 0 ? (owed + major - 1) / major : 0;
  int error = static_cast<int>(start_error - first * minor + moves * major);
  int x = along_x ? static_cast<int>(x1 + sx * first) : static_cast<int>(x1 + sx * moves);
  int y = along_x ? static_cast<int>(y1 + sy * moves) : static_cast<int>(y1 + sy * first);
  for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
    if ((pattern >> (15 - (i & 15))) & 1) {
      PutPixel(middle, pen, x, y);
      if (thick) {
        if (along_x) {
          PutPixel(first_side, pen, x, y - 1);
          PutPixel(second_side, pen, x, y + 1);
        } else {
          PutPixel(first_side, pen, x - 1, y);
          PutPixel(second_side, pen, x + 1, y);
        }
      }
    }
    error -= minor;
    if (error < 0) {
      error += major;
      if (along_x) {
        y += sy;
      } else {
        x += sx;
      }
    }
    if (along_x) {
      x += sx;
    } else {
      y += sy;
    }
  }
  Flush(middle, pen);
  Flush(above, pen);
  Flush(below, pen);
  vga::NoteChange();
}

void ResetDrawingState() {
  g_state.view = Viewport{};
  g_state.clip_rect = ClipRect{};
  g_state.colour = 15;
  g_state.background = 0;
  g_state.pattern = kPatterns[kSolidLine];
  g_state.thickness = kNormWidth;
  g_state.x = 0;
  g_state.y = 0;
}

}  // namespace

int RegisterBgiDriver() { return kVga; }

void InitGraph(int driver, int mode) {
  if (driver != kDetect && (driver != kVga || mode != kVgaHi)) {
    g_state.result = kGrInvalidDriver;
    return;
  }
  if (!CurrentHost().OpenGraphics()) {
    g_state.result = kGrNotDetected;
    return;
  }
  vga::SetGraphicsMode();
  ResetDrawingState();
  g_state.graphics_on = true;
  g_state.result = kGrOk;
}

// As in the old library, reading the result also clears it.
int GraphResult() {
  const int result = g_state.result;
  g_state.result = kGrOk;
  return result;
}

void CloseGraph() {
  if (!g_state.graphics_on) return;
  g_state.graphics_on = false;
  CurrentHost().CloseGraphics();
}

void SetBkColor(int colour) { g_state.background = static_cast<uint8_t>(colour & 15); }

void ClearDevice() {
  vga::FillRun(0, vga::kScreenHeight * vga::kBytesPerLine, g_state.background);
  g_state.x = 0;
  g_state.y = 0;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  g_state.view = Viewport{x1, y1, x2, y2, clip};
  g_state.clip_rect = ClipRect{};
  g_state.x = 0;
  g_state.y = 0;
}

void SetClipRect(int left, int top, int right, int bottom) { g_state.clip_rect = ClipRect{true, left, top, right, bottom}; }

void ClearClipRect() { g_state.clip_rect = ClipRect{}; }

void SetColor(int colour) { g_state.colour = static_cast<uint8_t>(colour & 15); }

void SetLineStyle(int style, uint16_t pattern, int thickness) {
  if (style >= kSolidLine && style <= kDashedLine) {
    g_state.pattern = kPatterns[style];
  } else if (style == kUserBitLine) {
    g_state.pattern = pattern;
  }
  // Only the two widths of the old library exist; any other value draws thin.
  g_state.thickness = thickness == kThickWidth ? kThickWidth : kNormWidth;
}

void MoveTo(int x, int y) {
  g_state.x = static_cast<int16_t>(x);
  g_state.y = static_cast<int16_t>(y);
}

void MoveRel(int dx, int dy) {
  g_state.x = static_cast<int16_t>(g_state.x + dx);
  g_state.y = static_cast<int16_t>(g_state.y + dy);
}

void LineRel(int dx, int dy) {
  const int x1 = g_state.x;
  const int y1 = g_state.y;
  MoveRel(dx, dy);
  DrawLine(x1, y1, g_state.x, g_state.y);
}

int GetX() { return g_state.x; }
int GetY() { return g_state.y; }

}  // namespace platform::bgi
