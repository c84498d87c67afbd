// The window host's frame clock, picture placement, driver choice and
// screenshot names.
#include "window/window_host_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/vga.h"

namespace platform::window_rules {

namespace {

// Compares without regard to case. The casts to unsigned char matter because std::tolower is
// undefined for a negative char.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The result is a view into the caller's text, so it lives only as long as that text; a text of
// blanks alone comes back empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// SDL's drivers that open no visible window: the memory-only ones of the
// tests and servers, and the input-only one.
constexpr std::string_view kInvisibleDrivers[] = {"dummy", "offscreen", "evdev"};

}  // namespace

// A rate of 0 would put every frame at origin_, so it counts as 1.
FrameClock::FrameClock(uint64_t ticks_per_second) : ticks_per_second_(ticks_per_second == 0 ? 1 : ticks_per_second) {}

uint64_t FrameClock::TickOf(uint64_t frame) const {
  // Whole seconds and the remaining frames apart, so that the product stays
  // far from overflowing on a counter of nanoseconds, however long the run.
  return origin_ + (frame / kFramesPerSecond) * ticks_per_second_ +
         (frame % kFramesPerSecond) * ticks_per_second_ / kFramesPerSecond;
}

uint64_t FrameClock::NextFrame(uint64_t now) {
  // The first call starts the schedule, so its frame lies a full frame after `now`.
  if (!started_) {
    started_ = true;
    origin_ = now;
    frame_ = 0;
  }
  uint64_t next = TickOf(frame_ + 1);
  const uint64_t late_limit = kMaxLateFrames * ticks_per_second_ / kFramesPerSecond;
  // The first test keeps the unsigned subtraction from wrapping. At 1000 ticks a second the limit
  // is 66: a caller 50 ticks late gets a time already past and catches up, one 70 late starts
  // anew.
  if (now > next && now - next > late_limit) {
    origin_ = now;
    frame_ = 0;
    next = TickOf(1);
  }
  ++frame_;
  return next;
}

Placement FitPicture(int output_width, int output_height) {
  constexpr int kWidth = vga::kScreenWidth;
  constexpr int kHeight = vga::kScreenHeight;
  Placement p;
  if (output_width <= 0 || output_height <= 0) return p;
  const int scale = std::min(output_width / kWidth, output_height / kHeight);
  // With a 640 x 480 picture, 1920 x 1080 gives min(3, 2) = 2: 1280 x 960 placed at (320, 60).
  if (scale >= 1) {
    p.scale = scale;
    p.width = kWidth * scale;
    p.height = kHeight * scale;
  } else if (static_cast<long>(output_width) * kHeight <= static_cast<long>(output_height) * kWidth) {
    p.width = output_width;
    // The division can round down to 0 in a tiny output (1 * 480 / 640), hence the floor of one
    // pixel.
    p.height = std::max(1, output_width * kHeight / kWidth);
  } else {
    p.height = output_height;
    p.width = std::max(1, output_height * kWidth / kHeight);
  }
  p.x = (output_width - p.width) / 2;
  p.y = (output_height - p.height) / 2;
  return p;
}

int WindowScale(int desktop_width, int desktop_height) {
  const int scale =
      std::min(desktop_width / vga::kScreenWidth, (desktop_height - kFrameAllowanceY) / vga::kScreenHeight);
  // A desktop smaller than the picture plus the allowance gives 0 or less above.
  return std::max(1, scale);
}

bool DriverAccepted(std::string_view driver, const char* asked) {
  if (driver.empty()) return false;
  bool invisible = false;
  for (std::string_view name : kInvisibleDrivers) invisible = invisible || SameName(driver, name);
  if (!invisible) return true;
  if (asked == nullptr) return false;
  std::string_view list = asked;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // Without a comma, substr takes the whole rest, so the last name is compared too before the
    // loop ends.
    if (SameName(Trimmed(list.substr(0, comma)), driver)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Tries the numbers upwards from 1, so a gap in the sequence is filled before a higher number is
// used.
std::string NextScreenshotName(const std::function<bool(const std::string&)>& taken) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kverti-%04d.png", n);
    if (!taken(name)) return name;
  }
  return {};
}

WindowKind WindowKindFor(std::string_view render_driver) {
  for (std::string_view name : {"opengl", "opengles2", "opengles"})
    if (SameName(render_driver, name)) return WindowKind::kOpenGl;
  if (SameName(render_driver, "metal")) return WindowKind::kMetal;
  return WindowKind::kPlain;
}

// Looks for parts of the name, since drivers add details around it; the list must stay in lower
// case to match the lowered copy.
bool SoftwareRasteriser(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic",
                                "microsoft basic render"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

int SoftwareRenderer(const std::vector<std::string>& drivers) {
  for (std::size_t i = 0; i < drivers.size(); ++i)
    if (SameName(drivers[i], "software")) return static_cast<int>(i);
  return -1;
}

// `asked` is compared as one whole name, not split at commas as in DriverAccepted; a name not in
// the list falls back to index 0.
int ChosenRenderer(const std::vector<std::string>& drivers, const char* asked) {
  if (drivers.empty()) return -1;
  if (asked != nullptr)
    for (std::size_t i = 0; i < drivers.size(); ++i)
      if (SameName(Trimmed(asked), drivers[i])) return static_cast<int>(i);
  return 0;
}

}  // namespace platform::window_rules
