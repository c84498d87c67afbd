// Writes the seed corpus of the PNG fuzz target into the folder given first:
// small indexed PNGs of each kind pcd build meets (a picture of 16 colours,
// one of 2, a wide palette), written by the program's own encoder.
#include <cstdint>
#include <string>
#include <vector>

#include "base/png.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  int failed = 0;
  const struct {
    const char* name;
    int width, height, colours;
  } kinds[] = {{"picture.png", 16, 4, 16}, {"two.png", 8, 2, 2}, {"wide.png", 5, 3, 200}};
  for (const auto& k : kinds) {
    base::IndexedImage image;
    image.width = k.width;
    image.height = k.height;
    for (int i = 0; i < k.colours; ++i)
      image.palette.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
    for (int i = 0; i < k.width * k.height; ++i) image.pixels.push_back(static_cast<uint8_t>(i % k.colours));
    std::vector<uint8_t> bytes;
    if (!base::EncodeIndexedPng(image, bytes, nullptr)) {
      ++failed;
      continue;
    }
    failed += !platform::files::WriteFileSafely(folder + "/" + k.name, bytes).empty();
  }
  return failed == 0 ? 0 : 1;
}
