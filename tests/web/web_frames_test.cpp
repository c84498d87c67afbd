// The pacing of the program's 60 Hz frames on the browser's display frames,
// without a browser: a display of a given rate and a program that asks for
// frame after frame, doing some work in each.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "web/web_frames.h"

namespace {

using platform::web_frames::FramePacer;
using platform::web_frames::kProgramFrameMs;

// The moments at which the display showed each of the program's frames
// (-1: never).
struct Shown {
  std::vector<double> shown;
  double end = 0;  // the moment the last frame ended
};

// A display whose frame k begins at `phase` + k * `interval`, a little
// early or late (as a browser's frame moments are) when `jitter` is set.
struct Display {
  double interval;
  double phase = 0;
  double jitter = 0;
  double Moment(double k) const { return phase + k * interval + jitter * (std::fmod(k, 3) - 1); }
};

// `frames` of the program's frames from `start` on; each frame is followed
// by `work` ms of the program's (work[i] after frame i, the last entry
// repeating).
Shown Play(FramePacer& pacer, const Display& display, double start, int frames, std::vector<double> work) {
  Shown run;
  double now = start;
  for (int i = 0; i < frames; ++i) {
    if (pacer.StartFrame(now)) {
      run.shown.push_back(-1);
    } else {
      double k = std::floor((now - display.phase) / display.interval) - 1;
      while (display.Moment(k) <= now) ++k;
      for (;; ++k) {
        now = display.Moment(k);
        if (pacer.DisplayFrame(now)) break;
      }
      run.shown.push_back(now);
    }
    run.end = now;
    now += work[std::min<size_t>(static_cast<size_t>(i), work.size() - 1)];
  }
  return run;
}

TEST(WebFrames, EachFrameHasItsDisplayFrameAndAFadeKeepsItsLength) {
  struct Case {
    double hz;
    int display_frames_per_frame;  // 0: not a whole number
  };
  const Case cases[] = {{60, 1}, {59.94, 1}, {61, 1}, {120, 2}, {144, 0}, {75, 0}, {50, 0}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    const double interval = 1000 / c.hz;
    const Display display{interval, 3.1, 0.15};
    FramePacer pacer;
    // A first run teaches the pacer the display's rate; then a fade of ten
    // seconds of the program's frames, with a little work in each.
    Play(pacer, display, 0, 20, {0.4});
    const double start = 1000;
    const int frames = 600;
    const Shown fade = Play(pacer, display, start, frames, {0.4});
    // On about 60 Hz a frame of the display is a frame of the program, the
    // display's rate sets the length; at other rates the length is 1/60 s a
    // frame, give or take a display frame or two.
    const bool locked = c.display_frames_per_frame == 1;
    const double expected = frames * (locked ? interval : kProgramFrameMs);
    EXPECT_NEAR(fade.end - start, expected, 2 * interval);
    int never = 0;
    for (size_t i = 0; i < fade.shown.size(); ++i) {
      if (fade.shown[i] < 0) {
        ++never;
        continue;
      }
      if (i == 0 || fade.shown[i - 1] < 0 || c.display_frames_per_frame == 0) continue;
      EXPECT_NEAR(fade.shown[i] - fade.shown[i - 1], c.display_frames_per_frame * interval, 0.5) << "frame " << i;
    }
    // Only a slower display leaves frames out: those it cannot show.
    if (c.hz > 55) {
      EXPECT_EQ(never, 0);
    } else {
      EXPECT_NEAR(never, frames - frames * c.hz / 60, 3);
    }
  }
}

TEST(WebFrames, AProgramThatComesLateGetsTheFramesItMissedOrStartsAnew) {
  const double interval = 1000.0 / 60;
  const Display display{interval};
  FramePacer pacer;
  Play(pacer, display, 0, 20, {0.5});
  // A frame whose work takes 40 ms: the next two frames are past before the
  // program asks, so it gets them at once, and the one after is back on the
  // schedule it had.
  const Shown late = Play(pacer, display, 500, 6, {0.5, 40, 0.5});
  ASSERT_EQ(late.shown.size(), 6u);
  EXPECT_GE(late.shown[0], 500);
  EXPECT_GE(late.shown[1], late.shown[0] + interval - 1e-6);
  EXPECT_EQ(late.shown[2], -1);
  EXPECT_EQ(late.shown[3], -1);
  EXPECT_NEAR(late.shown[4], late.shown[1] + 3 * interval, 1e-6);
  EXPECT_NEAR(late.shown[5], late.shown[4] + interval, 1e-6);

  // After a wait for a key a second long, the next frame is the next
  // display frame, and none is left out.
  const double key = late.end + 1000.5;
  const Shown after_key = Play(pacer, display, key, 3, {0.5});
  EXPECT_NEAR(after_key.shown[0], std::ceil(key / interval) * interval, 1e-6);
  EXPECT_NEAR(after_key.shown[1], after_key.shown[0] + interval, 1e-6);
  EXPECT_NEAR(after_key.shown[2], after_key.shown[1] + interval, 1e-6);
}

}  // namespace
