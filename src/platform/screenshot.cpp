// Screenshots: the visible picture through the palette registers and the DAC
// as a 16-colour indexed image, and as a PNG file.
#include "platform/screenshot.h"

#include "platform/files.h"
#include "platform/vga.h"

namespace platform {

base::IndexedImage CaptureScreen() {
  base::IndexedImage image;
  image.width = vga::kScreenWidth;
  image.height = vga::kScreenHeight;
  image.pixels.resize(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight);
  vga::RenderIndexed(image.pixels.data());
  for (uint32_t rgb : vga::ColourTable()) {
    image.palette.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb)});
  }
  return image;
}

bool WriteScreenshot(const std::string& path, std::string* error) {
  return platform::files::WriteIndexedPng(path, CaptureScreen(), error);
}

}  // namespace platform
