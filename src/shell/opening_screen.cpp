// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "shell/startup.h"
namespace shell {
void ShowOpeningScreen() {}
void LoadSprites() {}
}
