// Shared fixture of the sea-view tests: a fresh sea view over a fresh video
// adapter, a host that counts frames, the basis of the task the chart draws set
// directly, small square sprites, and pixel reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "lesson/task.h"
#include "platform/host.h"
#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "seaview/chart.h"
#include "seaview/marks.h"
#include "seaview/sea_view.h"
#include "../test_host.h"

namespace seatest {

// A host whose frames cost nothing; each frame can be observed.
class FrameHost : public kvtest::TestHost {
 public:
  void WaitFrame() override {
    ++frames;
    if (on_frame) on_frame();
  }
  void WaitForInput() override { throw std::runtime_error("the test asked for a key"); }

  std::function<void()> on_frame;
};

// Makes a task with this basis (and nothing else) the one the chart draws.
inline void SetBasis(int x_dx, int x_dy, int y_dx, int y_dy) {
  lesson::TaskRecord record;
  record.bytes[lesson::offset::kXUnitDx] = static_cast<uint8_t>(x_dx);
  record.bytes[lesson::offset::kXUnitDy] = static_cast<uint8_t>(x_dy);
  record.bytes[lesson::offset::kYUnitDx] = static_cast<uint8_t>(y_dx);
  record.bytes[lesson::offset::kYUnitDy] = static_cast<uint8_t>(y_dy);
  seaview::SetTask(lesson::TaskOfRecord(record));
}

// Colour of a pixel in absolute video lines (the work area is lines 0..319).
inline uint8_t VideoPixel(int x, int line) {
  return platform::vga::PixelColour(static_cast<uint16_t>(line * 80 + x / 8), 7 - x % 8);
}
// Colour of a pixel of the visible page (display start at line 330).
inline uint8_t ScreenPixel(int x, int row) { return VideoPixel(x, row + 330); }
// Work-area pixel of a chart pixel, with the view where it stands.
inline uint8_t ChartPixel(int px, int py) { return VideoPixel(px - seaview::ViewX(), py - seaview::ViewY()); }

// The visible page, all four planes.
inline std::vector<uint8_t> VisiblePage() {
  std::vector<uint8_t> out;
  for (int plane = 0; plane < 4; ++plane)
    for (int a = 0; a < 480 * 80; ++a) out.push_back(platform::vga::ReadPlane(plane, static_cast<uint16_t>(26400 + a)));
  return out;
}

// A square sprite of one colour, `size` pixels across, hot spot in its middle,
// cut from the bottom of video memory (below everything the tests look at).
inline raster::SpriteBlock SquareSprite(uint8_t colour, int size) {
  raster::DrawPageOffset() = 0;
  raster::FillBox(0, 800, 15, 815, 0);
  raster::FillBox(0, 800, static_cast<int16_t>(size - 1), static_cast<int16_t>(800 + size - 1), colour);
  raster::SpriteBlock s = raster::CaptureSprite(0, 800, static_cast<int16_t>(size), static_cast<int16_t>(size),
                                                static_cast<uint8_t>(size / 2), static_cast<uint8_t>(size / 2), 0);
  raster::FillBox(0, 800, 15, 815, 0);
  return s;
}

class SeaViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHost(&host_);
    raster::InitRasterScreen();
    platform::vga::SetGraphicsMode();
    platform::vga::SetDisplayStart(raster::kScreenPageOffset);
    seaview::InitSeaView();
    SetBasis(1, 0, 0, 1);
  }
  void TearDown() override { platform::SetHost(nullptr); }

  FrameHost host_;
};

}  // namespace seatest
