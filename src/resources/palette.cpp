// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "resources/palette.h"
namespace resources {
void InitPalette() {}
Rgb6 DefaultPaletteColour(int) { return {}; }
Rgb6 ReadDacEntry(int) { return {}; }
void WriteDacEntry(int, Rgb6) {}
uint8_t ReadPaletteRegister(int) { return 0; }
void SetDefaultPalette() {}
void FadeOut() {}
void FadeIn() {}
void ApplyPicturePalette(const uint8_t*) {}
Rgb6 FadeTargetColour(int) { return {}; }
}
