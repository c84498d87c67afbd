// Shared fixture of the dialog tests: a host that types keys when the program
// waits for one (and, if asked, before it looks), a video memory filled with a
// varied pattern in all four planes, snapshots of that memory, and a painter
// of expected pictures (boxes, bevelled edges, texts from the fonts' glyphs)
// to compare the screen with pixel for pixel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "dialogs/dialogs.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/crt.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/keyboard_port.h"
#include "platform/vga.h"
#include "raster/fonts.h"
#include "raster/screen.h"
#include "raster/text.h"
#include "support/keyboard_driver.h"
#include "../test_host.h"

namespace dlgtest {

// The scan code bytes of each key of a script.
inline std::vector<std::vector<uint8_t>> KeysOf(std::string_view script) {
  const platform::ParsedKeyScript parsed = platform::ParseKeyScript(script);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  std::vector<std::vector<uint8_t>> keys;
  for (const platform::ScriptToken& token : parsed.tokens) keys.push_back(token.scan_codes);
  return keys;
}

struct NoKeyLeft : std::runtime_error {
  NoKeyLeft() : std::runtime_error("the program waited for a key after the last one") {}
};

// Presses the script's keys one at a time when the program waits for a key;
// keys typed ahead arrive the next time the program looks for a key without
// waiting. Running out of keys ends the call under test with NoKeyLeft.
class KeyHost : public kvtest::TestHost {
 public:
  void Type(std::string_view script) {
    for (auto& k : KeysOf(script)) keys_.push_back(k);
  }
  void TypeAhead(std::string_view script) {
    for (auto& k : KeysOf(script)) ahead_.push_back(k);
  }
  void WaitForInput() override {
    ++waits;
    if (on_wait) on_wait();
    if (next_ >= keys_.size()) throw NoKeyLeft();
    for (uint8_t byte : keys_[next_++]) platform::keyboard::DeliverScanCode(byte);
  }
  void Poll() override {
    for (auto& k : ahead_)
      for (uint8_t byte : k) platform::keyboard::DeliverScanCode(byte);
    ahead_.clear();
  }
  void Delay(unsigned milliseconds) override { delays.push_back(milliseconds); }
  std::size_t KeysLeft() const { return keys_.size() - next_; }

  int waits = 0;
  std::vector<unsigned> delays;
  // Called each time the program waits, before the next key is pressed.
  std::function<void()> on_wait;

 private:
  std::vector<std::vector<uint8_t>> keys_;
  std::vector<std::vector<uint8_t>> ahead_;
  std::size_t next_ = 0;
};

// All four planes of video memory, plane after plane.
using Memory = std::vector<uint8_t>;
inline Memory Planes() {
  Memory m(4 * platform::vga::kPlaneBytes);
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < platform::vga::kPlaneBytes; ++a)
      m[p * platform::vga::kPlaneBytes + a] = platform::vga::ReadPlane(p, static_cast<uint16_t>(a));
  return m;
}

inline uint8_t VideoPixel(int x, int line) {
  return platform::vga::PixelColour(static_cast<uint16_t>(line * 80 + x / 8), 7 - x % 8);
}

// Colours of 640 x 480 pixels: the visible screen (video lines 330..809) or
// any 480 lines of video memory from `first_line` on.
struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0);
  uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * 640 + x)]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 640 + x)]; }
  bool operator==(const Picture&) const = default;
};
inline Picture VideoLines(int first_line) {
  Picture p;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) p.at(x, y) = VideoPixel(x, first_line + y);
  return p;
}
inline Picture Visible() { return VideoLines(330); }

// Equal pictures, or where the first pixel differs and how many do.
inline testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual) {
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (expected.at(x, y) == actual.at(x, y)) continue;
      if (differing++ == 0) first_x = x, first_y = y;
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " pixels differ, the first at (" << first_x << ", " << first_y
                                     << "): expected " << int(expected.at(first_x, first_y)) << ", got "
                                     << int(actual.at(first_x, first_y));
}

// Equal memories, or the first byte that differs as plane, video line and byte column.
inline testing::AssertionResult SameMemory(const Memory& expected, const Memory& actual) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    const std::size_t a = i % platform::vga::kPlaneBytes;
    return testing::AssertionFailure() << "plane " << i / platform::vga::kPlaneBytes << ", video line " << a / 80
                                       << ", byte column " << a % 80 << " differs";
  }
  return testing::AssertionSuccess();
}

// A filled rectangle, corners inclusive.
inline void PaintFill(Picture& p, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) p.at(x, y) = colour;
}

// A bevelled edge as the pupil sees it: each of the `dark` outer rings grey
// along its top and left side and black along its bottom and right (the grey
// reaching the top-right and bottom-left corners), then `light` white rings.
inline void PaintBevel(Picture& p, int x, int y, int w, int h, int dark, int light) {
  for (int i = 0; i < dark + light; ++i) {
    const int x1 = x + i, y1 = y + i, x2 = x + w - 1 - i, y2 = y + h - 1 - i;
    const bool shadowed = i < dark;
    for (int cx = x1; cx <= x2; ++cx) {
      p.at(cx, y1) = shadowed ? 8 : 15;
      p.at(cx, y2) = shadowed ? 0 : 15;
    }
    for (int cy = y1; cy <= y2; ++cy) {
      p.at(x2, cy) = shadowed ? 0 : 15;
      p.at(x1, cy) = shadowed ? 8 : 15;
    }
    if (shadowed) p.at(x2, y1) = 8;
  }
}

