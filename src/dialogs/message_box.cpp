// The message box, the box edge, the tilde texts and the hint line.
#include "dialogs/message_box.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/colours.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/text.h"
#include "platform/crt.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "raster/text.h"

namespace dialogs {

using namespace base::literals;
namespace colour = base::colour;

namespace {

constexpr std::size_t kMaxLines = 30;
constexpr std::size_t kMaxLineLength = 39;
constexpr std::size_t kMaxTildeText = 90;
constexpr int kCell = 16;  // the 16 x 16 font's character cell
// A saved band of at most 200 full rows stays under the largest block the
// raster layer makes (640 x 200 pixels in four planes: 64 003 bytes).
constexpr int kBandRows = 200;

KeyCode g_last_message_key = 0;
BoxObserver g_box_observer = nullptr;
bool g_showing_conditions = false;

// The lines of a list, each cut to 39 characters, at most 30 of them.
std::vector<std::string_view> TakeLines(std::span<const uint8_t> list) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < list.size() && list[at] != kListEnd && lines.size() < kMaxLines) {
    std::size_t end = at;
    while (end < list.size() && list[end] != kLineEnd) ++end;
    const std::string_view line(reinterpret_cast<const char*>(list.data() + at), end - at);
    lines.push_back(line.substr(0, kMaxLineLength));
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<uint8_t> MakeLineList(std::initializer_list<std::string_view> lines) {
  std::vector<uint8_t> list;
  for (std::string_view line : lines) {
    list.insert(list.end(), line.begin(), line.end());
    list.push_back(kLineEnd);
  }
  list.push_back(kListEnd);
  return list;
}

void MessageBox(std::span<const uint8_t> list, int16_t top, uint8_t back, uint8_t ink, uint8_t dark,
                uint8_t light) {
  std::vector<std::string_view> lines = TakeLines(list);
  // A box must end on the screen: the lines that would reach below its last
  // row are left out (conditions of more than 28 lines at row 10), and a box
  // above the screen's top shows nothing.
  const int room = top < 0 ? 0 : std::max(0, (raster::kScreenHeight - top) / kCell - 1);
  if (lines.size() > static_cast<std::size_t>(room)) lines.resize(static_cast<std::size_t>(room));
  std::size_t longest = 0;
  for (std::string_view line : lines) longest = std::max(longest, line.size());
  if (lines.empty() || longest == 0) return;

  raster::DrawPageOffset() = raster::kScreenPageOffset;
  const auto w = static_cast<int16_t>(kCell * (longest + 1));
  const auto h = static_cast<int16_t>(kCell * (lines.size() + 1));
  const auto left = static_cast<int16_t>((raster::kScreenWidth - w) / 2);
  const auto right = static_cast<int16_t>(left + w - 1);

  raster::AreaBlock bands[3];
  for (int b = 0; b * kBandRows < h; ++b) {
    const auto first = static_cast<int16_t>(top + b * kBandRows);
    const auto last = static_cast<int16_t>(top + std::min<int>(h, (b + 1) * kBandRows) - 1);
    bands[b] = raster::SaveArea(left, first, right, last);
  }

  // A key typed before the box was there must not close it unread.
  platform::crt::DiscardWaitingKeys();

  raster::FillBox(left, top, right, static_cast<int16_t>(top + h - 1), back);
  DrawBevel(left, top, w, h, dark, light);
  raster::SelectFont(3, true);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    raster::DrawText(static_cast<int16_t>(left + 8), static_cast<int16_t>(top + 8 + kCell * j),
                     base::AlignCenter(lines[j], static_cast<int>(longest)), colour::OnBackground(ink, back));
  }

  if (g_box_observer != nullptr) g_box_observer(list, g_showing_conditions);
  g_last_message_key = ReadCommandKey();

  for (int b = 0; b < 3; ++b) {
    if (!bands[b]) continue;
    raster::RestoreArea(bands[b], left, static_cast<int16_t>(top + b * kBandRows));
    raster::FreeArea(bands[b]);
  }
  raster::DrawPageOffset() = 0;
}

void ShowMessage(std::span<const uint8_t> lines, int16_t top, uint8_t back) {
  MessageBox(lines, top, back, colour::kWhite, 3, 3);
}

void ShowConditionsMessage(std::span<const uint8_t> lines, int16_t top, uint8_t back) {
  g_showing_conditions = true;
  ShowMessage(lines, top, back);
  g_showing_conditions = false;
}

KeyCode LastMessageKey() { return g_last_message_key; }

void SetBoxObserver(BoxObserver observer) { g_box_observer = observer; }

void ClearLastMessageKey() { g_last_message_key = 0; }

void DrawBevel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t dark, int16_t light) {
  auto ring = [&](int i, uint8_t c) {
    raster::Frame(static_cast<int16_t>(x + i), static_cast<int16_t>(y + i), static_cast<int16_t>(x + w - 1 - i),
                  static_cast<int16_t>(y + h - 1 - i), c);
  };
  for (int i = 0; i < dark; ++i) {
    // Black all round, then grey over the top and the left side: the edge
    // looks lit from the top left.
    ring(i, colour::kBlack);
    raster::HLine(static_cast<int16_t>(x + i), static_cast<int16_t>(y + i), static_cast<int16_t>(w - 2 * i),
                  colour::kGrey);
    raster::VLine(static_cast<int16_t>(x + i), static_cast<int16_t>(y + i), static_cast<int16_t>(h - 2 * i),
                  colour::kGrey);
  }
  for (int i = dark; i < dark + light; ++i) ring(i, colour::kWhite);
}

void DrawTildeText(int16_t x, int16_t y, int16_t step, std::string_view text, uint8_t normal, uint8_t highlight) {
  text = text.substr(0, std::min(text.find('\0'), kMaxTildeText));
  bool highlighted = false;
  while (!text.empty()) {
    const std::string_view part = text.substr(0, text.find('~'));
    raster::DrawText(x, y, part, highlighted ? highlight : normal);
    x = static_cast<int16_t>(x + step * static_cast<int>(part.size()));
    highlighted = !highlighted;
    text.remove_prefix(std::min(part.size() + 1, text.size()));
  }
}

int VisibleLength(std::string_view text) {
  text = text.substr(0, 90);
  int n = 0;
  for (char c : text) n += c != '~';
  return n;
}

void DrawHintLine() {
  // Two texts over each other: the blanks of each leave the other visible,
  // so the key names keep their own colour.
  raster::DrawPageOffset() = 0;
  raster::SelectFont(2, false);
  raster::DrawText(200, 732, "F1            F2"_cp, colour::kCyan);
  raster::DrawText(200, 732, base::OnScreen("   Подсказка     Условия задачи"_cp), colour::kWhite);
}

}  // namespace dialogs
