// The choice menu with its number edit, the two menus' items, and the
// congratulation box.
#include "dialogs/menus.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/text.h"
#include "dialogs/key_input.h"
#include "dialogs/message_box.h"
#include "platform/crt.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace dialogs {

using namespace base::literals;
namespace colour = base::colour;

namespace {

// The field as the items are built in: the number 99.
constexpr std::string_view kBuiltInField = "\xFF" "\x10" "99" "\x11" " ";

// Each menu's items are padded to one length so that the highlight bar is
// the same for all of them.
std::array<std::string, 4> BuiltInTeacherItems() {
  return {std::string(base::OnScreen(" Перейти к следующей задаче  "_cp)), std::string(base::OnScreen(" Перейти к предыдущей задаче "_cp)),
          std::string(base::OnScreen(" Перейти к задаче номер"_cp)) + std::string(kBuiltInField),
          std::string(base::OnScreen(" Закончить работу            "_cp))};
}

std::array<std::string, 3> BuiltInFinalItems() {
  return {std::string(base::OnScreen(" Начать с начала урока      "_cp)),
          std::string(base::OnScreen(" Начать с задачи номер"_cp)) + std::string(kBuiltInField),
          std::string(base::OnScreen(" Закончить работу           "_cp))};
}

std::array<std::string, 4> g_teacher_items = BuiltInTeacherItems();
std::array<std::string, 3> g_final_items = BuiltInFinalItems();

// "↑ ↓ Enter Выбор ESC Отмена", the key names highlighted: 26 characters
// that show, 208 pixels (in Russian).
std::string_view Footer() { return base::OnScreen("~\x18 \x19 Enter~ Выбор ~ESC~ Отмена"_cp); }

constexpr uint8_t kItemInk = colour::kYellow;
constexpr uint8_t kMenuBack = colour::kDarkBlue;
constexpr uint8_t kNormal = colour::OnBackground(kItemInk, kMenuBack);
constexpr uint8_t kHighlighted = colour::OnBackground(colour::kBlack, colour::kWhite);

void WriteNumberField(std::string& item, std::size_t marker, int n) {
  const std::string field = NumberField(n);
  if (item.size() < marker + 1 + field.size()) item.resize(marker + 1 + field.size(), ' ');
  item.replace(marker + 1, field.size(), field);
}

// Where the menu's box and its items lie.
struct MenuPlace {
  int16_t left;
  int16_t top;
  int16_t RowOf(std::size_t item) const { return static_cast<int16_t>(top + 11 + 16 * item); }
};

// The number edit of the item drawn at row `row` of a menu whose box starts
// at `left`; its field follows the marker at `marker`. True when the teacher
// confirmed a number with Enter.
bool EditNumber(std::string& item, std::size_t marker, int16_t left, int16_t row, TaskNumber& number) {
  int n = number.number;
  for (;;) {
    WriteNumberField(item, marker, n);
    // The highlight starts one blank before the left triangle, whether the
    // number has one digit or two.
    const std::size_t from = marker + (n <= 9 ? 1 : 0);
    raster::DrawText(static_cast<int16_t>(left + 8 + 8 * from), row, std::string_view(item).substr(from),
                     kHighlighted);
    KeyCode code = 0;
    for (bool done = false; !done;) {
      code = ReadCommandKey();
      if (code == key::kUp && n < number.count) {
        ++n;
        done = true;
      } else if (code == key::kDown && n > 1) {
        --n;
        done = true;
      } else {
        done = code == key::kEnter || code == key::kEsc;
      }
    }
    raster::DrawText(static_cast<int16_t>(left + 8), row, item, kNormal);
    if (code == key::kEnter) {
      number.number = n;
      return true;
    }
    // Esc leaves the number the field shows until it is written again.
    if (code == key::kEsc) return false;
  }
}

}  // namespace

std::string NumberField(int n) {
  // Built by appending: GCC 12 warns falsely of an overlapping copy when a
  // literal is put in front of a temporary string.
  std::string field(1, '\x10');
  field += base::IntToText(n);
  field += "\x11 ";
  return base::AlignRight(field, static_cast<int>(kNumberFieldLength));
}

