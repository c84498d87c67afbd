// The texts, places and colours of the event messages.
#include "dialogs/messages.h"

#include <array>
#include <string_view>

#include "base/colours.h"
#include "base/cp866.h"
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
      {{"Вы должны сначала указать,"_cp, "куда попадет корабль"_cp}, kWarning},
      {{"Корабль уплывает"_cp, "за край земли"_cp}, kWarning},
      {{"Вы преодолели очередной"_cp, "участок маршрута !"_cp}, kGoodNews},
      {{"Вы закончили маршрут !!!"_cp}, kGoodNews},
      {{"Вы приплыли на плавучую базу !"_cp, "Обратите внимание на"_cp, "показания приборов"_cp},
       {404, colour::kGreen}},
      {{"Вы приплыли на плавучую базу !"_cp}, kGoodNews},
      {{"Вы встретились с подводной лодкой!"_cp}, kGoodNews},
      {{"У вас кончилось топливо..."_cp}, {100, colour::kDarkRed}},
  };
  return kTexts[static_cast<int>(message)];
}

}  // namespace

std::vector<uint8_t> MessageLines(Message message) {
  const MessageText& text = TextOf(message);
  std::vector<uint8_t> list;
  for (std::string_view line : text.lines) {
    if (line.empty()) break;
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
