// The built-in palette, the fades and the picture palette, with the frames
// each takes counted by a host that also records the colours at every frame.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/host.h"
#include "platform/vga.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "../test_host.h"

namespace vga = platform::vga;
using resources::Rgb6;

namespace {

bool Same(Rgb6 a, Rgb6 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The 16 colours as the screen shows them now.
std::array<Rgb6, 16> Showing() {
  std::array<Rgb6, 16> c{};
  for (int n = 0; n < 16; ++n) {
    // A colour number reaches the screen in two steps: the palette register names a DAC entry, and
    // that entry holds the colour.
    const vga::DacEntry e = vga::ReadDac(vga::PaletteRegister(n));
    c[n] = {e.red, e.green, e.blue};
  }
  return c;
}

// Counts the frames and keeps the colours that were showing at each of them.
class RecordingHost : public kvtest::TestHost {
 public:
  // The colours are noted as the wait begins, so whatever is written after wait k first appears in
  // frames[k + 1].
  void WaitFrame() override { frames.push_back(Showing()); }
  std::vector<std::array<Rgb6, 16>> frames;
};

void SetAllShowing(Rgb6 colour) {
  // Writes through the palette registers, so DAC entries that no colour maps to keep their values.
  for (int n = 0; n < 16; ++n) vga::WriteDac(vga::PaletteRegister(n), {colour.red, colour.green, colour.blue});
}

class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHost(&host_);
    vga::SetGraphicsMode();
    raster::InitRasterScreen();
    resources::InitPalette();
  }
  // The platform holds a pointer to host_, which is destroyed with the fixture, so it must be
  // withdrawn here.
  void TearDown() override { platform::SetHost(nullptr); }
  RecordingHost host_;
};

TEST_F(Palette, DefaultPaletteIsConvertedToSixBits) {
  const std::array<Rgb6, 16> expected = {{{0, 0, 0},    {0, 0, 42},   {0, 0, 63},   {0, 42, 63},
                                          {0, 63, 63},  {21, 63, 42}, {0, 42, 0},   {17, 17, 17},
                                          {42, 42, 42}, {42, 21, 42}, {42, 0, 0},   {63, 0, 0},
                                          {63, 42, 0},  {63, 63, 0},  {63, 63, 42}, {63, 63, 63}}};
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(resources::DefaultPaletteColour(n), expected[n])) << n;
}

TEST_F(Palette, SetDefaultPaletteWritesTheMappedEntriesAfterOneFrame) {
  // With this mapping, code that wrote colour n straight to entry n would fail the checks below.
  vga::SetPaletteRegister(3, 100);  // colour 3 shown through entry 100
  const vga::DacEntry entry3 = vga::ReadDac(3);
  resources::SetDefaultPalette();
  ASSERT_EQ(host_.frames.size(), 1u);
  EXPECT_FALSE(Same(host_.frames[0][7], resources::DefaultPaletteColour(7)))
      << "the colours change after the frame wait, not before";
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(Showing()[n], resources::DefaultPaletteColour(n))) << n;
  EXPECT_EQ(vga::ReadDac(3).blue, entry3.blue);  // the entry colour 3 no longer uses is left alone
  EXPECT_EQ(resources::ReadPaletteRegister(6), 20);
  EXPECT_EQ(resources::ReadDacEntry(100).green, 42);
}

TEST_F(Palette, FadeOutOfTheDefaultPaletteTakes63StepsOfTwoFrames) {
  resources::SetDefaultPalette();
  host_.frames.clear();
  const vga::DacEntry unused = vga::ReadDac(6);  // no colour maps to entry 6
  resources::FadeOut();
  // The largest component is 63 and drops by one each step: 63 steps of two frames are 126.
  EXPECT_EQ(host_.frames.size(), 126u);
  for (int n = 0; n < 16; ++n) {
    EXPECT_TRUE(Same(Showing()[n], {0, 0, 0})) << n;
    EXPECT_TRUE(Same(resources::FadeTargetColour(n), resources::DefaultPaletteColour(n))) << n;
  }
  // The wait comes before the change, so frames 0 and 1 still show 63, frames 2 and 3 show 62, and
  // frame 4 shows 61.
  EXPECT_EQ(host_.frames[2][15].red, 62);  // one step per two frames
  EXPECT_EQ(host_.frames[3][15].red, 62);
  EXPECT_EQ(host_.frames[4][15].red, 61);
  EXPECT_EQ(vga::ReadDac(6).red, unused.red);
}

