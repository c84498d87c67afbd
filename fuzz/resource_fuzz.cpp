// Fuzz target for the resource file: the directory walk, the loading of every
// entry (streamed ones among them) and the drawing of each into video memory,
// on arbitrary file bytes held in memory. An error report is an expected
// outcome; anything the sanitizers see is not. The seed corpus comes from
// resource_seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "raster/screen.h"
#include "resources/resource_file.h"

namespace {

struct Reported {
  int code;
};

class FuzzResourceFile final : public resources::ResourceFile {
 public:
  void ReportError(int code) override { throw Reported{code}; }
  void ApplyPicturePalette(const uint8_t* palette768) override {
    // Touch every byte, so that a palette handed over from outside the work
    // area is seen.
    unsigned sum = 0;
    for (int i = 0; i < 768; ++i) sum += palette768[i];
    checksum = sum;
  }
  unsigned checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool screen_ready = [] {
    platform::vga::SetGraphicsMode();
    raster::InitRasterScreen();
    return true;
  }();
  (void)screen_ready;
  raster::DrawPageOffset() = 0;

  FuzzResourceFile file;
  try {
    file.OpenBytes(std::vector<uint8_t>(data, data + size));
  } catch (const Reported&) {
    return 0;
  }
  for (int number = 1; number <= static_cast<int>(file.Directory().size()); ++number) {
    try {
      file.LoadEntryAt(number);
      file.DrawPicture(true);
      // A loaded entry that was not streamed may be drawn again.
      file.DrawPicture(false);
    } catch (const Reported&) {
    }
  }
  return 0;
}
