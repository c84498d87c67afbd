// The window host's rules: the frame clock's schedule, the placement of the
// picture, the choice of video driver and the screenshot names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "window/window_host_rules.h"

namespace wr = platform::window_rules;

// Feeds the window host's rules plain numbers, strings and callbacks and compares the answers with
// values worked out by hand. The frame clock is an object whose calls build on one another, so the
// order and the times of its calls are part of what is tested. The other rules are free functions,
// called mostly in loops over tables of cases, where a new case is one more row. The size or name
// streamed after a check, or a trace around it, tells which row failed.
TEST(FrameClock, FramesPromptlyTakenKeepAnExactScheduleWithoutDrift) {
  // Counters whose rate is no multiple of 60 round every frame's length;
  // the schedule must still land on whole seconds exactly.
  for (uint64_t rate : {uint64_t{1000}, uint64_t{10'000'019}, uint64_t{1'000'000'000}}) {
    // Not zero, so the schedule has to count from the first call's time and not from the counter's
    // origin.
    const uint64_t start = 123456;
    wr::FrameClock clock(rate);
    uint64_t now = start;
    uint64_t previous = start;
    for (int frame = 1; frame <= 3600; ++frame) {
      const uint64_t next = clock.NextFrame(now);
      ASSERT_GT(next, previous) << "rate " << rate << ", frame " << frame;
      previous = next;
      now = next;  // the program asks again as soon as the frame began
      if (frame == 64) {
        // The whole product is divided, not each frame's length: at rate 1000 this is 64000 / 60 =
        // 1066, while 64 frames of a rounded 16 counts would give 1024.
        EXPECT_EQ(next - start, 64 * rate / 60) << "a fade of 64 frames, rate " << rate;
      }
      if (frame % 60 == 0) {
        ASSERT_EQ(next - start, (frame / 60) * rate) << "rate " << rate;
      }
    }
  }
}

TEST(FrameClock, LateCallsCatchUpAFewFramesAndResynchroniseAfterMore) {
  wr::FrameClock clock(600);  // 10 counts a frame
  EXPECT_EQ(clock.NextFrame(0), 10u);
  // Late by one and a half frames: the missed frames come at once (their
  // moments are past), then the schedule goes on as before.
  EXPECT_EQ(clock.NextFrame(35), 20u);
  // The same time asked again still moves one frame on: 30 is already past at 35, and 40 on the
  // next call is the first moment still to come.
  EXPECT_EQ(clock.NextFrame(35), 30u);
  EXPECT_EQ(clock.NextFrame(35), 40u);
  EXPECT_EQ(clock.NextFrame(40), 50u);
  // Exactly the allowed lateness still catches up.
  EXPECT_EQ(clock.NextFrame(100), 60u);
  // Much later (the program waited for a key): a new schedule from now.
  EXPECT_EQ(clock.NextFrame(1000), 1010u);
  // One frame after 1010 shows that the old schedule, which stood at 60, is forgotten.
  EXPECT_EQ(clock.NextFrame(1010), 1020u);
}

TEST(PicturePlacement, LargestWholeFactorCentredAndShrunkOnlyBelowThePicture) {
  struct Case {
    int width, height;
    wr::Placement expected;
  };
  // At 1920x1080 the width allows 3 and the height 2, so the factor is 2 and the margins are (1920
  // - 1280) / 2 = 320 and 60. Odd margins round down: 1279 - 640 = 639 gives 319. Scale 0 marks a
  // shrunk picture that keeps its proportions: width 300 gives height 300 * 480 / 640 = 225.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480, 1}},
      {1280, 960, {0, 0, 1280, 960, 2}},
      {1280, 1024, {0, 32, 1280, 960, 2}},
      {1920, 1080, {320, 60, 1280, 960, 2}},
      {2560, 1600, {320, 80, 1920, 1440, 3}},
      {3840, 2160, {640, 120, 2560, 1920, 4}},
      {1279, 959, {319, 239, 640, 480, 1}},
      {800, 480, {80, 0, 640, 480, 1}},
      {320, 240, {0, 0, 320, 240, 0}},
      {300, 480, {0, 127, 300, 225, 0}},
      {640, 200, {187, 0, 266, 200, 0}},
      {0, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const wr::Placement p = wr::FitPicture(c.width, c.height);
    EXPECT_EQ(p.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(p.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(p.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(p.height, c.expected.height) << c.width << "x" << c.height;
    EXPECT_EQ(p.scale, c.expected.scale) << c.width << "x" << c.height;
  }
  // Twice the picture is 960 high: the 64 rows left here are enough for the window's frame, the 24
  // left at 984 are not.
  EXPECT_EQ(wr::WindowScale(1280, 1024), 2);
  EXPECT_EQ(wr::WindowScale(1920, 1040), 2);
  // A 1280 x 1024 screen with a taskbar: twice the picture and a title bar
  // do not fit.
  EXPECT_EQ(wr::WindowScale(1280, 984), 1);
  EXPECT_EQ(wr::WindowScale(1366, 728), 1);
  EXPECT_EQ(wr::WindowScale(3840, 2100), 4);
  EXPECT_EQ(wr::WindowScale(600, 400), 1);
}

TEST(VideoDriver, DriversThatShowNothingCountOnlyWhenAskedForByName) {
  struct Case {
    const char* driver;
    const char* asked;
    bool accepted;
  };
  // A null or empty request names nothing. A request is a comma-separated list, matched by whole
  // names without regard to case or spaces, so "dummyx" does not admit "dummy". A driver that does
  // show a window passes even when another was asked for.
  const Case cases[] = {
      {"x11", nullptr, true},
      {"wayland", "", true},
      {"windows", nullptr, true},
      {"cocoa", "x11", true},
      {"dummy", nullptr, false},
      {"offscreen", nullptr, false},
      {"evdev", nullptr, false},
      {"dummy", "x11", false},
      {"dummy", "dummyx", false},
      {"dummy", "dummy", true},
      {"offscreen", "x11, offscreen", true},
      {"OFFSCREEN", "offscreen", true},
      {"evdev", "wayland,evdev", true},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wr::DriverAccepted(c.driver, c.asked), c.accepted)
        << c.driver << " with SDL_VIDEODRIVER " << (c.asked ? c.asked : "(unset)");
  }
}

TEST(RendererWindow, TheWindowIsMadeForTheRendererSdlWillTake) {
  struct Case {
    std::vector<std::string> drivers;
    const char* asked;
    int chosen;
    wr::WindowKind kind;
  };
  // The hint is matched without regard to case or surrounding spaces; an unknown one falls back to
  // the first driver.
  const Case cases[] = {
      {{"opengl", "opengles2", "software"}, nullptr, 0, wr::WindowKind::kOpenGl},
      {{"opengl", "opengles2", "software"}, "software", 2, wr::WindowKind::kPlain},
      {{"opengl", "opengles2", "software"}, " OpenGLES2 ", 1, wr::WindowKind::kOpenGl},
      {{"direct3d", "direct3d11", "opengl"}, nullptr, 0, wr::WindowKind::kPlain},
      {{"metal", "opengl"}, "nosuch", 0, wr::WindowKind::kMetal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked ? c.asked : "(no hint)");
    const int chosen = wr::ChosenRenderer(c.drivers, c.asked);
    // Must stop the test on a mismatch, since the next line uses the result as an index and -1
    // would become a huge one.
    ASSERT_EQ(chosen, c.chosen);
    EXPECT_EQ(wr::WindowKindFor(c.drivers[static_cast<std::size_t>(chosen)]), c.kind);
  }
  EXPECT_EQ(wr::ChosenRenderer({}, "opengl"), -1);
}

TEST(RendererWindow, OpenGlOnTheProcessorIsKnownByItsName) {
  for (const char* soft : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", "Mesa X11 swrast",
                           "GDI Generic", "Microsoft Basic Render Driver", "LLVMPIPE"})
    EXPECT_TRUE(wr::SoftwareRasteriser(soft)) << soft;
  // The Radeon name contains "LLVM" and the Intel one "Mesa", so neither word alone may mark a
  // software rasteriser.
  for (const char* card : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
                           "NVIDIA GeForce GTX 1050/PCIe/SSE2", "virgl", ""})
    EXPECT_FALSE(wr::SoftwareRasteriser(card)) << card;
  EXPECT_EQ(wr::SoftwareRenderer({"opengl", "opengles2", "Software"}), 2);
  EXPECT_EQ(wr::SoftwareRenderer({"opengl", "opengles2"}), -1);
}

TEST(ScreenshotName, FirstFreeNumberAndNeverATakenName) {
  struct Case {
    std::set<std::string> taken;
    std::string expected;
  };
  // The lowest gap is taken, not the number after the highest. A name without the zeros,
  // "kverti-1.png", does not occupy number 1.
  const Case cases[] = {
      {{}, "kverti-0001.png"},
      {{"kverti-0001.png", "kverti-0002.png"}, "kverti-0003.png"},
      {{"kverti-0001.png", "kverti-0003.png"}, "kverti-0002.png"},
      {{"kverti-1.png", "KVERTI-0002.PNG"}, "kverti-0001.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wr::NextScreenshotName([&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected);
  }
  int asked = 0;
  // The callback counts its calls and reports each name as taken, so the search must end by itself
  // with an empty name after 9999 tries.
  EXPECT_EQ(wr::NextScreenshotName([&](const std::string&) { return ++asked, true; }), "");
  EXPECT_EQ(asked, 9999);
}
