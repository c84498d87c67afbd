// The key reader: the codes of the keys through the keyboard driver, and the
// F12 screen copy it serves without returning.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "dialogs/key_input.h"
#include "raster/screen.h"

namespace {

using namespace dlgtest;
using dialogs::KeyCode;
namespace key = dialogs::key;

using KeyInput = DialogTest;

TEST_F(KeyInput, EachKeyReadsAsItsCode) {
  struct Case {
    const char* word;
    KeyCode named;  // the program's name of the code, where it has one
    KeyCode code;
  };
  const Case cases[] = {
      {"A", 'A', 65},
      {"Enter", key::kEnter, 13},
      {"Esc", key::kEsc, 27},
      {"Space", key::kSpace, 32},
      {"Backspace", key::kBackspace, 8},
      {"F1", key::kF1, 0x3B00},
      {"F2", key::kF2, 0x3C00},
      {"F10", key::kF10, 0x4400},
      {"Home", key::kHome, 0x4700},
      {"Up", key::kUp, 0x4800},
      {"PgUp", key::kPageUp, 0x4900},
      {"Down", key::kDown, 0x5000},
      {"PgDn", key::kPageDown, 0x5100},
      {"Ins", key::kIns, 0x5200},
      {"Del", key::kDel, 0x5300},
      {"Alt+Q", key::kAltQ, 0x1000},
      {"Shift+Tab", 0x0F00, 0x0F00},
      {"KP+", '+', 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    host_.Type(c.word);
    EXPECT_EQ(c.named, c.code);
    EXPECT_EQ(dialogs::ReadCommandKey(), c.code);
  }
  EXPECT_EQ(key::kF12, 0x8600);
}

TEST_F(KeyInput, F12ShowsTheScreenAtTheStartOfVideoMemoryUntilSpaceAndChangesNothing) {
  for (uint16_t offset : {uint16_t{0}, raster::kScreenPageOffset}) {
    SCOPED_TRACE(offset);
    FillBusyPattern(offset + 1u);
    const Memory before = Planes();
    const Picture shown = Visible();
    raster::DrawPageOffset() = offset;
    // The keys during the copy are read and dropped, the extended ones too,
    // until Space; the key after it is the one returned.
    host_.Type("F12 A Enter Down F12 Space S");
    std::vector<Picture> copies;
    host_.on_wait = [&] { copies.push_back(VideoLines(0)); };

    EXPECT_EQ(dialogs::ReadCommandKey(), 'S');
    EXPECT_EQ(host_.KeysLeft(), 0u);
    EXPECT_EQ(raster::DrawPageOffset(), offset);
    EXPECT_TRUE(SameMemory(before, Planes()));
    // While the copy waits, video lines 0..479 are the picture that showed.
    ASSERT_EQ(copies.size(), 7u);
    for (std::size_t i = 1; i <= 5; ++i) EXPECT_TRUE(SamePicture(shown, copies[i])) << "wait " << i;
    host_.on_wait = nullptr;
  }
}

}  // namespace
