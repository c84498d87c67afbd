// Small tools for the resource tests: a store whose errors become exceptions,
// a hand-made writer of blocks and commands (another encoder than ours, with
// every command form under the test's control), and files in a scratch folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>

#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/vga.h"
#include "raster/screen.h"
#include "resources/resource_file.h"
#include "../test_host.h"

namespace pcdtest {

struct Reported {
  int code;
};

// A picture store that turns each error report into an exception and notes
// each palette hand-over together with whether any pixel was drawn before it.
class TestResourceFile final : public resources::ResourceFile {
 public:
  void ReportError(int code) override { throw Reported{code}; }
  void ApplyPicturePalette(const uint8_t* palette768) override {
    palette.assign(palette768, palette768 + 768);
    ++palette_calls;
    drawn_before_palette = AnyPixelSet();
  }
  static bool AnyPixelSet() {
    for (int plane = 0; plane < 4; ++plane)
      for (int a = 0; a < platform::vga::kPlaneBytes; ++a)
        if (platform::vga::ReadPlane(plane, static_cast<uint16_t>(a)) != 0) return true;
    return false;
  }
  std::vector<uint8_t> palette;
  int palette_calls = 0;
  bool drawn_before_palette = false;
};

// Builds blocks command by command, as an encoder other than ours might.
class BlockWriter {
 public:
  // Literal run of up to 63 bytes in the one-byte form (11).
  BlockWriter& Lit6(const std::vector<uint8_t>& bytes) {
    cmds_.push_back(static_cast<uint8_t>(0xC0 | bytes.size()));
    return Append(bytes);
  }
  // Literal run in the two-byte form (10), big-endian length.
  BlockWriter& Lit14(const std::vector<uint8_t>& bytes) {
    cmds_.push_back(static_cast<uint8_t>(0x80 | (bytes.size() >> 8)));
    cmds_.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
    return Append(bytes);
  }
  // Copy with a one-byte length (01).
  BlockWriter& Copy8(int offset, int length) {
    cmds_.insert(cmds_.end(), {static_cast<uint8_t>(0x40 | (offset >> 8)), static_cast<uint8_t>(offset & 0xFF),
                               static_cast<uint8_t>(length)});
    produced_ += length;
    return *this;
  }
  // Copy with a two-byte little-endian length (00).
  BlockWriter& Copy16(int offset, int length) {
    cmds_.insert(cmds_.end(), {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset & 0xFF),
                               static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)});
    produced_ += length;
    return *this;
  }
  // The compressed block: L, then the commands.
  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> out = {static_cast<uint8_t>(produced_ & 0xFF), static_cast<uint8_t>(produced_ >> 8)};
    out.insert(out.end(), cmds_.begin(), cmds_.end());
    return out;
  }
  int Produced() const { return produced_; }

 private:
  BlockWriter& Append(const std::vector<uint8_t>& bytes) {
    cmds_.insert(cmds_.end(), bytes.begin(), bytes.end());
    produced_ += static_cast<int>(bytes.size());
    return *this;
  }
  std::vector<uint8_t> cmds_;
  int produced_ = 0;
};

inline std::vector<uint8_t> StoredBlock(const uint8_t* bytes, std::size_t count) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(0x80 | (count >> 8))};
  out.insert(out.end(), bytes, bytes + count);
  return out;
}

// A decoded picture: header, palette (entry e holds e, e+1, e+2 modulo 64) and rows.
inline std::vector<uint8_t> PictureBytes(int x, int y, int w, int h, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out(777);
  const int words[4] = {x, y, w, h};
  for (int i = 0; i < 4; ++i) {
    out[1 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    out[2 + 2 * i] = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
  }
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) out[9 + 3 * e + c] = static_cast<uint8_t>((e + c) % 64);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// A scratch folder of the test's own, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("kv-res-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = (path_ / name).string();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Folder() const { return path_; }

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

// The planes' bytes of the rectangle (drawing offset 0): four per screen byte,
// in the order a decoded picture holds them.
inline std::vector<uint8_t> ReadRows(int x, int y, int w, int h) {
  std::vector<uint8_t> out;
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column)
      for (int plane = 0; plane < 4; ++plane)
        out.push_back(platform::vga::ReadPlane(plane, static_cast<uint16_t>((y + row) * 80 + x + column)));
  return out;
}

// A host that shows nothing and counts what is asked of it; a key wait ends
// the program as a closed window does.
class QuietHost final : public kvtest::TestHost {
 public:
  void WaitForInput() override { platform::RequestQuit(); }
};

inline void FreshScreen() {
  platform::vga::SetGraphicsMode();
  raster::InitRasterScreen();
  raster::DrawPageOffset() = 0;
}

inline // An entry header with the given fields, followed by `payload` bytes of its body.
std::vector<uint8_t> RawEntry(const std::string& name, uint32_t decoded, uint32_t entry_size, std::size_t payload,
                              uint8_t lead = 0) {
  std::vector<uint8_t> out(32 + payload, 0xEE);
  out[0] = lead;
  out[1] = static_cast<uint8_t>(lead + 1);
  std::fill(out.begin() + 2, out.begin() + 24, 0);
  std::memcpy(out.data() + 2, name.data(), std::min<std::size_t>(name.size(), 22));
  for (int i = 0; i < 4; ++i) {
    out[24 + i] = static_cast<uint8_t>(decoded >> (8 * i));
    out[28 + i] = static_cast<uint8_t>(entry_size >> (8 * i));
  }
  return out;
}

inline std::vector<uint8_t> FileOf(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out(80, 0);
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace pcdtest
