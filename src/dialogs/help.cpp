// The help page: its table of pages, the lines of its one page, the box it
// is shown in, and the task's conditions.
#include "dialogs/help.h"

#include <array>
#include <iterator>
#include <vector>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "dialogs/key_input.h"
#include "dialogs/message_box.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace dialogs {

using namespace base::literals;
namespace colour = base::colour;

namespace {

// The help's lines, the key names between tildes; the last three entries are
// room for more and draw nothing. A few words have Latin letters that look
// like Russian ones in their spelling (Hачало, pисуемой, пpибоpов); they are
// kept exactly so.
const std::array<std::string_view, kHelpLineCount> kHelpLines = {
    base::ScreenN_("~A Z~     Увеличить/уменьшить тягу левого двигателя"_cp),
    base::ScreenN_("~' /~     Увеличить/уменьшить тягу правого двигателя"_cp),
    base::ScreenN_("~S X ; .~ Перемещение карандаша или подвижных осей"_cp),
    base::ScreenN_("~Пробел~  Запуск двигателей корабля"_cp),
    base::ScreenN_("~Enter~   Вызвать подводную лодку на поверхность"_cp),
    base::ScreenN_("~PgUp~    Переместить видимую область выше"_cp),
    base::ScreenN_("~PgDown~  Переместить видимую область ниже"_cp),
    base::ScreenN_("~Del~     Стереть все лишние линии"_cp),
    base::ScreenN_("~Ins~     Нарисовать весь пройденный путь"_cp),
    base::ScreenN_("~F1~      Посмотреть эту подсказку"_cp),
    base::ScreenN_("~F2~      Посмотреть условия задачи"_cp),
    base::ScreenN_("~F10~     Вернуть задачу в исходное состояние"_cp),
    base::ScreenN_("~+~       Hачало/конец pисуемой линии"_cp),
    base::ScreenN_("~Home~    Установить начало отсчета пpибоpов"_cp),
    base::ScreenN_("~Alt+Q~   Выход в меню учителя"_cp),
    {}, {}, {},
};

const HelpPage kHelpPages[] = {
    {54, 14, DrawHelpLines},
};
constexpr int kLastPage = static_cast<int>(std::size(kHelpPages)) - 1;

}  // namespace

std::span<const std::string_view> HelpLines() { return kHelpLines; }

std::span<const HelpPage> HelpPages() { return kHelpPages; }

void DrawHelpLines(int16_t x, int16_t y) {
  raster::SelectFont(2, false);
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) {
    DrawTildeText(x, static_cast<int16_t>(y + 16 * i), 8, base::OnScreen(kHelpLines[i]), colour::kYellow,
                  colour::kCyan);
  }
}

void ShowHelp() {
  const std::string_view kTitle = base::OnScreen("Подсказка"_cp);
  const std::string_view kFooter = base::OnScreen("~Пробел~ Выход"_cp);
  const int kFooterCharacters = VisibleLength(kFooter);  // the footer without its tildes
  int page = 0;
  for (;;) {
    // The screen rows 140..459, where every page's box lies (its bottom is
    // always row 459), are held in the hidden work area while it is shown.
    constexpr int16_t kHeldTop = 140;
    constexpr int16_t kHeldBottom = 459;
    raster::CopyArea(0, raster::kScreenFirstLine + kHeldTop, raster::kScreenRight,
                     raster::kScreenFirstLine + kHeldBottom, 0, 0);
    raster::DrawPageOffset() = raster::kScreenPageOffset;
    const HelpPage& shown = kHelpPages[page];
    const auto w = static_cast<int16_t>(8 * (shown.width + 2));
    const auto h = static_cast<int16_t>(16 * (shown.lines + 4));
    const auto left = static_cast<int16_t>((raster::kScreenWidth - w) / 2);
    const auto top = static_cast<int16_t>(raster::kScreenHeight - h - 20);
    const auto right = static_cast<int16_t>(left + w - 1);
    const auto bottom = static_cast<int16_t>(top + h - 1);
    raster::FillBox(left, top, right, bottom, colour::kDarkBlue);
    raster::FillBox(left, top, right, static_cast<int16_t>(top + 16), colour::kWhite);
    raster::FillBox(left, static_cast<int16_t>(top + h - 18), right, bottom, colour::kWhite);
    DrawBevel(left, top, w, h, 2, 3);
    raster::SelectFont(3, false);
    raster::DrawText(static_cast<int16_t>(left + (w - 16 * static_cast<int>(kTitle.size())) / 2),
                     static_cast<int16_t>(top + 2), kTitle, colour::kDarkGrey);
    raster::SelectFont(2, false);
    DrawTildeText(static_cast<int16_t>(left + (w - 8 * kFooterCharacters) / 2), static_cast<int16_t>(top + h - 18), 8,
                  kFooter, colour::kDarkGrey, colour::kBlue);
    shown.draw(static_cast<int16_t>(left + 18), static_cast<int16_t>(top + 22));

    KeyCode code = 0;
    for (bool done = false; !done;) {
      code = ReadCommandKey();
      if (code == key::kPageUp) {
        if (page > 0) --page;
        done = true;
      } else if (code == key::kPageDown) {
        if (page < kLastPage) ++page;
        done = true;
      } else {
        done = code == key::kSpace || code == key::kEsc;
      }
    }

    raster::DrawPageOffset() = 0;
    raster::CopyArea(0, 0, raster::kScreenRight, kHeldBottom - kHeldTop, 0, raster::kScreenFirstLine + kHeldTop);
    // PgUp and PgDn show the page now selected (the same one at either end).
    if (code == key::kSpace || code == key::kEsc) return;
  }
}

void ShowConditions(const std::vector<uint8_t>* conditions) {
  if (conditions == nullptr) return;
  ShowConditionsMessage(*conditions, 10, colour::kDarkBlue);
}

}  // namespace dialogs
