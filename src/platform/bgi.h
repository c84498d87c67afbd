// The small line-drawing library for the sloped lines of the sea chart.
//
// A viewport with clipping whose top-left corner is the origin of the
// coordinates; a colour; a line style (16-bit pattern) with thickness 1 or 3;
// a current position that MoveTo, MoveRel and LineRel move. Lines are drawn into
// video lines 0..479 (drawing offset 0) with both end points, pixel by pixel
// clipped to the viewport. The current position is never clipped.
#pragma once

#include <cstdint>

namespace platform::bgi {

inline constexpr int kDetect = 0;
inline constexpr int kVga = 9;
inline constexpr int kVgaHi = 2;

enum LineStyle : int { kSolidLine = 0, kDottedLine = 1, kCenterLine = 2, kDashedLine = 3, kUserBitLine = 4 };
inline constexpr int kNormWidth = 1;
inline constexpr int kThickWidth = 3;

// Result codes of the graphics library.
inline constexpr int kGrOk = 0;
inline constexpr int kGrNotDetected = -2;
inline constexpr int kGrInvalidDriver = -4;

// Registers the driver linked into the program; returns its number (>= 0), or
// a negative code when it is refused.
int RegisterBgiDriver();
// Sets the graphics mode through the host; GraphResult tells how it went.
void InitGraph(int driver, int mode);
int GraphResult();
void CloseGraph();

void SetBkColor(int colour);
// Clears the screen (video lines 0..479) to the background colour; the
// current position goes to (0, 0).
void ClearDevice();

void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
// A clipping rectangle within the viewport (viewport coordinates, edges
// included), for drawing a part of a picture again: a line then draws exactly
// those of its pixels that lie both in the viewport (when it clips) and in the
// rectangle, each as the whole line would have drawn it. ClearClipRect, and
// any SetViewPort, give the viewport back its whole area.
void SetClipRect(int left, int top, int right, int bottom);
void ClearClipRect();
void SetColor(int colour);
void SetLineStyle(int style, uint16_t pattern, int thickness);

void MoveTo(int x, int y);
void MoveRel(int dx, int dy);
void LineRel(int dx, int dy);
// The four sides of a diamond whose top corner is the current position:
// LineRel(size, size), LineRel(-size, size), LineRel(-size, -size),
// LineRel(size, -size), the same pixels and the same end position, drawn
// as one shape where it can be.
void Diamond(int size);
// The current position, relative to the viewport.
int GetX();
int GetY();

}  // namespace platform::bgi
