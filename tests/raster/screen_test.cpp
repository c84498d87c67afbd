// The screen model: saved areas and their size limit, the screen-to-screen
// copy (the overlapping one included), the display start and the frame
// waits, and the 16-bit wrap of drawing addresses.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/host.h"
#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"
#include "../test_host.h"

namespace vga = platform::vga;

namespace {

// A host that only counts the frames the layer waits for.
using FrameCountingHost = kvtest::TestHost;

using Planes = std::array<std::vector<uint8_t>, 4>;

Planes Snapshot() {
  Planes planes;
  for (int p = 0; p < 4; ++p) {
    planes[p].resize(vga::kPlaneBytes);
    for (int a = 0; a < vga::kPlaneBytes; ++a) planes[p][a] = vga::ReadPlane(p, static_cast<uint16_t>(a));
  }
  return planes;
}

// Fills every byte of video memory with a value that differs per plane and
// address, so that any byte moved to a wrong place shows.
void FillDistinct() {
  for (int p = 0; p < 4; ++p)
    for (int a = 0; a < vga::kPlaneBytes; ++a)
      vga::WritePlane(p, static_cast<uint16_t>(a), static_cast<uint8_t>(a * 7 + (a >> 8) * 13 + p * 59));
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHost(&host_);
    vga::SetGraphicsMode();
    raster::InitRasterScreen();
  }
  void TearDown() override {
    raster::InitRasterScreen();
    platform::SetHost(nullptr);
  }
  FrameCountingHost host_;
};

TEST_F(Screen, SaveAreaWidensToWholeBytesAndRestoresAtAnyXOfTheByte) {
  FillDistinct();
  const Planes before = Snapshot();
  raster::AreaBlock block = raster::SaveArea(5, 10, 9, 10);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->Width(), 2);
  EXPECT_EQ(block->Height(), 1);
  ASSERT_EQ(block->bytes.size(), 2u * 1 * 4 + 3);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(block->bytes[3 + 2 * p], before[p][800]);
    EXPECT_EQ(block->bytes[3 + 2 * p + 1], before[p][801]);
  }
  for (int x : {0, 7}) {
    raster::FillBox(0, 9, 639, 11, 0);
    raster::RestoreArea(block, static_cast<int16_t>(x), 10);
    const Planes after = Snapshot();
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(after[p][800], before[p][800]) << "x " << x;
      EXPECT_EQ(after[p][801], before[p][801]) << "x " << x;
      EXPECT_EQ(after[p][799], 0) << "x " << x;
      EXPECT_EQ(after[p][802], 0) << "x " << x;
    }
  }
}

TEST_F(Screen, SaveAreaTakesCornersInAnyOrder) {
  FillDistinct();
  const raster::AreaBlock ordered = raster::SaveArea(0, 0, 639, 199);
  const raster::AreaBlock reversed = raster::SaveArea(639, 199, 0, 0);
  ASSERT_TRUE(ordered && reversed);
  EXPECT_EQ(ordered->bytes.size(), 64003u);
  EXPECT_EQ(ordered->bytes, reversed->bytes);
  // Plane 2's rows follow planes 0 and 1 in the block.
  EXPECT_EQ(ordered->bytes[3 + 2 * 16000 + 80 * 5 + 3], vga::ReadPlane(2, 80 * 5 + 3));
}

