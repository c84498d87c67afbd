// The 16 screen colours: the built-in palette, the DAC and the fades.
#pragma once

#include <cstdint>

namespace resources {

struct Rgb6 {
  uint8_t red = 0, green = 0, blue = 0;  // 6-bit intensities
};

// Converts the built-in palette to 6-bit intensities (once, at start-up).
void InitPalette();
Rgb6 DefaultPaletteColour(int colour);

Rgb6 ReadDacEntry(int entry);
void WriteDacEntry(int entry, Rgb6 colour);
uint8_t ReadPaletteRegister(int colour);

void SetDefaultPalette();
void FadeOut();
void FadeIn();
// The fade-in target becomes the picture palette's entries of the 16 colours.
void ApplyPicturePalette(const uint8_t* palette768);
Rgb6 FadeTargetColour(int colour);

}  // namespace resources
