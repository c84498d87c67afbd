// The start-up of the dialogs: each part's kept state reset.
#include "dialogs/dialogs.h"

#include "dialogs/menus.h"
#include "dialogs/message_box.h"

namespace dialogs {

void InitDialogs() {
  ClearLastMessageKey();
  ResetMenus();
}

}  // namespace dialogs
