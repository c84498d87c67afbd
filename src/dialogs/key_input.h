// Key codes and the one key reader of the interactive parts of the program,
// with the screen copy that F12 asks for on the way.
//
// A key with a character reads as its code (code page 866); a key without one
// as its scan code * 256.
#pragma once

#include <cstdint>

#include "base/scan_codes.h"

namespace dialogs {

using KeyCode = uint16_t;

namespace key {

inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kSpace = 32;

constexpr KeyCode Extended(uint8_t code) { return static_cast<KeyCode>(code * 256); }

inline constexpr KeyCode kF1 = Extended(base::scan::kF1);
inline constexpr KeyCode kF2 = Extended(base::scan::kF2);
inline constexpr KeyCode kF10 = Extended(base::scan::kF10);
inline constexpr KeyCode kHome = Extended(base::scan::kHome);
inline constexpr KeyCode kUp = Extended(base::scan::kUp);
inline constexpr KeyCode kPageUp = Extended(base::scan::kPageUp);
inline constexpr KeyCode kDown = Extended(base::scan::kDown);
inline constexpr KeyCode kPageDown = Extended(base::scan::kPageDown);
inline constexpr KeyCode kIns = Extended(base::scan::kInsert);
inline constexpr KeyCode kDel = Extended(base::scan::kDelete);
// Alt+Q has no character; it reads as the scan code of Q.
inline constexpr KeyCode kAltQ = Extended(base::scan::kQ);
// F12 is served by ReadCommandKey and never returned.
inline constexpr KeyCode kF12 = Extended(base::scan::kF12Code);

}  // namespace key

// Waits for a key and returns its code. F12 is served on the way (the screen
// copy below) and the wait goes on, so no caller ever sees it.
KeyCode ReadCommandKey();

// F12: the visible picture copied to the start of video memory, held there
// until Space is pressed. Everything the copy covers is saved first and put
// back afterwards, so that nothing changes once the copy is over: neither the
// screen nor the hidden work area, where the help and the menus hold the
// screen rows they cover.
void CopyScreenToVideoStart();

}  // namespace dialogs
