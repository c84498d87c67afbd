// The help page and the task's conditions: the help's lines byte for byte,
// its box pixel for pixel, the keys it takes, F12 inside it, and the
// conditions box of the current task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "dialog_fixture.h"
#include "dialogs/help.h"
#include "dialogs/message_box.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "raster/screen.h"

namespace {

using namespace dlgtest;
using namespace base::literals;

const std::vector<std::string> kExpectedLines = {
      "~A Z~     Увеличить/уменьшить тягу левого двигателя"_cp,
      "~' /~     Увеличить/уменьшить тягу правого двигателя"_cp,
      "~S X ; .~ Перемещение карандаша или подвижных осей"_cp,
      "~Пробел~  Запуск двигателей корабля"_cp,
      "~Enter~   Вызвать подводную лодку на поверхность"_cp,
      "~PgUp~    Переместить видимую область выше"_cp,
      "~PgDown~  Переместить видимую область ниже"_cp,
      "~Del~     Стереть все лишние линии"_cp,
      "~Ins~     Нарисовать весь пройденный путь"_cp,
      "~F1~      Посмотреть эту подсказку"_cp,
      "~F2~      Посмотреть условия задачи"_cp,
      "~F10~     Вернуть задачу в исходное состояние"_cp,
      "~+~       Hачало/конец pисуемой линии"_cp,
      "~Home~    Установить начало отсчета пpибоpов"_cp,
      "~Alt+Q~   Выход в меню учителя"_cp,
};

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
  for (std::size_t i = 0; i < kExpectedLines.size(); ++i)
    PaintTildeText(p, 114, 194 + 16 * static_cast<int>(i), kExpectedLines[i], 13, 4);
  return p;
}

using Help = DialogTest;

TEST_F(Help, ItsOnePageListsTheKeysOfTheProgram) {
  const auto lines = dialogs::HelpLines();
  ASSERT_EQ(lines.size(), 18u);
  for (std::size_t i = 0; i < kExpectedLines.size(); ++i) EXPECT_EQ(lines[i], kExpectedLines[i]) << "line " << i + 1;
  for (std::size_t i = kExpectedLines.size(); i < lines.size(); ++i) EXPECT_TRUE(lines[i].empty()) << i + 1;
  // Latin letters that look like Russian ones stay in three words.
  EXPECT_EQ(lines[12].substr(10, 1), "H");
  EXPECT_EQ(lines[12].substr(23, 1), "p");
  EXPECT_EQ(lines[13].substr(36, 6), "п"_cp.str() + "p" + "ибо"_cp.str() + "p");

  const auto pages = dialogs::HelpPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 54);
  EXPECT_EQ(pages[0].lines, 14);
  EXPECT_EQ(pages[0].draw, &dialogs::DrawHelpLines);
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

TEST_F(Help, ConditionsOfTheCurrentTaskAtRow10WhiteOnBlue) {
  lesson::TaskSource task;
  task.AddConditionLine("Доплыви до базы,"_cp).AddConditionLine("не истратив"_cp).AddConditionLine("всё топливо."_cp);
  lesson::TaskSource silent;
  const std::vector<uint8_t> file = lesson::EncodeLesson({task, silent});
  ASSERT_EQ(lesson::ParseLesson(file.data(), file.size()), lesson::LessonError::kNone);
  ASSERT_EQ(lesson::SelectTask(1), lesson::LessonError::kNone);

  const Memory before = Planes();
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Enter");
  dialogs::ShowConditions();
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
  // a program without a current task's text.
  ASSERT_EQ(lesson::SelectTask(2), lesson::LessonError::kNone);
  dialogs::ShowConditions();
  lesson::ResetLesson();
  dialogs::ShowConditions();
  EXPECT_EQ(host_.waits, 1);
  EXPECT_TRUE(SameMemory(before, Planes()));
}

}  // namespace