uint16_t ChoiceMenu(std::span<std::string> all_items, TaskNumber& number) {
  const std::span<std::string> items = all_items.first(std::min(all_items.size(), kMaxMenuItems));
  std::size_t longest = 0;
  for (std::string& item : items) {
    const std::size_t marker = item.find(kNumberFieldMarker);
    if (marker != std::string::npos) WriteNumberField(item, marker, number.number);
    longest = std::max(longest, item.size());
  }
  if (items.empty() || longest == 0) return 0;

  // The screen rows 160..479, where the box lies (its bottom is always row
  // 463), are held in the hidden work area while the menu is open.
  constexpr int16_t kHeldTop = 160;
  raster::CopyArea(0, raster::kScreenFirstLine + kHeldTop, raster::kScreenRight, raster::kScreenLastLine, 0, 0);
  raster::DrawPageOffset() = raster::kScreenPageOffset;
  const auto h = static_cast<int16_t>(16 * items.size() + 11);
  const auto w = static_cast<int16_t>(8 * longest);
  // Items are texts, which lie on whole bytes.
  const auto left = static_cast<int16_t>(((raster::kScreenWidth - w - 16) / 2) & ~7);
  const auto top = static_cast<int16_t>(raster::kScreenHeight - h - 40);
  const auto right = static_cast<int16_t>(left + w + 15);
  const MenuPlace place{left, top};

  raster::FillBox(left, top, right, static_cast<int16_t>(top + h + 23), kMenuBack);
  raster::FillBox(left, static_cast<int16_t>(top + h + 5), right, static_cast<int16_t>(top + h + 23), colour::kWhite);
  DrawBevel(left, top, static_cast<int16_t>(w + 16), static_cast<int16_t>(h + 24), 3, 3);
  raster::SelectFont(2, false);
  for (std::size_t j = 0; j < items.size(); ++j)
    raster::DrawText(static_cast<int16_t>(left + 8), place.RowOf(j), items[j], kItemInk);
  const std::string_view footer = Footer();
  const int footer_width = 8 * VisibleLength(footer);
  DrawTildeText(static_cast<int16_t>(left + (w + 16 - footer_width) / 2), static_cast<int16_t>(top + h + 5), 8,
                footer, colour::kDarkGrey, colour::kBlue);

  raster::SelectFont(2, true);
  std::size_t selected = 0;
  KeyCode code = 0;
  for (;;) {
    raster::DrawText(static_cast<int16_t>(left + 8), place.RowOf(selected), items[selected], kHighlighted);
    std::size_t next = selected;
    for (bool done = false; !done;) {
      code = ReadCommandKey();
      // No wrap-around: Up on the first item and Down on the last are ignored.
      if (code == key::kUp && selected > 0) {
        next = selected - 1;
        done = true;
      } else if (code == key::kDown && selected + 1 < items.size()) {
        next = selected + 1;
        done = true;
      } else {
        done = code == key::kEnter || code == key::kEsc;
      }
    }
    raster::DrawText(static_cast<int16_t>(left + 8), place.RowOf(selected), items[selected], kNormal);
    if (code == key::kEnter) {
      std::string& item = items[selected];
      const std::size_t marker = item.find(kNumberFieldMarker);
      // A cancelled number edit goes back to the menu on the same item.
      if (marker != std::string::npos && !EditNumber(item, marker, left, place.RowOf(selected), number))
        code = key::kSpace;
    }
    selected = next;
    if (code == key::kEnter || code == key::kEsc) break;
  }

  raster::DrawPageOffset() = 0;
  raster::CopyArea(0, 0, raster::kScreenRight, raster::kScreenBottom - kHeldTop, 0,
                   raster::kScreenFirstLine + kHeldTop);
  return code == key::kEnter ? static_cast<uint16_t>(selected + 1) : 0;
}

uint16_t TeacherMenu(TaskNumber& number) { return ChoiceMenu(g_teacher_items, number); }

uint16_t FinalMenu(TaskNumber& number) { return ChoiceMenu(g_final_items, number); }

void ShowCongratulation() {
  const std::vector<uint8_t> text = MakeLineList(
      {""_cp, base::OnScreen("Поздравляю!"_cp), ""_cp, base::OnScreen(" Вы решили все задачи! "_cp), ""_cp,
       base::OnScreen("Позовите учителя."_cp), ""_cp});
  // Only the teacher goes on, with Alt+Q: any other key closes the box for a
  // moment, and it comes back.
  ClearLastMessageKey();
  while (LastMessageKey() != key::kAltQ) {
    MessageBox(text, 300, colour::kDarkBlue, colour::kLightYellow, 5, 3);
    if (LastMessageKey() != key::kBackspace) platform::crt::Delay(100);
  }
}

std::span<const std::string> TeacherMenuItems() { return g_teacher_items; }
std::span<const std::string> FinalMenuItems() { return g_final_items; }

void ResetMenus() {
  g_teacher_items = BuiltInTeacherItems();
  g_final_items = BuiltInFinalItems();
}

}  // namespace dialogs