// The glyph bit of pixel (cx, cy) of character `code` in font 2 (8 x 16) or
// font 3 (16 x 16, as it stands once the fonts are prepared).
inline bool GlyphBit(int font, uint8_t code, int cx, int cy) {
  if (font == 2) return (raster::kFont2Record[8 + code * 16 + cy] >> (7 - cx)) & 1;
  const uint8_t* glyph = raster::g_font3_record + 8 + code * 32;
  return (glyph[(cx < 8 ? 0 : 16) + cy] >> (7 - cx % 8)) & 1;
}

// A text drawn from the font's glyphs with its first cell at (x rounded down to
// a multiple of 8, y): ink where a glyph has its bits, and `back` elsewhere in
// every cell when it is given (opaque text).
inline void PaintText(Picture& p, int x, int y, std::string_view text, uint8_t ink, int font, int back = -1) {
  const int cell = font == 3 ? 16 : 8;
  x -= x % 8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int cy = 0; cy < 16; ++cy) {
      for (int cx = 0; cx < cell; ++cx) {
        uint8_t& pixel = p.at(x + cell * static_cast<int>(i) + cx, y + cy);
        if (GlyphBit(font, static_cast<uint8_t>(text[i]), cx, cy)) {
          pixel = ink;
        } else if (back >= 0) {
          pixel = static_cast<uint8_t>(back);
        }
      }
    }
  }
}

// A tilde text drawn transparently from the glyphs: the parts between pairs
// of "~" in `highlight`, 8 pixels a character.
inline void PaintTildeText(Picture& p, int x, int y, std::string_view text, uint8_t normal, uint8_t highlight,
                           int font = 2) {
  bool lit = false;
  int column = 0;
  for (char c : text) {
    if (c == '~') {
      lit = !lit;
      continue;
    }
    PaintText(p, x + 8 * column++, y, std::string_view(&c, 1), lit ? highlight : normal, font);
  }
}

// The picture of a message box over `under`: the lines (already cut and
// limited as the box must show them) centred in the longest, in font 3.
inline Picture BoxOver(const Picture& under, const std::vector<std::string>& lines, int top, uint8_t back, uint8_t ink,
                int dark, int light) {
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int w = 16 * static_cast<int>(longest + 1);
  const int h = 16 * static_cast<int>(lines.size() + 1);
  const int left = (640 - w) / 2;
  Picture p = under;
  PaintFill(p, left, top, left + w - 1, top + h - 1, back);
  PaintBevel(p, left, top, w, h, dark, light);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    PaintText(p, left + 8, top + 8 + 16 * static_cast<int>(j), base::AlignCenter(lines[j], static_cast<int>(longest)),
              ink, 3, back);
  }
  return p;
}

inline std::vector<uint8_t> ListOf(const std::vector<std::string>& lines) {
  std::vector<uint8_t> list;
  for (const std::string& line : lines) {
    list.insert(list.end(), line.begin(), line.end());
    list.push_back(0);
  }
  list.push_back(255);
  return list;
}

// Video memory after a dialog that holds the screen rows from `first_row` on
// in the hidden work area: `before` with those rows copied to video lines 0..319.
inline Memory WithRowsHeld(const Memory& before, int first_row) {
  Memory m = before;
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < 320 * 80; ++a) m[p * 65536 + a] = before[p * 65536 + (330 + first_row) * 80 + a];
  return m;
}

// Video memory filled with bytes that vary in every plane, the hidden work
// area included, so that every colour stands somewhere and a byte put back in
// the wrong place or plane shows.
inline void FillBusyPattern(uint32_t seed = 0x9E3779B9u) {
  uint32_t s = seed;
  for (int p = 0; p < 4; ++p) {
    for (int a = 0; a < platform::vga::kPlaneBytes; ++a) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      platform::vga::WritePlane(p, static_cast<uint16_t>(a), static_cast<uint8_t>(s >> 7));
    }
  }
}


class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHost(&host_);
    raster::InitRasterScreen();
    platform::vga::SetGraphicsMode();
    platform::vga::SetDisplayStart(raster::kScreenPageOffset);
    support::InitKeyboardState();
    support::InstallKeyboard();
    platform::crt::InitCrt();
    dialogs::InitDialogs();
    // The fonts are prepared as the program's first text does it, so that
    // the painter reads font 3 in the layout it is drawn from.
    raster::SelectFont(2, false);
    FillBusyPattern();
  }
  void TearDown() override {
    support::RemoveKeyboard();
    platform::SetHost(nullptr);
  }

  // Records the visible screen at every wait for a key.
  void RecordScreens() {
    host_.on_wait = [this] { screens_.push_back(Visible()); };
  }

  KeyHost host_;
  std::vector<Picture> screens_;
};

}  // namespace dlgtest
