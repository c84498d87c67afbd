// The teacher's menu (Alt+Q during a task), the congratulation after the last
// task and the final menu, which may start the lesson again.
//
// Both menus are one dialog given different items. An item that holds the byte
// 255 carries a task-number field in the five characters after it: the number
// between two triangles, right-aligned. The menu writes the running task's
// number into the field when it opens; the teacher changes it with Up and
// Down after choosing the item with Enter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dialogs {

inline constexpr std::size_t kMaxMenuItems = 10;
inline constexpr char kNumberFieldMarker = '\xFF';
inline constexpr std::size_t kNumberFieldLength = 5;

// The five characters of the number field for n: byte 16, the digits, byte
// 17 and a blank, right-aligned with blanks.
std::string NumberField(int n);

// The number of the task being run, as the menus' number field shows it
// and the teacher changes it there, and the number of tasks of the lesson,
// the largest it can take.
struct TaskNumber {
  int number = 0;
  int count = 0;
};

// Shows the items (at most the first 10) over the bottom of the screen and
// lets the teacher choose one with Up, Down and Enter. Returns the item's
// number from 1, or 0 after Esc or when there is nothing to show. Choosing an
// item with a number field starts the number edit: Enter there leaves the
// number in `number` and chooses the item, Esc goes back to the menu.
// The screen is as before when it closes.
uint16_t ChoiceMenu(std::span<std::string> items, TaskNumber& number);

// 1 next task, 2 previous task, 3 the task whose number was chosen, 4 end of
// the work; 0 go on with the task.
uint16_t TeacherMenu(TaskNumber& number);
// 1 the lesson from its first task, 2 from the task whose number was chosen,
// 3 end of the work; 0 (Esc) also ends it.
uint16_t FinalMenu(TaskNumber& number);
// The congratulation on the whole lesson, shown until Alt+Q: every other key
// takes it away for a moment (Backspace not even that) and it comes back.
void ShowCongratulation();

// The items of the two menus as they stand, with the number last written
// into their fields.
std::span<const std::string> TeacherMenuItems();
std::span<const std::string> FinalMenuItems();

// The items back to their built-in texts (with 99 in the fields); part of
// InitDialogs.
void ResetMenus();

}  // namespace dialogs
