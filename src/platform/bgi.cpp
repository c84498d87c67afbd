// The small line-drawing library behind the sloped lines of the sea chart:
// graphics start through the host, a clipping viewport and rectangle, colour,
// line style and thickness, the current position, and Bresenham lines into
// video lines from 0 (drawing offset 0). Each line sets exactly the pixels
// of its walk, step by step, but writes them a byte at a time: a small line
// through a bitmap of its box, a long solid one along x as runs, a point's
// diamond as one shape made by the same steps.
#include "platform/bgi.h"

#include <algorithm>
#include <cstdint>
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

// Pixels of one colour waiting to be written: the bytes of a line's last few
// pixels, each written into the planes with one masked write when it gives
// its place up or the line ends. Neighbouring pixels of a line mostly share a
// byte, and a thick line comes back at its next step to two of the three rows
// it has just drawn in. All pixels of a line have the same colour, so the
// order of the writes does not matter.
class PendingBytes {
 public:
  explicit PendingBytes(const vga::ColourPlanes& colour) : colour_(colour) {}

  void Add(int address, uint8_t bit) {
    for (int k = 0; k < kSlots; ++k) {
      if (address_[k] == address) {
        mask_[k] = static_cast<uint8_t>(mask_[k] | bit);
        return;
      }
    }
    Write(next_);
    address_[next_] = address;
    mask_[next_] = bit;
    next_ = (next_ + 1) & (kSlots - 1);
  }
  void WriteAll() {
    for (int k = 0; k < kSlots; ++k) Write(k);
  }

 private:
  static constexpr int kSlots = 4;
  void Write(int k) {
    if (address_[k] >= 0) vga::SetMaskedUncounted(static_cast<uint16_t>(address_[k]), mask_[k], colour_);
    address_[k] = -1;
  }

  int address_[kSlots] = {-1, -1, -1, -1};
  uint8_t mask_[kSlots] = {};
  int next_ = 0;
  vga::ColourPlanes colour_;
};

// The drawing rule of one pixel at viewport coordinates, in the values a walk
// keeps in registers: clipping is per pixel, edges included. A pixel outside
// the 640-pixel line is dropped even without clipping, because it would
// otherwise land in the neighbouring line; the vertical position wraps with
// the 16-bit address like every other write.
struct PixelRule {
  explicit PixelRule(const Pen& pen)
      : left(pen.left),
        top(pen.top),
        clip(pen.clip),
        clip_left(pen.clip_left),
        clip_top(pen.clip_top),
        clip_width(static_cast<unsigned>(pen.clip_right - pen.clip_left)),
        clip_height(static_cast<unsigned>(pen.clip_bottom - pen.clip_top)) {}

  // Compared as unsigned distances from the clip's left and top edges, so
  // that a viewport set with its corners the wrong way round keeps the
  // pixels it always kept.
  bool ColumnShows(int x) const { return !clip || static_cast<unsigned>(x - clip_left) <= clip_width; }
  bool RowShows(int y) const { return !clip || static_cast<unsigned>(y - clip_top) <= clip_height; }
  int RowAddress(int y) const { return (top + y) * vga::kBytesPerLine; }

  void Put(PendingBytes& pending, int x, int y) const {
    if (!ColumnShows(x) || !RowShows(y)) return;
    const int sx = left + x;
    if (static_cast<unsigned>(sx) >= static_cast<unsigned>(vga::kScreenWidth)) return;
    pending.Add(static_cast<uint16_t>(RowAddress(y) + (sx >> 3)), static_cast<uint8_t>(0x80u >> (sx & 7)));
  }

