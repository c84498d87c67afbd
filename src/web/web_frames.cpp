// The pacing of the program's frames on the display's frames.
#include "web/web_frames.h"

#include <algorithm>
#include <cmath>

namespace platform::web_frames {

namespace {

// A display this close to 60 Hz shows one program frame per display frame.
constexpr double kLockedTolerance = 0.05;

}  // namespace

double FramePacer::Interval() const {
  if (gap_count_ == 0) return kProgramFrameMs;
  // The median of the last gaps: a gap that spans frames the program did
  // not wait for, or a late frame, does not move it.
  std::array<double, kGaps> sorted{};
  const std::size_t n = std::min(gap_count_, kGaps);
  std::copy_n(gaps_.begin(), n, sorted.begin());
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.begin() + n);
  return sorted[n / 2];
}

bool FramePacer::Locked() const {
  return std::abs(Interval() - kProgramFrameMs) <= kLockedTolerance * kProgramFrameMs;
}

double FramePacer::Period() const { return Locked() ? Interval() : kProgramFrameMs; }

double FramePacer::LatestDisplay(double now) const {
  // Within the turn of the last display frame it is that one itself;
  // later the frames that began meanwhile, as the interval places them.
  const double interval = Interval();
  return last_display_ + std::max(0.0, std::floor((now - last_display_) / interval)) * interval;
}

bool FramePacer::StartFrame(double now) {
  if (!started_ || !seen_display_) {
    started_ = true;
    at_next_display_ = true;
    return false;
  }
  const double period = Period();
  due_ += period;
  if (now - due_ > kMaxLateFrames * period) {
    at_next_display_ = true;
    return false;
  }
  at_next_display_ = false;
  // The display frame that has begun shows this frame too: the frame before
  // is never seen, and this one ends now.
  return due_ <= LatestDisplay(now) + Interval() / 2;
}

bool FramePacer::DisplayFrame(double moment) {
  if (seen_display_ && moment > last_display_) {
    gaps_[gap_count_ % kGaps] = moment - last_display_;
    ++gap_count_;
  }
  seen_display_ = true;
  last_display_ = std::max(last_display_, moment);
  const double interval = Interval();
  if (at_next_display_) {
    at_next_display_ = false;
    due_ = moment;
    return true;
  }
  if (due_ > moment + interval / 2) return false;
  // On a display of about 60 Hz the program's clock is the display's: the
  // difference of their rates never adds up.
  if (Locked()) due_ = moment;
  return true;
}

}  // namespace platform::web_frames
