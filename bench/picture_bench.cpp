// How fast the pictures are decoded and drawn: each picture of the built
// resource file (or, when there is none, pictures made here and packed by our
// encoder) loaded and drawn into video memory, and its blocks decoded alone.
// Throughput is counted in decoded bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "raster/screen.h"
#include "resources/picture.h"
#include "resources/resource_file.h"

namespace {

// Everything is set up while the globals are initialised: a resource file is chosen or made,
// opened once through the shared object in File(), and read again as raw bytes, and each directory
// row then gets two benchmarks. DrawEntry works through the shared open file, so loading counts in
// its time. DecodeEntry holds its own copy of the packed bytes and touches neither the file nor
// the screen.
class BenchResourceFile final : public resources::ResourceFile {
 public:
  // Throwing keeps a failed load from passing as a fast one in the timings.
  void ReportError(int code) override { throw std::runtime_error("resource error " + std::to_string(code)); }
  void ApplyPicturePalette(const uint8_t*) override {}
};

// Pictures like ours: a field of waves with a dither, and a full screen of
// bands and noise-free shapes.
std::string SynthesisedFile() {
  std::vector<resources::PackedEntry> entries;
  auto add = [&](const char* name, int w, int h, auto colour) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = static_cast<uint8_t>(colour(x, y) & 15);
    std::vector<uint8_t> palette(768, 0);
    const std::vector<uint8_t> decoded = resources::MakeDecodedPicture(0, 0, w, h, palette.data(), pixels.data());
    entries.push_back({name, static_cast<uint32_t>(decoded.size()), resources::EncodePicture(decoded)});
  };
  add("Sea1", 544, 320, [](int x, int y) {
    // The wave stays within -3..3, so the lines, 23 rows apart, sway by at most 3 rows. At (0, 0)
    // it is 0 and 0 % 23 gives colour 3; at (1, 1) it is about 0.57, cut to 0, and the even sum
    // gives colour 2.
    const double wave = std::sin(x * 0.09 + std::sin(y * 0.05) * 2.0) * 3.0;
    return ((y + static_cast<int>(wave)) % 23 == 0) ? 3 : ((x + y) % 2 ? 1 : 2);
  });
  add("Paper1", 544, 320, [](int x, int y) { return (x % 10 == 0 || y % 10 == 0) ? 3 : 15; });
  add("Preview", 640, 480, [](int x, int y) {
    const int dx = x - 320, dy = y - 200;
    if (dx * dx + dy * dy < 90 * 90) return 13;
    return y < 300 ? 3 + ((x / 4 + y / 4) % 2) : 1 + ((x / 16 + y / 8) % 3);
  });
  const std::string path = (std::filesystem::temp_directory_path() / "kv-picture-bench.pcd").string();
  const std::vector<uint8_t> bytes = resources::WriteResourceImage(entries);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the returned path is opened.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ResourcePath() {
  for (const std::string& candidate : {std::string(KV_BINARY_DIR) + "/bin/KVERTI.PCD",
                                      std::string(KV_SOURCE_DIR) + "/build/bin/KVERTI.PCD"})
    if (std::filesystem::exists(candidate)) return candidate;
  return SynthesisedFile();
}

BenchResourceFile& File() {
  static BenchResourceFile file;
  return file;
}

void DrawEntry(benchmark::State& state, int number) {
  BenchResourceFile& file = File();
  platform::vga::SetGraphicsMode();
  raster::DrawPageOffset() = 0;
  uint32_t decoded = 0;
  for (auto _ : state) {
    decoded = file.LoadEntryAt(number);
    file.DrawPicture(true);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * decoded);
}

// The blocks alone, from memory, one after another into a work area.
void DecodeEntry(benchmark::State& state, std::vector<uint8_t> blocks, uint32_t decoded) {
  std::vector<uint8_t> area(resources::kWorkAreaBytes);
  for (auto _ : state) {
    std::size_t pos = 0;
    // DecodeBlock has to move pos past the block it read for this loop to advance; a negative
    // result ends the pass early.
    while (pos < blocks.size())
      if (resources::DecodeBlock(blocks.data(), blocks.size(), pos, area.data(), area.size()) < 0) break;
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * decoded);
}

// The entry names are known only once the file is open, so this initialiser registers the
// benchmarks at run time.
const bool registered = [] {
  const std::string path = ResourcePath();
  BenchResourceFile& file = File();
  file.Open(path);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses make this a variable; without them the line would declare a function.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Numbers start at 1 for LoadEntryAt, while the directory is indexed from 0.
  for (int number = 1; number <= static_cast<int>(file.Directory().size()); ++number) {
    const resources::ResourceEntry& row = file.Directory()[number - 1];
    benchmark::RegisterBenchmark(("DrawPicture/" + row.name).c_str(), DrawEntry, number)->Unit(benchmark::kMicrosecond);
    // The entry's first 32 bytes are left out: an entry of 1000 bytes gives 968 bytes of blocks.
    // The registered benchmark keeps a copy, since this vector dies with the loop pass.
    std::vector<uint8_t> blocks(bytes.begin() + row.position + 32, bytes.begin() + row.position + row.entry_size);
    benchmark::RegisterBenchmark(("DecodeBlocks/" + row.name).c_str(), DecodeEntry, blocks, row.decoded_size)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
