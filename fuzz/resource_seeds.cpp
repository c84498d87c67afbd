// Writes the seed corpus of the resource fuzz target into the folder given
// first: resource files with packed, stored and streamed entries, an empty
// one, and the program's own KVERTI.PCD when the folder given second holds
// it. Seeds are whole, valid files, so that the fuzzer starts from inputs
// that reach the decoder and the drawing instead of the header checks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "resources/picture.h"
#include "resources/resource_file.h"

namespace {

// A picture of width x height whose colours follow the pattern: flat ones
// pack, noisy ones are stored as they stand.
resources::PackedEntry Picture(const char* name, int width, int height, bool noisy, int16_t x = 0, int16_t y = 0) {
  std::vector<uint8_t> palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  std::vector<uint8_t> colours(static_cast<std::size_t>(width) * height);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    state = state * 1103515245u + 12345u;
    colours[i] = noisy ? static_cast<uint8_t>((state >> 16) & 15) : static_cast<uint8_t>((i / 64) % 3);
  }
  const std::vector<uint8_t> decoded = resources::MakeDecodedPicture(x, y, width, height, palette.data(), colours.data());
  return {name, static_cast<uint32_t>(decoded.size()), resources::EncodePicture(decoded)};
}

bool Write(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string error = platform::files::WriteFileSafely(folder + "/" + name, bytes);
  if (!error.empty()) std::fprintf(stderr, "resource_seeds: %s\n", error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: resource_seeds FOLDER [FOLDER-WITH-KVERTI.PCD]\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = Write(out, "packed.pcd", resources::WriteResourceImage({Picture("Flat", 64, 16, false, 2, 3)}));
  ok = Write(out, "stored.pcd", resources::WriteResourceImage({Picture("Noise", 32, 8, true)})) && ok;
  // Over 65 520 bytes: read in pieces while it is drawn.
  ok = Write(out, "streamed.pcd", resources::WriteResourceImage({Picture("Big", 640, 206, true)})) && ok;
  ok = Write(out, "mixed.pcd",
             resources::WriteResourceImage({Picture("Flat", 16, 4, false), Picture("Noise", 16, 4, true),
                                            Picture("Flat", 8, 2, false, 70, 800)})) &&
       ok;
  ok = Write(out, "empty.pcd", std::vector<uint8_t>(80, 0)) && ok;
  if (argc > 2) {
    std::vector<uint8_t> own;
    if (platform::files::ReadWholeFile(std::string(argv[2]) + "/KVERTI.PCD", static_cast<std::size_t>(-1), own) ==
        platform::files::ReadResult::kRead)
      ok = Write(out, "kverti.pcd", own) && ok;
  }
  return ok ? 0 : 1;
}
