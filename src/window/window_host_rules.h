// The window host's rules as plain computations: the 60 Hz frame clock, the
// placement of the picture in the window, which video drivers count as a
// screen, and the name of the next screenshot. The host applies them to SDL;
// keeping them apart lets the tests check them without a window or a clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <vector>

namespace platform::window_rules {

inline constexpr int kFramesPerSecond = 60;

// The vertical retrace of the 640 x 480 mode as an absolute schedule on a
// counter of `ticks_per_second`: frame n begins at origin + n/60 s, computed
// from n each time, so that rounding never adds up to a drift. A program
// that comes late by a frame or two gets the frames it missed at once (a
// fade keeps its length); one that comes much later (it waited for a key)
// starts a new schedule from now.
class FrameClock {
 public:
  static constexpr uint64_t kMaxLateFrames = 4;

  explicit FrameClock(uint64_t ticks_per_second);
  // The counter value at which the next frame begins, for a program that
  // asks at `now`; every call moves on by one frame.
  uint64_t NextFrame(uint64_t now);

 private:
  uint64_t TickOf(uint64_t frame) const;

  uint64_t ticks_per_second_;
  uint64_t origin_ = 0;
  uint64_t frame_ = 0;  // the last frame handed out, counted from origin_
  bool started_ = false;
};

// Where the 640 x 480 picture goes in an output of the given size (in pixels
// of the drawable, so HiDPI screens get their real pixels): scaled by the
// largest whole factor that fits, centred, the rest left black. An output
// smaller than the picture gets it shrunk to fit (scale 0: not whole).
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  int scale = 0;
};
Placement FitPicture(int output_width, int output_height);

// The whole factor for a new window on a desktop of this usable size, at
// least 1. Room is left above and below for the window's title bar, which
// the window manager adds outside the picture and makes known only after the
// window is shown: a window whose bottom rows hide under the taskbar would
// be worse than a smaller one, and a pupil can still enlarge it or go full
// screen. The side borders are a pixel or two and get no room, so that a
// screen 1280 wide still takes the picture twice.
inline constexpr int kFrameAllowanceY = 48;
int WindowScale(int desktop_width, int desktop_height);

// Whether SDL's choice of video driver gives the pupil a picture. The drivers
// that show nothing count only when SDL_VIDEODRIVER (`asked`, null when
// unset; it may name several drivers, separated by commas) names them, as
// the tests do; otherwise the program would run where nobody can see it.
bool DriverAccepted(std::string_view driver, const char* asked);

// "kverti-0001.png", or the next number when that name is `taken`; empty
// when all 9999 are.
std::string NextScreenshotName(const std::function<bool(const std::string&)>& taken);

// What a renderer draws into: a window made without the kind its renderer
// needs is destroyed and made again by SDL when the renderer is created,
// which shows the pupil a flash and delays the first picture.
enum class WindowKind { kPlain, kOpenGl, kMetal };
WindowKind WindowKindFor(std::string_view render_driver);

// The renderer SDL takes among `drivers` (in SDL's order of preference):
// the one SDL_RENDER_DRIVER names when it is among them, else the first;
// -1 when there is none.
int ChosenRenderer(const std::vector<std::string>& drivers, const char* asked);

// Whether an OpenGL renderer's name (GL_RENDERER) is that of a rasteriser
// running on the processor (Mesa's llvmpipe, softpipe and swrast, the
// generic ones of other systems) rather than a graphics card. Such an OpenGL
// costs tens of megabytes and a slower start for what SDL's own software
// renderer does as well for a picture scaled by whole factors.
bool SoftwareRasteriser(std::string_view gl_renderer);

// The renderer to use among `drivers` when the OpenGL there draws on the
// processor: SDL's "software" renderer, -1 when there is none.
int SoftwareRenderer(const std::vector<std::string>& drivers);

}  // namespace platform::window_rules
