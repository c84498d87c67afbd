// Fuzz target for the PNG input of kvtool pcd build: arbitrary bytes are
// decoded as an indexed PNG, and an image that decodes is checked as pcd
// build checks a picture, packed as it packs one and written back. A file
// that is no indexed PNG, or no picture, is an expected answer; anything the
// sanitizers see, or an image that breaks the decoder's promises, is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/png.h"
#include "resources/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  base::IndexedImage image;
  std::string error;
  if (!base::DecodeIndexedPng(bytes, image, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.palette.empty() || image.palette.size() > 256 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    __builtin_trap();
  // A picture as pcd build takes one: at most 16 colours, a width of whole bytes.
  const bool picture = image.palette.size() <= 16 && image.width % 8 == 0 && image.width <= 640 &&
                       image.height <= 819 &&
                       std::none_of(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p >= 16; });
  if (picture) {
    uint8_t palette[768] = {};
    for (std::size_t n = 0; n < image.palette.size(); ++n)
      for (int c = 0; c < 3; ++c)
        palette[3 * n + static_cast<std::size_t>(c)] = static_cast<uint8_t>(image.palette[n][c] >> 2);
    const std::vector<uint8_t> decoded =
        resources::MakeDecodedPicture(0, 0, image.width, image.height, palette, image.pixels.data());
    if (resources::EncodePicture(decoded).empty()) __builtin_trap();
  }
  // What decodes encodes again, when its pixels keep within the palette, to the same image.
  if (std::all_of(image.pixels.begin(), image.pixels.end(), [&](uint8_t p) { return p < image.palette.size(); })) {
    std::vector<uint8_t> again;
    if (!base::EncodeIndexedPng(image, again, &error)) __builtin_trap();
    base::IndexedImage back;
    if (!base::DecodeIndexedPng(again, back, &error) || back.pixels != image.pixels || back.palette != image.palette)
      __builtin_trap();
  }
  return 0;
}
