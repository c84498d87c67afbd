// The visible picture as an indexed image: 640 x 480 colour numbers with the
// 16 colours that the palette registers and the DAC give them, and the same
// written as a PNG file. Both hosts take their screenshots through here.
#pragma once

#include <string>

#include "base/png.h"

namespace platform {

// The 480 lines from the display start; palette index = colour number 0..15,
// each palette entry the colour's 8-bit RGB ((v << 2) | (v >> 4) of the
// DAC's 6-bit intensities).
base::IndexedImage CaptureScreen();

// Writes CaptureScreen() as an indexed PNG; false with the reason when the
// file cannot be written.
bool WriteScreenshot(const std::string& path, std::string* error);

}  // namespace platform
