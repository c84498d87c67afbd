// The teacher's menu, the final menu and the congratulation: their pictures
// pixel for pixel, the choices and the number edit, the number field at one
// and two digits, F12 inside them, and the screen given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "dialog_fixture.h"
#include "dialogs/dialogs.h"
#include "dialogs/menus.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "raster/screen.h"

namespace {

using namespace dlgtest;
using namespace base::literals;

// The field as the pupil's teacher sees it: a blank (for one digit), the
// right-pointing triangle, the number, the left-pointing one and a blank.
std::string FieldFor(int n) {
  return (n <= 9 ? std::string(" ") : std::string()) + "\x10" + std::to_string(n) + "\x11" + " ";
}

std::vector<std::string> TeacherItems(int n) {
  return {" Перейти к следующей задаче  "_cp, " Перейти к предыдущей задаче "_cp,
          " Перейти к задаче номер"_cp + std::string("\xFF") + FieldFor(n), " Закончить работу            "_cp};
}
std::vector<std::string> FinalItems(int n) {
  return {" Начать с начала урока      "_cp, " Начать с задачи номер"_cp + std::string("\xFF") + FieldFor(n),
          " Закончить работу           "_cp};
}

struct Box {
  int left, top, right, bottom;
};
constexpr Box kTeacherBox{192, 365, 439, 463};
constexpr Box kFinalBox{200, 381, 439, 463};

// A menu over `under` with item `selected` highlighted: dark blue box, white
// footer bar in its last 19 rows, three shadowed and three white rings, the
// items 16 rows apart from 11 rows under the top, the footer centred.
Picture MenuOver(const Picture& under, const Box& box, const std::vector<std::string>& items, int selected) {
  Picture p = under;
  const int w = box.right - box.left + 1;
  PaintFill(p, box.left, box.top, box.right, box.bottom, 1);
  PaintFill(p, box.left, box.bottom - 18, box.right, box.bottom, 15);
  PaintBevel(p, box.left, box.top, w, box.bottom - box.top + 1, 3, 3);
  for (std::size_t j = 0; j < items.size(); ++j) {
    const int row = box.top + 11 + 16 * static_cast<int>(j);
    if (static_cast<int>(j) == selected) {
      PaintText(p, box.left + 8, row, items[j], 0, 2, 15);
    } else {
      PaintText(p, box.left + 8, row, items[j], 13, 2);
    }
  }
  PaintTildeText(p, box.left + (w - 208) / 2, box.bottom - 18, "~\x18 \x19 Enter~ Выбор ~ESC~ Отмена"_cp, 7, 2);
  return p;
}

class Menus : public DialogTest {
 protected:
  void Start(int tasks, int current) { number_ = {current, tasks}; }
  // The task being run and the lesson's number of tasks, as the menus show
  // and change them.
  dialogs::TaskNumber number_;
};

TEST_F(Menus, TeacherAndFinalMenuStandOverTheScreenBottomAndGiveItBack) {
  struct Case {
    const char* what;
    uint16_t (*menu)(dialogs::TaskNumber&);
    Box box;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"teacher's menu", dialogs::TeacherMenu, kTeacherBox, TeacherItems(5)},
      {"final menu", dialogs::FinalMenu, kFinalBox, FinalItems(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(12, 5);
    FillBusyPattern();
    const Memory before = Planes();
    const Picture under = Visible();
    screens_.clear();
    RecordScreens();
    host_.Type("Esc");
    EXPECT_EQ(c.menu(number_), 0);
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(SamePicture(MenuOver(under, c.box, c.items, 0), screens_[0]));
    EXPECT_TRUE(SamePicture(under, Visible()));
    // The covered rows 160..479 stay behind in the work area; nothing else changed.
    EXPECT_TRUE(SameMemory(WithRowsHeld(before, 160), Planes()));
    EXPECT_EQ(raster::DrawPageOffset(), 0);
    EXPECT_EQ(number_.number, 5);
  }
}

TEST_F(Menus, TeacherMenuItemsStandAtTheirRows) {
  Start(12, 5);
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Down Down Down Up Esc");
  EXPECT_EQ(dialogs::TeacherMenu(number_), 0);
  ASSERT_EQ(screens_.size(), 5u);
  const int rows[] = {376, 392, 408, 424};
  const int highlighted[] = {0, 1, 2, 3, 2};
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(SamePicture(MenuOver(under, kTeacherBox, TeacherItems(5), highlighted[s]), screens_[s]));
    // The bar: white behind black letters over the whole 29 characters.
    const int row = rows[highlighted[s]];
    EXPECT_EQ(screens_[s].at(200, row), 15);
    EXPECT_EQ(screens_[s].at(431, row + 15), 15);
    EXPECT_EQ(screens_[s].at(199, row), 1);
    EXPECT_EQ(screens_[s].at(432, row), 1);
  }
}

TEST_F(Menus, ChoicesAndTheNumberEdit) {
  struct Case {
    const char* what;
    bool teacher;
    int tasks, current;
    const char* keys;
    uint16_t chosen;
    int number_after;
  };
  const Case cases[] = {
      {"Esc goes on with the task", true, 12, 5, "Esc", 0, 5},
      {"Enter on the first item", true, 12, 5, "Enter", 1, 5},
      {"the second item", true, 12, 5, "Down Enter", 2, 5},
      {"the number item, Up three times", true, 12, 5, "Down Down Enter Up Up Up Enter", 3, 8},
      {"Down in the edit", true, 12, 5, "Down Down Enter Down Down Enter", 3, 3},
      {"the last item", true, 12, 5, "Down Down Down Enter", 4, 5},
      {"no wrap at the top", true, 12, 5, "Up Up Enter", 1, 5},
      {"no wrap at the bottom", true, 12, 5, "Down Down Down Down Down Enter", 4, 5},
      {"other keys are ignored", true, 12, 5, "A Left Right Space F1 Backspace Enter", 1, 5},
      {"Esc in the edit keeps the number and the menu", true, 12, 5, "Down Down Enter Up Esc Esc", 0, 5},
      {"the edit starts again from the kept number", true, 12, 5, "Down Down Enter Up Esc Enter Up Up Enter", 3, 7},
      {"after Esc in the edit the menu moves on", true, 12, 5, "Down Down Enter Esc Down Enter", 4, 5},
      {"Up stops at the number of tasks", true, 12, 11, "Down Down Enter Up Up Up Enter", 3, 12},
      {"Down stops at 1", true, 12, 2, "Down Down Enter Down Down Down Enter", 3, 1},
      {"one task: the number cannot change", true, 1, 1, "Down Down Enter Up Down Enter", 3, 1},
      {"keys in the edit that are not Up, Down, Enter, Esc", true, 12, 5, "Down Down Enter A Left PgUp Enter", 3, 5},
      {"final: start again", false, 3, 1, "Enter", 1, 1},
      {"final: from a chosen task", false, 3, 1, "Down Enter Up Up Up Enter", 2, 3},
      {"final: end of the work", false, 3, 1, "Down Down Down Enter", 3, 1},
      {"final: Esc", false, 3, 1, "Esc", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.tasks, c.current);
    host_.Type(c.keys);
    EXPECT_EQ(c.teacher ? dialogs::TeacherMenu(number_) : dialogs::FinalMenu(number_), c.chosen);
    EXPECT_EQ(number_.number, c.number_after);
    EXPECT_EQ(host_.KeysLeft(), 0u);
  }
}

TEST_F(Menus, NumberFieldAtOneAndTwoDigitsKeepsOneBlankBeforeTheTriangle) {
  EXPECT_EQ(dialogs::NumberField(9), " \x10" "9\x11 ");
  EXPECT_EQ(dialogs::NumberField(10), "\x10" "10\x11 ");
  EXPECT_EQ(dialogs::NumberField(99), "\x10" "99\x11 ");

  Start(12, 9);
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Down Down Enter Up Down Esc Esc");
  EXPECT_EQ(dialogs::TeacherMenu(number_), 0);
  ASSERT_EQ(screens_.size(), 7u);
  // The menu on the number item, then the edit at 9, at 10 and at 9 again.
  EXPECT_TRUE(SamePicture(MenuOver(under, kTeacherBox, TeacherItems(9), 2), screens_[2]));
  const std::string before_field = " Перейти к задаче номер"_cp;  // 23 characters from x 200
  for (int s : {3, 4, 5}) {
    SCOPED_TRACE(s);
    const int n = s == 4 ? 10 : 9;
    const std::string item = before_field + "\xFF" + FieldFor(n);
    // From the blank before the triangle (x 392 for one digit, 384 for two)
    // the item is highlighted; the part before it is drawn as normal.
    const std::size_t from = n <= 9 ? 24 : 23;
    Picture expected = MenuOver(under, kTeacherBox, TeacherItems(n), -1);
    PaintText(expected, 200, 408, item.substr(0, from), 13, 2, 1);
    PaintText(expected, 200 + 8 * static_cast<int>(from), 408, item.substr(from), 0, 2, 15);
    EXPECT_TRUE(SamePicture(expected, screens_[s]));
  }
  EXPECT_EQ(screens_[4].at(384, 408), 15);
  EXPECT_EQ(screens_[3].at(384, 408), 1);
  EXPECT_EQ(screens_[3].at(392, 408), 15);
  // Back in the menu after Esc, the field still shows the last number of the edit.
  EXPECT_TRUE(SamePicture(MenuOver(under, kTeacherBox, TeacherItems(9), 2), screens_[6]));
  EXPECT_EQ(dialogs::TeacherMenuItems()[2], before_field + "\xFF" + FieldFor(9));
}

TEST_F(Menus, F12InsideAMenuOrTheNumberEditLeavesNoTrace) {
  struct Case {
    const char* with;
    const char* without;
  };
  const Case cases[] = {
      {"F12 Space Esc", "Esc"},
      {"Down F12 Enter Space Down Down Enter", "Down Down Down Enter"},
      {"Down Down Enter F12 Space Up F12 Esc Space Enter", "Down Down Enter Up Enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    Start(12, 5);
    FillBusyPattern();
    const Picture under = Visible();
    host_.Type(c.with);
    const uint16_t with_choice = dialogs::TeacherMenu(number_);
    const Memory with = Planes();
    Start(12, 5);
    FillBusyPattern();
    host_.Type(c.without);
    EXPECT_EQ(dialogs::TeacherMenu(number_), with_choice);
    EXPECT_TRUE(SameMemory(Planes(), with));
    EXPECT_TRUE(SamePicture(under, Visible()));
    EXPECT_EQ(host_.KeysLeft(), 0u);
  }
}

TEST_F(Menus, ChoiceMenuOfNothingAndOfMoreThanTenItems) {
  Start(12, 5);
  const Memory before = Planes();
  std::vector<std::string> none;
  std::vector<std::string> empty_texts = {"", ""};
  EXPECT_EQ(dialogs::ChoiceMenu(none, number_), 0);
  EXPECT_EQ(dialogs::ChoiceMenu(empty_texts, number_), 0);
  EXPECT_EQ(host_.waits, 0);
  EXPECT_TRUE(SameMemory(before, Planes()));

  // Eleven items: the first ten are shown, and Down stops at the tenth.
  std::vector<std::string> items;
  for (int i = 0; i < 11; ++i) items.push_back(" Item " + std::string(1, static_cast<char>('A' + i)) + " ");
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Down Down Down Down Down Down Down Down Down Down Down Down Enter");
  EXPECT_EQ(dialogs::ChoiceMenu(items, number_), 10);
  // 10 items of 8 characters: h 171, the box 80 wide and 195 high from (280, 269).
  const std::vector<std::string> shown(items.begin(), items.begin() + 10);
  EXPECT_TRUE(SamePicture(MenuOver(under, Box{280, 269, 359, 463}, shown, 0), screens_[0]));
}

TEST_F(Menus, StartUpGivesTheItemsBackTheirBuiltInNumber) {
  Start(12, 5);
  host_.Type("Esc Esc S");
  dialogs::TeacherMenu(number_);
  dialogs::FinalMenu(number_);
  dialogs::ShowMessage(dialogs::MakeLineList({"x"}), 10, 1);
  EXPECT_EQ(dialogs::TeacherMenuItems()[2], " Перейти к задаче номер"_cp + std::string("\xFF") + FieldFor(5));
  EXPECT_EQ(dialogs::LastMessageKey(), 'S');
  dialogs::InitDialogs();
  EXPECT_EQ(dialogs::LastMessageKey(), 0);
  const auto teacher = dialogs::TeacherMenuItems();
  const auto final_items = dialogs::FinalMenuItems();
  EXPECT_EQ(std::vector<std::string>(teacher.begin(), teacher.end()), TeacherItems(99));
  EXPECT_EQ(std::vector<std::string>(final_items.begin(), final_items.end()), FinalItems(99));
}

TEST_F(Menus, CongratulationComesBackUntilAltQ) {
  // Every line a converted literal, the empty ones too: one of our compilers
  // crashes on a list that mixes them with other strings.
  const std::vector<std::string> text = {""_cp, "Поздравляю!"_cp, ""_cp, " Вы решили все задачи! "_cp,
                                         ""_cp, "Позовите учителя."_cp, ""_cp};
  const Memory before = Planes();
  const Picture under = Visible();
  RecordScreens();
  host_.Type("Esc Enter Backspace A F12 Space Space Alt+Q");
  dialogs::ShowCongratulation();
  EXPECT_EQ(host_.KeysLeft(), 0u);
  // Esc, Enter, Backspace, A, Space (after the F12 copy) and Alt+Q each closed
  // a box; all but Backspace were followed by 100 ms without it.
  EXPECT_EQ(host_.delays, (std::vector<unsigned>{100, 100, 100, 100, 100}));
  ASSERT_EQ(screens_.size(), 8u);
  // 384 x 128 at (128, 300): yellow on dark blue, five shadowed and three white rings.
  const Picture box = BoxOver(under, text, 300, 1, 14, 5, 3);
  for (int s : {0, 1, 2, 3, 4, 6, 7}) EXPECT_TRUE(SamePicture(box, screens_[s])) << s;
  EXPECT_EQ(box.at(128, 300), 8);
  EXPECT_EQ(box.at(511, 427), 0);
  EXPECT_EQ(box.at(133, 305), 15);
  EXPECT_EQ(box.at(136, 308), 1);
  EXPECT_EQ(dialogs::LastMessageKey(), dialogs::key::kAltQ);
  EXPECT_TRUE(SameMemory(before, Planes()));
}

}  // namespace
