// The help page and the task's conditions: the help's lines fit its box and
// name keys the program reads, its box pixel for pixel, the keys it takes,
// F12 inside it, and the conditions box of a task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/key_table.h"
#include "dialog_fixture.h"
#include "dialogs/help.h"
#include "dialogs/message_box.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "raster/screen.h"
#include "support/keyboard_driver.h"

namespace {

using namespace dlgtest;
using namespace base::literals;

// The help over `under`: the box at 96..543 x 172..459 in dark blue, the white
// title bar (rows 172..188) and footer bar (442..459), two shadowed and three
// white rings, the title, the footer and the 15 lines from (114, 194).
Picture HelpOver(const Picture& under) {
  Picture p = under;
  PaintFill(p, 96, 172, 543, 459, 1);
  PaintFill(p, 96, 172, 543, 188, 15);
  PaintFill(p, 96, 442, 543, 459, 15);
  PaintBevel(p, 96, 172, 448, 288, 2, 3);
  PaintText(p, 248, 174, "Подсказка"_cp, 7, 3);
  PaintTildeText(p, 272, 442, "~Пробел~ Выход"_cp, 7, 2);
  const auto lines = dialogs::HelpLines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    PaintTildeText(p, 114, 194 + 16 * static_cast<int>(i), lines[i], 13, 4);
  return p;
}

using Help = DialogTest;

// A help line's parts: the keys between the tildes and the text after them.
struct HelpLine {
  std::string keys;
  std::string text;
  std::size_t text_column = 0;  // where the text starts, in characters on the screen
};

HelpLine Split(std::string_view line) {
  HelpLine out;
  const std::size_t open = line.find('~');
  const std::size_t close = line.find('~', open + 1);
  if (open != 0 || close == std::string_view::npos) return out;
  out.keys = std::string(line.substr(1, close - 1));
  const std::size_t text = line.find_first_not_of(' ', close + 1);
  if (text == std::string_view::npos) return out;
  out.text = std::string(line.substr(text));
  out.text_column = text - 2;  // the two tildes take no room
  return out;
}

// The help's spelling of a key as the key script's word for it.
std::string KeyWord(const std::string& shown) {
  if (shown == "Пробел"_cp.str()) return "Space";
  if (shown == "PgDown") return "PgDn";
  if (shown == "+") return "KP+";
  return shown;
}

TEST_F(Help, ItsLinesFitTheBoxInOneColumnOfKeysAndOneOfTexts) {
  const auto lines = dialogs::HelpLines();
  const auto pages = dialogs::HelpPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].draw, &dialogs::DrawHelpLines);
  // The lines in use come first; the rest is room for more and draws nothing.
  std::size_t used = 0;
  while (used < lines.size() && !lines[used].empty()) ++used;
  for (std::size_t i = used; i < lines.size(); ++i) EXPECT_TRUE(lines[i].empty()) << "line " << i + 1;
  ASSERT_GT(used, 0u);
  // The lines (16 pixels each, from 22 below the box's top) end above the
  // footer bar, 18 pixels from its bottom.
  EXPECT_LE(22 + 16 * static_cast<int>(used), 16 * (pages[0].lines + 4) - 18);

  std::size_t column = 0;
  for (std::size_t i = 0; i < used; ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const HelpLine line = Split(lines[i]);
    ASSERT_FALSE(line.keys.empty()) << "no ~keys~ at the start";
    ASSERT_FALSE(line.text.empty());
    EXPECT_EQ(line.text.find('~'), std::string::npos);
    // Within the page's width (one byte a character, in the box's code page).
    EXPECT_LE(line.text_column + line.text.size(), static_cast<std::size_t>(pages[0].width));
    if (i == 0) column = line.text_column;
    EXPECT_EQ(line.text_column, column) << "the texts start in one column";
    EXPECT_GT(line.text_column, line.keys.size());
  }
}

// Every key the help names is a key of the keyboard that the program reads:
// it strokes through the keyboard driver to a key value.
TEST_F(Help, EveryKeyItNamesIsAKeyTheProgramReads) {
  const auto lines = dialogs::HelpLines();
  std::size_t keys = 0;
  for (std::string_view text : lines) {
    if (text.empty()) continue;
    const HelpLine line = Split(text);
    std::size_t at = 0;
    while (at < line.keys.size()) {
      std::size_t end = line.keys.find(' ', at);
      if (end == std::string::npos) end = line.keys.size();
      const std::string word = KeyWord(line.keys.substr(at, end - at));
      at = end + 1;
      SCOPED_TRACE(word);
      const base::keys::KeyWord read = base::keys::ReadKeyWord(word);
      ASSERT_NE(read.key, base::keys::kNoKey) << "no key of the keyboard";
      bool shift = false, alt = false, ctrl = false;
      for (std::size_t m = 0; m < read.modifier_count; ++m) {
        const std::string_view name = base::keys::kKeys[read.modifiers[m]].name;
        shift = shift || name == "Shift";
        alt = alt || name == "Alt";
        ctrl = ctrl || name == "Ctrl";
      }
      EXPECT_NE(support::KeyReadValue(base::keys::kKeys[read.key].scan, shift, alt, ctrl), 0);
      ++keys;
    }
  }
  EXPECT_GT(keys, 0u);
}

