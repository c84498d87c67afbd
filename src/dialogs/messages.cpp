// The texts, places and colours of the event messages.
#include "dialogs/messages.h"

#include <array>
#include <string_view>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "dialogs/message_box.h"

namespace dialogs {

using namespace base::literals;
namespace colour = base::colour;

namespace {

struct MessageText {
  std::array<std::string_view, 3> lines;  // unused lines are empty and left out
  MessageLook look;
};

// Two-line boxes at row 420 end at row 467, just under the hint line; the
// three-line one starts a line higher to end there too. The fuel message
// stands high on the screen, over the chart, since it ends the task.
constexpr int16_t kEventRow = 420;
constexpr MessageLook kWarning{kEventRow, colour::kDarkRed};
constexpr MessageLook kGoodNews{kEventRow, colour::kGreen};

const MessageText& TextOf(Message message) {
  static const MessageText kTexts[] = {
      {{base::ScreenN_("Вы должны сначала указать,"_cp), base::ScreenN_("куда попадет корабль"_cp)}, kWarning},
      {{base::ScreenN_("Корабль уплывает"_cp), base::ScreenN_("за край земли"_cp)}, kWarning},
      {{base::ScreenN_("Вы преодолели очередной"_cp), base::ScreenN_("участок маршрута !"_cp)}, kGoodNews},
      {{base::ScreenN_("Вы закончили маршрут !!!"_cp)}, kGoodNews},
      {{base::ScreenN_("Вы приплыли на плавучую базу !"_cp), base::ScreenN_("Обратите внимание на"_cp), base::ScreenN_("показания приборов"_cp)},
       {404, colour::kGreen}},
      {{base::ScreenN_("Вы приплыли на плавучую базу !"_cp)}, kGoodNews},
      {{base::ScreenN_("Вы встретились с подводной лодкой!"_cp)}, kGoodNews},
      {{base::ScreenN_("У вас кончилось топливо..."_cp)}, {100, colour::kDarkRed}},
  };
  return kTexts[static_cast<int>(message)];
}

}  // namespace

std::vector<uint8_t> MessageLines(Message message) {
  const MessageText& text = TextOf(message);
  std::vector<uint8_t> list;
  for (std::string_view russian : text.lines) {
    if (russian.empty()) break;
    const std::string_view line = base::OnScreen(russian);
    list.insert(list.end(), line.begin(), line.end());
    list.push_back(kLineEnd);
  }
  list.push_back(kListEnd);
  return list;
}

MessageLook LookOf(Message message) { return TextOf(message).look; }

void ShowSystemMessage(Message message) {
  const MessageLook look = LookOf(message);
  ShowMessage(MessageLines(message), look.top, look.back);
}

}  // namespace dialogs
