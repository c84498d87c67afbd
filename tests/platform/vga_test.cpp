// The adapter's memory model: address wrap, masked writes, latched copies and
// the visible picture through the palette registers and the DAC.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vga.h"

namespace vga = platform::vga;

TEST(Vga, MaskedWriteSetsOnlyMaskedPixelsInAllPlanes) {
  vga::SetGraphicsMode();
  vga::SetMasked(100, 0xF0, 0x0F);
  vga::SetMasked(100, 0x30, 0x05);
  EXPECT_EQ(vga::PixelColour(100, 7), 15);
  EXPECT_EQ(vga::PixelColour(100, 5), 5);
  EXPECT_EQ(vga::PixelColour(100, 4), 5);
  EXPECT_EQ(vga::PixelColour(100, 3), 0);
  vga::WritePlane(3, 65535, 0x80);
  vga::CopyLatched(0, 65535);
  EXPECT_EQ(vga::PixelColour(0, 7), 8);
}

TEST(Vga, VisiblePictureStartsAtDisplayStartAndWraps) {
  vga::SetGraphicsMode();
  vga::SetDisplayStart(26400);
  vga::SetMasked(26400, 0x80, 15);                 // top-left pixel of the screen
  vga::SetMasked(static_cast<uint16_t>(26400 + 479 * 80 + 79), 0x01, 1);  // bottom-right
  std::vector<uint8_t> indexed(640 * 480);
  vga::RenderIndexed(indexed.data());
  EXPECT_EQ(indexed[0], 15);
  EXPECT_EQ(indexed[1], 0);
  EXPECT_EQ(indexed.back(), 1);
  std::vector<uint32_t> rgb(640 * 480);
  vga::RenderRgb(rgb.data());
  EXPECT_EQ(rgb[0], 0xFFFFFFu);    // palette register 15 -> DAC 63 -> white
  EXPECT_EQ(rgb.back(), 0x0000AAu);  // colour 1: blue 42 -> AAh
  vga::WriteDac(vga::PaletteRegister(15), {63, 0, 0});
  vga::RenderRgb(rgb.data());
  EXPECT_EQ(rgb[0], 0xFF0000u);
}