// Three words keep the Latin letters that look like Russian ones in their
// spelling, as the help always had them.
TEST_F(Help, LatinLettersThatLookRussianStayInThreeWords) {
  std::string all;
  for (std::string_view line : dialogs::HelpLines()) all.append(line).append("\n");
  for (const std::string& word : {"H"_cp.str() + "ачало"_cp.str(), "p"_cp.str() + "исуемой"_cp.str(),
                                  "п"_cp.str() + "p" + "ибо"_cp.str() + "p" + "ов"_cp.str()}) {
    EXPECT_NE(all.find(word), std::string::npos);
  }
}

TEST_F(Help, BoxOverTheScreenUntilSpaceOrEscThenTheScreenAsBefore) {
  for (const char* close : {"Esc", "Space"}) {
    SCOPED_TRACE(close);
    FillBusyPattern(static_cast<uint32_t>(close[0]));
    const Memory before = Planes();
    const Picture under = Visible();
    screens_.clear();
    RecordScreens();
    host_.Type(close);
    dialogs::ShowHelp();
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(SamePicture(HelpOver(under), screens_[0]));
    EXPECT_TRUE(SamePicture(under, Visible()));
    // The covered rows 140..459 stay behind in the work area; nothing else changed.
    EXPECT_TRUE(SameMemory(WithRowsHeld(before, 140), Planes()));
    EXPECT_EQ(raster::DrawPageOffset(), 0);
  }
}

TEST_F(Help, PagesTurnAndOtherKeysAreIgnoredUntilEsc) {
  const Picture under = Visible();
  RecordScreens();
  host_.Type("PgDn PgUp A Enter F1 Esc");
  dialogs::ShowHelp();
  EXPECT_EQ(host_.KeysLeft(), 0u);
  ASSERT_EQ(screens_.size(), 6u);
  for (const Picture& s : screens_) EXPECT_TRUE(SamePicture(HelpOver(under), s));
  EXPECT_TRUE(SamePicture(under, Visible()));
}

TEST_F(Help, F12InsideTheHelpLeavesNoTrace) {
  struct Case {
    const char* with;
    const char* without;
  };
  const Case cases[] = {
      {"F12 Space Esc", "Esc"},
      {"PgDn F12 A Space F12 Space Esc", "PgDn Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    FillBusyPattern();
    const Picture under = Visible();
    host_.Type(c.with);
    dialogs::ShowHelp();
    const Memory with = Planes();
    FillBusyPattern();
    host_.Type(c.without);
    dialogs::ShowHelp();
    EXPECT_TRUE(SameMemory(Planes(), with));
    EXPECT_TRUE(SamePicture(under, Visible()));
    EXPECT_EQ(host_.KeysLeft(), 0u);
  }
}

TEST_F(Help, ConditionsOfATaskAtRow10WhiteOnBlue) {
  lesson::TaskSource task;
  task.AddConditionLine("Доплыви до базы,"_cp).AddConditionLine("не истратив"_cp).AddConditionLine("всё топливо."_cp);
  lesson::TaskSource silent;
  const std::vector<uint8_t> file = lesson::EncodeLesson({task, silent});
  const lesson::Lesson lesson = lesson::ParseLesson(file);
  ASSERT_TRUE(lesson.ok());

  const Memory before = Planes();
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Enter");
  dialogs::ShowConditions(&lesson.TaskAt(1).conditions);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_TRUE(SamePicture(BoxOver(under, {"Доплыви до базы,"_cp, "не истратив"_cp, "всё топливо."_cp}, 10, 1, 15, 3, 3),
                          screens_[0]));
  // 16 characters: 272 pixels wide from x 184; 64 rows high from row 10.
  EXPECT_EQ(screens_[0].at(184, 10), 8);
  EXPECT_EQ(screens_[0].at(455, 73), 0);
  EXPECT_EQ(screens_[0].at(183, 10), under.at(183, 10));
  EXPECT_EQ(screens_[0].at(455, 74), under.at(455, 74));
  EXPECT_EQ(dialogs::LastMessageKey(), dialogs::key::kEnter);
  EXPECT_TRUE(SameMemory(before, Planes()));

  // A task without conditions shows nothing and reads no key; neither does
  // a task without a text (one of a record alone).
  dialogs::ShowConditions(&lesson.TaskAt(2).conditions);
  dialogs::ShowConditions(nullptr);
  EXPECT_EQ(host_.waits, 1);
  EXPECT_TRUE(SameMemory(before, Planes()));
}

}  // namespace
