// The small line-drawing library behind the sloped lines of the sea chart:
// graphics start through the host, a clipping viewport, colour, line style
// and thickness, the current position, and Bresenham lines drawn pixel by
// pixel into video lines from 0 (drawing offset 0).
#include "platform/bgi.h"

#include <cstdlib>

#include "platform/host.h"
#include "platform/vga.h"

namespace platform::bgi {

namespace {

struct Viewport {
  int left = 0, top = 0, right = vga::kScreenWidth - 1, bottom = vga::kScreenHeight - 1;
  bool clip = true;
};

struct State {
  int result = kGrOk;
  bool graphics_on = false;
  Viewport view;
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

// One pixel at viewport coordinates (x, y). Clipping is per pixel, edges
// included. A pixel outside the 640-pixel line is dropped even without
// clipping, because it would otherwise land in the neighbouring line; the
// vertical position wraps with the 16-bit address like every other write.
void PutPixel(int x, int y) {
  const Viewport& v = g_state.view;
  if (v.clip && (x < 0 || y < 0 || x > v.right - v.left || y > v.bottom - v.top)) return;
  const int sx = v.left + x;
  const int sy = v.top + y;
  if (sx < 0 || sx >= vga::kScreenWidth) return;
  const auto address = static_cast<uint16_t>(sy * vga::kBytesPerLine + sx / 8);
  vga::SetMasked(address, static_cast<uint8_t>(0x80u >> (sx & 7)), g_state.colour);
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

  int x = x1;
  int y = y1;
  int error = major / 2;
  for (int i = 0; i <= major; ++i) {
    if ((g_state.pattern >> (15 - (i & 15))) & 1) {
      PutPixel(x, y);
      if (thick) {
        if (along_x) {
          PutPixel(x, y - 1);
          PutPixel(x, y + 1);
        } else {
          PutPixel(x - 1, y);
          PutPixel(x + 1, y);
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
}

void ResetDrawingState() {
  g_state.view = Viewport{};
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
  for (int address = 0; address < vga::kScreenHeight * vga::kBytesPerLine; ++address) {
    vga::SetMasked(static_cast<uint16_t>(address), 0xFF, g_state.background);
  }
  g_state.x = 0;
  g_state.y = 0;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  g_state.view = Viewport{x1, y1, x2, y2, clip};
  g_state.x = 0;
  g_state.y = 0;
}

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