TEST_F(Screen, SaveAreaRefusesBlocksAboveTheLimit) {
  struct Case {
    int16_t x1, y1, x2, y2;
    bool saved;
  };
  const Case cases[] = {
      {0, 0, 639, 203, true},                // 204 lines: 65283 bytes
      {0, 0, 639, 204, false},               // 205 lines: 65603 bytes
      {0, 204, 639, 0, false},               // the same, corners reversed
      {-32768, -32768, 32767, 32767, false}, // a size far beyond 32 bits of int16 products
      {0, 0, 2047, 0, false},                // 256 bytes across: more than the width byte holds
      {0, 0, 2039, 0, true},                 // 255 bytes across
  };
  for (const Case& c : cases) {
    const raster::AreaBlock block = raster::SaveArea(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(static_cast<bool>(block), c.saved) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  // A refused save costs only the restoration: none restores and frees as nothing.
  raster::AreaBlock none = raster::SaveArea(0, 0, 639, 204);
  const uint64_t changes = vga::ChangeCount();
  raster::RestoreArea(none, 0, 0);
  raster::FreeArea(none);
  EXPECT_EQ(vga::ChangeCount(), changes);
}

TEST_F(Screen, AreasFollowTheDrawingOrigin) {
  FillDistinct();
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  raster::AreaBlock block = raster::SaveArea(0, 0, 639, 199);
  ASSERT_TRUE(block);
  for (int p = 0; p < 4; ++p)
    for (int line = 0; line < 200; line += 37)
      EXPECT_EQ(block->bytes[3 + p * 16000 + line * 80 + 11], vga::ReadPlane(p, (330 + line) * 80 + 11));
  // Restored with the origin 0 it lands at video line 0.
  raster::DrawPageOffset() = 0;
  raster::RestoreArea(block, 0, 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga::ReadPlane(p, 199 * 80 + 79), vga::ReadPlane(p, 529 * 80 + 79));
  raster::FreeArea(block);
  EXPECT_FALSE(block);
}

TEST_F(Screen, DamagedBlockIsNotReadPastItsEnd) {
  raster::AreaBlock block = raster::SaveArea(0, 0, 15, 1);
  ASSERT_TRUE(block);
  block->bytes[1] = 200;  // promises 200 lines it does not hold
  const uint64_t changes = vga::ChangeCount();
  raster::RestoreArea(block, 0, 0);
  EXPECT_EQ(vga::ChangeCount(), changes);
}

TEST_F(Screen, OverlappingCopyOfTheVisibleScreenIntoTheWorkArea) {
  FillDistinct();
  const Planes before = Snapshot();
  raster::DrawPageOffset() = raster::kScreenPageOffset;  // must not matter: the copy takes video lines
  raster::CopyArea(0, 330, 639, 809, 0, 0);
  const Planes after = Snapshot();
  for (int p = 0; p < 4; ++p) {
    for (int line = 0; line < 480; ++line)
      for (int column = 0; column < 80; ++column)
        ASSERT_EQ(after[p][line * 80 + column], before[p][(330 + line) * 80 + column])
            << "plane " << p << " line " << line << " column " << column;
    for (int a = 480 * 80; a < vga::kPlaneBytes; ++a) ASSERT_EQ(after[p][a], before[p][a]) << "beyond, " << a;
  }
}

TEST_F(Screen, CopyAreaMovesWholeBytesToTheDestinationColumn) {
  FillDistinct();
  const Planes before = Snapshot();
  raster::CopyArea(3, 0, 12, 1, 17, 100);  // bytes 0..1 of lines 0..1 to bytes 2..3 of lines 100..101
  const Planes after = Snapshot();
  for (int p = 0; p < 4; ++p) {
    for (int line = 0; line < 2; ++line) {
      EXPECT_EQ(after[p][(100 + line) * 80 + 1], before[p][(100 + line) * 80 + 1]);
      EXPECT_EQ(after[p][(100 + line) * 80 + 2], before[p][line * 80 + 0]);
      EXPECT_EQ(after[p][(100 + line) * 80 + 3], before[p][line * 80 + 1]);
      EXPECT_EQ(after[p][(100 + line) * 80 + 4], before[p][(100 + line) * 80 + 4]);
    }
    EXPECT_EQ(after[p][102 * 80 + 2], before[p][102 * 80 + 2]);
  }
}

TEST_F(Screen, DisplayStartAndFrameWaits) {
  raster::SetDisplayStart(1234);
  EXPECT_EQ(vga::DisplayStart(), 1234);
  EXPECT_EQ(host_.frames, 0);
  raster::ShowPage(raster::kScreenPageOffset);
  EXPECT_EQ(vga::DisplayStart(), raster::kScreenPageOffset);
  EXPECT_EQ(host_.frames, 1);
  raster::ShowPage(raster::kScreenPageOffset);
  EXPECT_EQ(vga::DisplayStart(), raster::kScreenPageOffset);
  EXPECT_EQ(host_.frames, 2);
  raster::WaitVerticalRetrace();
  EXPECT_EQ(host_.frames, 3);
}

TEST_F(Screen, DrawingAddressesWrapInsideThePlanes) {
  raster::DrawPageOffset() = 65520;  // video line 819 would lie past the end
  raster::HLine(0, 1, 8, 15);        // 65600 wraps to byte 64
  EXPECT_EQ(vga::PixelColour(64, 7), 15);
  EXPECT_EQ(vga::PixelColour(64, 0), 15);
  raster::DrawPageOffset() = 0;
  raster::AreaBlock block = raster::SaveArea(512, 818, 639, 820);  // the last line and two beyond
  ASSERT_TRUE(block);
  EXPECT_EQ(block->bytes[3 + 1 * 16 + 0], vga::ReadPlane(0, static_cast<uint16_t>(819 * 80 + 64)));
  raster::RestoreArea(block, 512, 818);
}

TEST_F(Screen, InitResetsTheOriginAndTheFonts) {
  raster::DrawPageOffset() = 26400;
  raster::SelectFont(2, false);
  ASSERT_TRUE(raster::FontsPrepared());
  raster::InitRasterScreen();
  EXPECT_EQ(raster::DrawPageOffset(), 0);
  EXPECT_FALSE(raster::FontsPrepared());
}

}  // namespace
