// The message box: its picture pixel for pixel, the screen given back
// exactly, the cut of long lines and long lists, keys typed before it, F12
// inside it; the box edge and the tilde texts; the event messages and the
// hint line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/text.h"
#include "dialog_fixture.h"
#include "dialogs/message_box.h"
#include "dialogs/messages.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace {

using namespace dlgtest;
using namespace base::literals;
using dialogs::Message;

std::vector<std::string> Numbered(int count, const std::string& prefix) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

using MessageBox = DialogTest;

// Each case draws one box over the fixture's screen and checks three things: the picture while the
// box waits, the video memory after it closes, and the key that closed it. The cases share one
// screen, so a box that failed to restore it would also spoil the background of the next case.
TEST_F(MessageBox, DrawsItsBoxOverTheScreenAndGivesTheScreenBack) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // the list given
    int top;
    uint8_t back, ink, dark, light;
    std::vector<std::string> shown;  // the lines the box must show
  };
  std::vector<std::string> long_list = Numbered(35, "Line ");
  long_list[29] = std::string(39, 'W');  // the 30th line does not fit at row 0 and must not widen the box
  // A box of n lines takes 16 * (n + 1) rows. From row 0, 29 lines end at row 479, the last one on
  // the screen, and a 30th would end at 495. From row 10, 28 lines end at 473 and 29 would end at
  // 489, hence the 28 expected in that case.
  std::vector<std::string> long_shown(long_list.begin(), long_list.begin() + 29);
  const std::vector<std::string> thirty = Numbered(30, "Condition ");
  const Case cases[] = {
      {"two lines at row 420 end at row 467", {"Корабль уплывает"_cp, "за край земли"_cp}, 420, 10, 15, 3, 3,
       {"Корабль уплывает"_cp, "за край земли"_cp}},
      {"an empty line keeps its row", {"", "Middle", ""}, 300, 1, 14, 5, 3, {"", "Middle", ""}},
      {"a line of 45 characters is cut to 39", {std::string(45, 'A'), "B"}, 100, 6, 15, 3, 3,
       {std::string(39, 'A'), "B"}},
      {"an odd blank goes to the right", {"ab", "abcd"}, 10, 1, 15, 3, 3, {"ab", "abcd"}},
      {"20 lines are saved in two bands", Numbered(20, "Row "), 10, 1, 15, 3, 3, Numbered(20, "Row ")},
      {"30 lines at row 10 show the 28 that end above row 480, in three bands", thirty, 10, 1, 15, 3, 3,
       std::vector<std::string>(thirty.begin(), thirty.begin() + 28)},
      {"35 lines at row 0 fill the screen with 29", long_list, 0, 2, 15, 3, 3, long_shown},
      {"no rings at all", {"Plain"}, 200, 12, 0, 0, 0, {"Plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Memory before = Planes();
    const Picture under = Visible();
    // Pictures from the previous case would still be in the list, and both the count of 1 and
    // screens_[0] below rely on a fresh one.
    screens_.clear();
    RecordScreens();
    host_.Type("S");
    dialogs::MessageBox(ListOf(c.lines), static_cast<int16_t>(c.top), c.back, c.ink, c.dark, c.light);
    // This must be an ASSERT, because the next line indexes screens_[0].
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(SamePicture(BoxOver(under, c.shown, c.top, c.back, c.ink, c.dark, c.light), screens_[0]));
    // The comparison covers all four planes of 65536 bytes, not just the visible part, so anything
    // the box leaves in off-screen memory fails here too.
    EXPECT_TRUE(SameMemory(before, Planes()));
    EXPECT_EQ(dialogs::LastMessageKey(), 'S');
    EXPECT_EQ(raster::DrawPageOffset(), 0);
  }
}

TEST_F(MessageBox, TwoLineEventBoxStandsCentredAtRows420To467) {
  RecordScreens();
  host_.Type("Enter");
  const Picture under = Visible();
  dialogs::ShowMessage(dialogs::MakeLineList({"Вы преодолели очередной"_cp, "участок маршрута !"_cp}), 420, 6);
  ASSERT_EQ(screens_.size(), 1u);
  const Picture& box = screens_[0];
  // 23 characters: 384 pixels wide, from x 128.
  for (int x = 128; x <= 511; ++x) {
    // The box spans x 128 to 511, leaving 128 pixels free on each side of the 640. The top edge
    // owns both upper corners, so colour 8 runs the full width here and the column checks below
    // start at row 421.
    EXPECT_EQ(box.at(x, 420), 8) << x;
    // Three dark and three light rings lie at depths 0 to 5. The innermost therefore runs along
    // row 420 + 5 and from x 128 + 5 to 511 - 5; further out on this row the outer rings show.
    if (x >= 133 && x <= 506) {
      EXPECT_EQ(box.at(x, 425), 15) << x;  // the innermost white ring
    }
    EXPECT_EQ(box.at(x, 419), under.at(x, 419)) << x;
    EXPECT_EQ(box.at(x, 468), under.at(x, 468)) << x;
  }
  for (int y = 421; y <= 467; ++y) {
    EXPECT_EQ(box.at(127, y), under.at(127, y)) << y;
    EXPECT_EQ(box.at(128, y), 8) << y;
    EXPECT_EQ(box.at(511, y), 0) << y;
    EXPECT_EQ(box.at(512, y), under.at(512, y)) << y;
  }
  EXPECT_EQ(box.at(200, 430), 6);  // the fill, left of the text of the first line
  EXPECT_EQ(dialogs::LastMessageKey(), dialogs::key::kEnter);
}

TEST_F(MessageBox, ListsWithoutAVisibleLineShowNothingAndReadNoKey) {
  host_.Type("S");
  // This box uses up the only typed key and leaves a known last key. Any later box that waited
  // would raise the wait count, and one that reset the key would lose the 'S'.
  dialogs::ShowMessage(dialogs::MakeLineList({"x"}), 10, 1);
  ASSERT_EQ(dialogs::LastMessageKey(), 'S');
  const Memory before = Planes();
  // In a list, 0 ends a line and 255 at the start of a line ends the list. So the third list is
  // over before its 'A', while the last two hold nothing but empty lines. Empty lines keep their
  // rows only when some other line has text.
  const std::vector<std::vector<uint8_t>> lists = {{}, {255}, {255, 'A', 0, 255}, {0, 0, 0, 255}, {0, 0}};
  for (const auto& list : lists) dialogs::ShowMessage(list, 10, 1);
  // A box whose first line would already pass the screen's bottom.
  dialogs::ShowMessage(dialogs::MakeLineList({"x"}), 460, 1);
  // A one-line box from row -16 would reach row 15 and be partly visible, yet a top above the
  // screen shows nothing at all.
  dialogs::ShowMessage(dialogs::MakeLineList({"x"}), -16, 1);
  EXPECT_EQ(host_.waits, 1);
  EXPECT_EQ(dialogs::LastMessageKey(), 'S');
  EXPECT_TRUE(SameMemory(before, Planes()));
}

TEST_F(MessageBox, ListEndsAtItsLastByteAndA255InsideALineIsACharacter) {
  RecordScreens();
  // One key for each of the two boxes.
  host_.Type("S S");
  const Picture under = Visible();
  // No 255 at the end, and the last line without its 0.
  const std::string bytes = std::string("One") + '\0' + "Two";
  dialogs::ShowMessage(std::vector<uint8_t>(bytes.begin(), bytes.end()), 10, 1);
  // The string is joined from pieces because a hex escape takes every hex digit after it: "\xFFB"
  // in one literal would be read as a single, too large character code.
  const std::string inner = std::string("A") + '\xFF' + "B";
  dialogs::ShowMessage(ListOf({inner}), 10, 1);
  ASSERT_EQ(screens_.size(), 2u);
  EXPECT_TRUE(SamePicture(BoxOver(under, {"One", "Two"}, 10, 1, 15, 3, 3), screens_[0]));
  EXPECT_TRUE(SamePicture(BoxOver(under, {inner}, 10, 1, 15, 3, 3), screens_[1]));
}

TEST_F(MessageBox, KeysTypedBeforeTheBoxDoNotCloseIt) {
  // One key already waiting when the box is called, two more arriving while
  // it saves the screen under it.
  platform::keyboard::DeliverScanCode(0x1C);
  // 0x9C is 0x1C with the release bit 0x80 set, so Enter is pressed and let go before the call.
  platform::keyboard::DeliverScanCode(0x9C);
  host_.TypeAhead("Esc Space");
  host_.Type("X");
  dialogs::ShowMessage(dialogs::MakeLineList({"Early"}), 200, 1);
  // A single wait, ended by 'X', shows that the earlier Enter, Esc and Space were dropped and not
  // taken as answers.
  EXPECT_EQ(host_.waits, 1);
  EXPECT_EQ(dialogs::LastMessageKey(), 'X');
}

TEST_F(MessageBox, F12WhileTheBoxWaitsCopiesTheScreenAndTheBoxStays) {
  const Memory before = Planes();
  const Picture under = Visible();
  std::vector<Picture> copies;
  // The hook runs at each wait, before that wait's key arrives. Entry 0 is therefore the box
  // before F12, entries 1 to 3 follow F12, Esc and Enter, and entry 4 follows Space.
  host_.on_wait = [&] {
    screens_.push_back(Visible());
    copies.push_back(VideoLines(0));
  };
  host_.Type("F12 Esc Enter Space S");
  dialogs::ShowMessage(dialogs::MakeLineList({"Вы закончили маршрут !!!"_cp}), 420, 6);
  const Picture box = BoxOver(under, {"Вы закончили маршрут !!!"_cp}, 420, 6, 15, 3, 3);
  ASSERT_EQ(screens_.size(), 5u);
  EXPECT_TRUE(SamePicture(box, screens_[0]));
  // Esc and Enter go to the copy, which holds the picture with the box.
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(SamePicture(box, copies[i])) << "wait " << i;
  // After Space the box is on the screen as before and still waits.
  EXPECT_TRUE(SamePicture(box, screens_[4]));
  EXPECT_EQ(dialogs::LastMessageKey(), 'S');
  EXPECT_TRUE(SameMemory(before, Planes()));
}

TEST_F(MessageBox, BevelRingsAndTildeTexts) {
  struct Case {
    const char* what;
    int dark, light;
    std::string text;
    int x, step;
  };
  const Case cases[] = {
      {"three and three, a key name first", 3, 3, "~F1~ help", 16, 8},
      {"five and three, a word in the middle", 5, 3, "go ~now~ please", 20, 8},
      {"two and three, ending highlighted", 2, 3, "last ~word", 8, 8},
      {"one and none, empty pair", 1, 0, "a~~b", 0, 8},
      {"a zero byte ends the text", 0, 2, std::string("ab") + '\0' + "cd", 8, 8},
      {"90 characters at most, tildes counted", 3, 3, std::string(80, '~') + "abcdefghij" + "XYZ", 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillBusyPattern();
    Picture expected = Visible();
    // DrawBevel and DrawTildeText draw on the page this offset selects, so it has to point at the
    // visible page first and go back to 0 afterwards.
    raster::DrawPageOffset() = raster::kScreenPageOffset;
    dialogs::DrawBevel(40, 100, 200, 60, static_cast<int16_t>(c.dark), static_cast<int16_t>(c.light));
    raster::SelectFont(2, false);
    dialogs::DrawTildeText(static_cast<int16_t>(c.x), 300, static_cast<int16_t>(c.step), c.text, 13, 4);
    raster::DrawPageOffset() = 0;
    PaintBevel(expected, 40, 100, 200, 60, c.dark, c.light);
    // Without a zero byte find returns npos, the largest size_t, and the limit of 90 wins. With
    // "ab", 0, "cd" it returns 2. In the last case 80 tildes and ten letters make exactly 90, so
    // "XYZ" is dropped.
    std::string drawn = c.text.substr(0, std::min(c.text.find('\0'), std::size_t{90}));
    PaintTildeText(expected, c.x, 300, drawn, 13, 4);
    EXPECT_TRUE(SamePicture(expected, Visible()));
  }
  // A step of 16 in font 3: each part starts 16 pixels a character on.
  FillBusyPattern();
  Picture expected = Visible();
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  raster::SelectFont(3, false);
  dialogs::DrawTildeText(64, 40, 16, "ab~cd~e", 15, 11);
  raster::DrawPageOffset() = 0;
  PaintText(expected, 64, 40, "ab", 15, 3);
  // Tildes switch the colour but take no room: "cd" starts at 64 + 2 * 16 = 96 and "e" at 96 + 2 *
  // 16 = 128.
  PaintText(expected, 96, 40, "cd", 11, 3);
  PaintText(expected, 128, 40, "e", 15, 3);
  EXPECT_TRUE(SamePicture(expected, Visible()));
}

TEST_F(MessageBox, EventMessagesWithTheirTextsRowsAndColours) {
  struct Case {
    Message message;
    std::vector<std::string> lines;
    int top;
    uint8_t back;
  };
  const Case cases[] = {
      {Message::kPredictFirst, {"Вы должны сначала указать,"_cp, "куда попадет корабль"_cp}, 420, 10},
      {Message::kOffTheEdge, {"Корабль уплывает"_cp, "за край земли"_cp}, 420, 10},
      {Message::kLegDone, {"Вы преодолели очередной"_cp, "участок маршрута !"_cp}, 420, 6},
      {Message::kRouteDone, {"Вы закончили маршрут !!!"_cp}, 420, 6},
      {Message::kBaseWithInstruments,
       {"Вы приплыли на плавучую базу !"_cp, "Обратите внимание на"_cp, "показания приборов"_cp},
       404,
       6},
      {Message::kBase, {"Вы приплыли на плавучую базу !"_cp}, 420, 6},
      {Message::kSubmarine, {"Вы встретились с подводной лодкой!"_cp}, 420, 6},
      {Message::kFuelOut, {"У вас кончилось топливо..."_cp}, 100, 10},
  };
  // The three-line message starts at row 404 because 404 + 16 * 4 - 1 = 467. From row 420 it would
  // end at 483, below the last row, 479.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.message));
    // Comparing the encoded list checks the line ends and the list end as well as the words.
    EXPECT_EQ(dialogs::MessageLines(c.message), ListOf(c.lines));
    const Memory before = Planes();
    const Picture under = Visible();
    screens_.clear();
    RecordScreens();
    host_.Type("Space");
    dialogs::ShowSystemMessage(c.message);
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(SamePicture(BoxOver(under, c.lines, c.top, c.back, 15, 3, 3), screens_[0]));
    // Every event box ends at row 467 or higher, clear of the screen's bottom.
    EXPECT_LE(c.top + 16 * static_cast<int>(c.lines.size() + 1) - 1, 467);
    EXPECT_TRUE(SameMemory(before, Planes()));
  }
}

TEST_F(MessageBox, HintLineUnderTheSeaView) {
  Picture expected = Visible();
  const Memory before = Planes();
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  dialogs::DrawHintLine();
  // The test does not reset the offset itself, so this checks that DrawHintLine puts it back to 0.
  EXPECT_EQ(raster::DrawPageOffset(), 0);
  PaintText(expected, 200, 402, "F1", 4, 2);
  PaintText(expected, 200 + 8 * 3, 402, "Подсказка"_cp, 15, 2);
  // Positions count in cells of 8 pixels: "F1" and a blank fill 0 to 2, the nine letters of the
  // first hint 3 to 11, and two blanks lead to 14.
  PaintText(expected, 200 + 8 * 14, 402, "F2", 4, 2);
  PaintText(expected, 200 + 8 * 17, 402, "Условия задачи"_cp, 15, 2);
  EXPECT_TRUE(SamePicture(expected, Visible()));
  // Only the visible rows 402..417 changed.
  const Memory after = Planes();
  for (int p = 0; p < 4; ++p) {
    for (int a = 0; a < 65536; ++a) {
      const int line = a / 80;
      if (line >= 732 && line <= 747) continue;
      // ASSERT stops at the first differing byte; EXPECT could report many thousands.
      ASSERT_EQ(before[p * 65536 + a], after[p * 65536 + a]) << "plane " << p << ", line " << line;
    }
  }
}

}  // namespace
