// The start-up of the dialogs.
#pragma once

namespace dialogs {

// Resets everything the dialogs keep between calls: no message box has been
// closed yet (LastMessageKey 0), and the menus' items have their built-in
// texts again.
void InitDialogs();

}  // namespace dialogs