  // The pixels from..to (screen columns, from <= to, all on the screen) of
  // row y, when the row shows, each byte written at once.
  void PutRun(const vga::ColourPlanes& colour, int from, int to, int y) const {
    if (!RowShows(y)) return;
    const int row = RowAddress(y);
    const int first = from >> 3, last = to >> 3;
    const auto head = static_cast<uint8_t>(0xFFu >> (from & 7));
    const auto tail = static_cast<uint8_t>(0xFFu << (7 - (to & 7)));
    if (first == last) {
      vga::SetMaskedUncounted(static_cast<uint16_t>(row + first), static_cast<uint8_t>(head & tail), colour);
      return;
    }
    vga::SetMaskedUncounted(static_cast<uint16_t>(row + first), head, colour);
    for (int b = first + 1; b < last; ++b) vga::SetMaskedUncounted(static_cast<uint16_t>(row + b), 0xFF, colour);
    vga::SetMaskedUncounted(static_cast<uint16_t>(row + last), tail, colour);
  }

  int left, top;
  bool clip;
  int clip_left, clip_top;
  unsigned clip_width, clip_height;
};

// The Bresenham steps first..last of a line whose walk stands at (x, y) with
// `error` at step `first`: plot(x, y) for every pixel the pattern keeps, and
// for a thick line its two neighbours across the major axis.
template <bool kAlongX, bool kThick, bool kSolid, class Plot>
inline void Steps(const Plot& plot, int x, int y, int sx, int sy, int error, int major, int minor, int first,
                  int last, uint16_t pattern) {
  for (int i = first; i <= last; ++i) {
    if (kSolid || ((pattern >> (15 - (i & 15))) & 1)) {
      plot(x, y);
      if constexpr (kThick) {
        if constexpr (kAlongX) {
          plot(x, y - 1);
          plot(x, y + 1);
        } else {
          plot(x - 1, y);
          plot(x + 1, y);
        }
      }
    }
    error -= minor;
    if (error < 0) {
      error += major;
      if constexpr (kAlongX) {
        y += sy;
      } else {
        x += sx;
      }
    }
    if constexpr (kAlongX) {
      x += sx;
    } else {
      y += sy;
    }
  }
}

// The box round a line's pixels: its rows (viewport coordinates) and the
// screen bytes of its columns. A line whose box is small (a track's step, a
// side of a point's diamond) gathers its pixels in a bitmap of the box
// first, so that every byte it touches takes one masked write however many
// of its pixels fall there.
struct LineBox {
  int top = 0, rows = 0, first_byte = 0, bytes = 0;
  static constexpr int kMaxRows = 32, kMaxBytes = 8;
  bool Small() const { return rows <= kMaxRows && bytes <= kMaxBytes; }
};

struct Walk {
  const Pen& pen;
  const LineBox& box;
  int x, y, sx, sy, error, major, minor, first, last;
  uint16_t pattern;
};

template <bool kAlongX, bool kThick, bool kSolid>
void WalkSmall(const Walk& w) {
  const PixelRule rule(w.pen);
  const int top = w.box.top, first_byte = w.box.first_byte;
  uint8_t masks[LineBox::kMaxRows][LineBox::kMaxBytes] = {};
  Steps<kAlongX, kThick, kSolid>(
      [&](int x, int y) {
        if (!rule.ColumnShows(x) || !rule.RowShows(y)) return;
        const int screen_x = rule.left + x;
        if (static_cast<unsigned>(screen_x) >= static_cast<unsigned>(vga::kScreenWidth)) return;
        uint8_t& m = masks[y - top][(screen_x >> 3) - first_byte];
        m = static_cast<uint8_t>(m | (0x80u >> (screen_x & 7)));
      },
      w.x, w.y, w.sx, w.sy, w.error, w.major, w.minor, w.first, w.last, w.pattern);
  const vga::ColourPlanes colour = w.pen.colour;
  for (int r = 0; r < w.box.rows; ++r) {
    const int row = rule.RowAddress(top + r) + first_byte;
    for (int b = 0; b < w.box.bytes; ++b)
      if (masks[r][b] != 0) vga::SetMaskedUncounted(static_cast<uint16_t>(row + b), masks[r][b], colour);
  }
}

