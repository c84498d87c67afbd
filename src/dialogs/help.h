// The help page that F1 opens, which lists every command key, and the task's
// conditions that F2 shows (and the start of every task).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include <string_view>

namespace dialogs {

// A page of the help: its box holds `width` 8-pixel columns and `lines` text
// lines besides its margins, title and footer; `draw` puts the page's content
// with its top-left at (x, y).
struct HelpPage {
  int16_t width;
  int16_t lines;
  void (*draw)(int16_t x, int16_t y);
};

inline constexpr std::size_t kHelpLineCount = 18;

// The help's table of pages (it holds one) and the tilde texts of its lines;
// an empty entry draws nothing.
std::span<const HelpPage> HelpPages();
std::span<const std::string_view> HelpLines();

// Shows the help, first page, until Space or Esc; PgUp and PgDn turn the
// pages. The screen is as before when it closes.
void ShowHelp();
// The lines of the help's one page, 16 rows apart from (x, y) on.
void DrawHelpLines(int16_t x, int16_t y);

// A task's conditions (a line list) in a message box at row 10, white on
// dark blue; none, or conditions without a line, show nothing.
void ShowConditions(const std::vector<uint8_t>* conditions);

}  // namespace dialogs
