// The message box that tells the pupil of every event and shows the task's
// conditions, the two drawing operations that all dialogs share (the bevelled
// box edge and texts with highlighted words), and the hint line under the sea
// view.
//
// Dialogs draw in screen rows (DrawPageOffset 26400) and leave DrawPageOffset
// at 0 when they close.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "dialogs/key_input.h"

namespace dialogs {

// A line list: lines one after another, each ended by a byte 0, the list ended
// by a byte 255 where the next line would begin. The list also ends with the
// bytes it is given; a last line without its 0 is taken as it stands.
inline constexpr uint8_t kLineEnd = 0;
inline constexpr uint8_t kListEnd = 255;
// The list of the given lines (code page 866), closed by 255.
std::vector<uint8_t> MakeLineList(std::initializer_list<std::string_view> lines);

// At most 30 lines of at most 39 characters are shown, each centred in the
// longest; the box is 16 * (longest + 1) wide and 16 * (lines + 1) high,
// centred across the screen with its top edge at row `top`. A box that would
// pass the screen's bottom row shows only the lines that fit. It is drawn in
// `back` with `dark` shadowed and `light` white rings, the text in `ink`; it
// waits for one key (any key but F12, which is served) and puts the screen
// back as it was. A list without a line, or whose lines are all empty, shows
// nothing and reads no key.
void MessageBox(std::span<const uint8_t> lines, int16_t top, uint8_t back, uint8_t ink, uint8_t dark,
                uint8_t light);
// The box of every event message and of the conditions: white text, three
// shadowed and three white rings.
void ShowMessage(std::span<const uint8_t> lines, int16_t top, uint8_t back);
// The conditions' box: ShowMessage, told to the box observer as the
// conditions.
void ShowConditionsMessage(std::span<const uint8_t> lines, int16_t top, uint8_t back);
// Who is told of each message box as it is shown, before it waits for its
// key, with the lines it shows and whether they are the task's conditions
// (the description for a pupil who cannot see the screen); none by default.
using BoxObserver = void (*)(std::span<const uint8_t> lines, bool conditions);
void SetBoxObserver(BoxObserver observer);
// The key that closed the last message box; 0 before the first.
KeyCode LastMessageKey();

// The edge of a box of w x h pixels at (x, y), drawn over its fill: `dark`
// rings black at the bottom and right and grey at the top and left, then
// `light` white rings inside them.
void DrawBevel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t dark, int16_t light);
// Draws a text whose parts between "~" pairs show in `highlight`, the rest in
// `normal`; the tildes take no room and each character `step` pixels. At most
// 90 characters are used, and a byte 0 ends the text. The font and its
// opacity are the caller's.
void DrawTildeText(int16_t x, int16_t y, int16_t step, std::string_view text, uint8_t normal, uint8_t highlight);
// The number of characters a tilde text shows: its length without the
// tildes (of the first 90 characters, as DrawTildeText draws them).
int VisibleLength(std::string_view text);

// The line under the sea view (screen row 402 from x 200) that names the keys
// of the help and of the conditions.
void DrawHintLine();

// LastMessageKey back to 0: part of InitDialogs, and the start of the
// congratulation, which waits for one key in particular.
void ClearLastMessageKey();

}  // namespace dialogs