template <bool kAlongX, bool kThick, bool kSolid>
void WalkLarge(const Walk& w) {
  const PixelRule rule(w.pen);
  if constexpr (kAlongX && kSolid) {
    // A long solid line along x is a run of pixels in one row for every step
    // of its minor coordinate: each run goes in as whole bytes, in its row and
    // (thick) the rows above and below. The steps walked all lie on the
    // screen and in the clip's columns.
    const vga::ColourPlanes colour = w.pen.colour;
    int i = w.first, x = w.x, y = w.y, error = w.error;
    while (i <= w.last) {
      // The steps of this run: until the error goes below 0 again.
      long long run = w.minor == 0 ? static_cast<long long>(w.last - i + 1) : error / w.minor + 1;
      if (run > w.last - i + 1) run = w.last - i + 1;
      const int n = static_cast<int>(run);
      const int end = x + w.sx * (n - 1);
      const int from = rule.left + std::min(x, end), to = rule.left + std::max(x, end);
      rule.PutRun(colour, from, to, y);
      if constexpr (kThick) {
        rule.PutRun(colour, from, to, y - 1);
        rule.PutRun(colour, from, to, y + 1);
      }
      i += n;
      error -= n * w.minor;
      if (error < 0) {
        error += w.major;
        y += w.sy;
      }
      x = end + w.sx;
    }
  } else {
    PendingBytes pending(w.pen.colour);
    Steps<kAlongX, kThick, kSolid>([&](int x, int y) { rule.Put(pending, x, y); }, w.x, w.y, w.sx, w.sy, w.error,
                                   w.major, w.minor, w.first, w.last, w.pattern);
    pending.WriteAll();
  }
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
  // The runs of a solid line need the clip's columns the right way round;
  // otherwise its pixels are taken one by one like those of a pattern.
  const bool solid = pattern == 0xFFFF && (!pen.clip || pen.clip_right >= pen.clip_left);
  const int across_x = thick && !along_x ? 1 : 0, across_y = thick && along_x ? 1 : 0;
  LineBox box;
  box.top = std::min(y1, y2) - across_y;
  box.rows = std::abs(y2 - y1) + 1 + 2 * across_y;
  box.first_byte = (pen.left + std::min(x1, x2) - across_x) >> 3;
  box.bytes = ((pen.left + std::max(x1, x2) + across_x) >> 3) - box.first_byte + 1;
  const Walk walk{pen, box, x, y, sx, sy, error, major, minor, static_cast<int>(first), static_cast<int>(last), pattern};
  using WalkFunction = void (*)(const Walk&);
  static constexpr WalkFunction kSmall[8] = {
      WalkSmall<false, false, false>, WalkSmall<false, false, true>, WalkSmall<false, true, false>,
      WalkSmall<false, true, true>,   WalkSmall<true, false, false>, WalkSmall<true, false, true>,
      WalkSmall<true, true, false>,   WalkSmall<true, true, true>};
  static constexpr WalkFunction kLarge[8] = {
      WalkLarge<false, false, false>, WalkLarge<false, false, true>, WalkLarge<false, true, false>,
      WalkLarge<false, true, true>,   WalkLarge<true, false, false>, WalkLarge<true, false, true>,
      WalkLarge<true, true, false>,   WalkLarge<true, true, true>};
  const int kind = (along_x ? 4 : 0) + (thick ? 2 : 0) + (solid ? 1 : 0);
  (box.Small() ? kSmall : kLarge)[kind](walk);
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

namespace {

// The pixels of a diamond of up to this size are kept as a shape: for each
// row from the top corner's down, the columns from size + 1 left of the
// corner on, leftmost in bit 31.
constexpr int kMaxShapeSize = 12;

struct DiamondShape {
  bool made = false;
  int rows = 0, top = 0;  // top: the first row relative to the corner
  uint32_t row_bits[2 * kMaxShapeSize + 3] = {};
};

// The shape as the four sides walk it, unclipped, through the same steps as
// every line.
const DiamondShape& ShapeOf(int size, bool thick) {
  static DiamondShape shapes[2][kMaxShapeSize + 1];
  DiamondShape& shape = shapes[thick ? 1 : 0][size];
  if (shape.made) return shape;
  shape.made = true;
  shape.top = thick ? -1 : 0;
  shape.rows = 2 * size + 1 + (thick ? 2 : 0);
  const auto plot = [&](int x, int y) { shape.row_bits[y - shape.top] |= 0x80000000u >> (x + size + 1); };
  const int corners[5][2] = {{0, 0}, {size, size}, {0, 2 * size}, {-size, size}, {0, 0}};
  for (int side = 0; side < 4; ++side) {
    const int x1 = corners[side][0], y1 = corners[side][1], x2 = corners[side + 1][0], y2 = corners[side + 1][1];
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // Both differences are `size`: every side runs along x.
    if (thick) {
      Steps<true, true, true>(plot, x1, y1, sx, sy, size / 2, size, size, 0, size, 0xFFFF);
    } else {
      Steps<true, false, true>(plot, x1, y1, sx, sy, size / 2, size, size, 0, size, 0xFFFF);
    }
  }
  return shape;
}

}  // namespace

void Diamond(int size) {
  const int x0 = g_state.x, y0 = g_state.y;
  const bool thick = g_state.thickness == kThickWidth;
  const Pen pen = MakePen();
  const ClipRect& rect = g_state.clip_rect;
  // The shape stands for the four lines where their corners do not wrap in
  // the position's 16 bits, the line is solid and the clip's columns lie the
  // right way round; anywhere else the four lines are drawn as they are.
  const bool shaped = size >= 0 && size <= kMaxShapeSize && g_state.pattern == 0xFFFF && x0 - size >= INT16_MIN &&
                      x0 + size <= INT16_MAX && y0 + 2 * size <= INT16_MAX &&
                      (!pen.clip || (pen.clip_right >= pen.clip_left && pen.clip_bottom >= pen.clip_top));
  if (!shaped) {
    LineRel(size, size);
    LineRel(-size, size);
    LineRel(-size, -size);
    LineRel(size, -size);
    return;
  }
  if (rect.on && (pen.clip_right < pen.clip_left || pen.clip_bottom < pen.clip_top)) return;
  const DiamondShape& shape = ShapeOf(size, thick);
  const PixelRule rule(pen);
  // The screen columns that may take a pixel: the screen's, and the clip's.
  int low = 0, high = vga::kScreenWidth - 1;
  if (pen.clip) {
    low = std::max(low, pen.left + pen.clip_left);
    high = std::min(high, pen.left + pen.clip_right);
  }
  const int first_column = pen.left + x0 - size - 1;  // the screen column of bit 31
  const int base = first_column & ~7;                 // the first byte's first column
  const int shift = first_column - base;
  const int from = std::max(low - base, 0), to = std::min(high - base, 63);
  if (from > to) return;
  const uint64_t window = (~uint64_t{0} >> from) & (~uint64_t{0} << (63 - to));
  const vga::ColourPlanes colour = pen.colour;
  for (int r = 0; r < shape.rows; ++r) {
    const int y = y0 + shape.top + r;
    if (!rule.RowShows(y)) continue;
    const uint64_t bits = ((static_cast<uint64_t>(shape.row_bits[r]) << 32) >> shift) & window;
    if (bits == 0) continue;
    const int row = rule.RowAddress(y) + (base >> 3);
    for (int j = 0; j < 5; ++j) {
      const auto mask = static_cast<uint8_t>(bits >> (56 - 8 * j));
      if (mask != 0) vga::SetMaskedUncounted(static_cast<uint16_t>(row + j), mask, colour);
    }
  }
  vga::NoteChange();
}

int GetX() { return g_state.x; }
int GetY() { return g_state.y; }

}  // namespace platform::bgi