TEST_F(Palette, FadeInFromBlackTakes64FramesAndColoursRiseTogether) {
  resources::SetDefaultPalette();
  resources::FadeOut();
  host_.frames.clear();
  resources::FadeIn();
  // 63 passes raise colour 15 from 0 to 63, one frame each, and a last pass finds nothing left to
  // raise.
  ASSERT_EQ(host_.frames.size(), 64u);
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(Showing()[n], resources::DefaultPaletteColour(n))) << n;
  // Colour 7 (17, 17, 17) rises on 17 of the 63 steps; colour 15 on all of them.
  int rises7 = 0, rises15 = 0;
  // Frame 0 is still black and is left out; the colours after the last wait are added, since no
  // frame recorded them.
  std::vector<std::array<Rgb6, 16>> states(host_.frames.begin() + 1, host_.frames.end());
  states.push_back(Showing());
  for (std::size_t i = 1; i < states.size(); ++i) {
    rises7 += states[i][7].red != states[i - 1][7].red;
    rises15 += states[i][15].red != states[i - 1][15].red;
  }
  // The loop compares neighbours from frame 1 on, so a rise between frame 0 and frame 1 is added
  // by hand. For colour 15 that is 62 + 1 = 63.
  EXPECT_EQ(rises7 + (host_.frames[1][7].red != 0), 17);
  EXPECT_EQ(rises15 + (host_.frames[1][15].red != 0), 63);
}

TEST_F(Palette, FadesOnABlackScreen) {
  SetAllShowing({0, 0, 0});
  resources::FadeOut();
  // Even with nothing to lower, a fade out takes one step of two frames, and it takes its target
  // from the black screen, not from the default palette.
  EXPECT_EQ(host_.frames.size(), 2u);
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(resources::FadeTargetColour(n), {0, 0, 0}));
  host_.frames.clear();
  resources::FadeIn();
  EXPECT_EQ(host_.frames.size(), 1u);
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(Showing()[n], {0, 0, 0}));
}

TEST_F(Palette, PicturePaletteSetsTheTargetFromTheMappedEntriesOnly) {
  std::vector<uint8_t> picture(768);
  for (int e = 0; e < 256; ++e)
    for (int k = 0; k < 3; ++k) picture[3 * e + k] = static_cast<uint8_t>(50 + k);  // the unmapped rest
  for (int n = 0; n < 16; ++n) {
    // Colour n gets (n, 2n, 3n), at most 45 for n = 15. The other entries hold 50 to 52, so a
    // value read from the wrong entry cannot pass for a right one.
    const int e = vga::PaletteRegister(n);
    picture[3 * e] = static_cast<uint8_t>(n);
    picture[3 * e + 1] = static_cast<uint8_t>(2 * n);
    picture[3 * e + 2] = static_cast<uint8_t>(3 * n);
  }
  resources::ApplyPicturePalette(picture.data());
  for (int n = 0; n < 16; ++n) {
    const Rgb6 t = resources::FadeTargetColour(n);
    EXPECT_EQ(t.red, n);
    EXPECT_EQ(t.green, 2 * n);
    EXPECT_EQ(t.blue, 3 * n);
  }
  // FadeIn climbs from what is showing, so the screen is made black first to give a known number
  // of frames.
  SetAllShowing({0, 0, 0});
  resources::FadeIn();
  EXPECT_EQ(host_.frames.size(), 46u);  // largest target 45, plus the pass that finds nothing to do
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(Showing()[n], {uint8_t(n), uint8_t(2 * n), uint8_t(3 * n)}));
}

TEST_F(Palette, FadeInEndsForTargetsAbove63AndNeverLowersAColour) {
  std::vector<uint8_t> picture(768, 0);
  for (int n = 0; n < 16; ++n) {
    const int e = vga::PaletteRegister(n);
    picture[3 * e] = 200;    // more than the DAC holds
    picture[3 * e + 1] = 64;
    picture[3 * e + 2] = 10;
  }
  resources::ApplyPicturePalette(picture.data());
  SetAllShowing({0, 40, 30});  // blue already above its target
  resources::FadeIn();
  // Red climbs from 0 to the ceiling of 63 in 63 passes, and one more finds nothing to do. Green
  // needs only 23 of them, from 40 to 63. Were the target of 200 not capped, red could never reach
  // it and the fade would not end.
  EXPECT_EQ(host_.frames.size(), 64u);
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(Showing()[n], {63, 63, 30})) << n;
}

}  // namespace
