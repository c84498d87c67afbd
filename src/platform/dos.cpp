// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "platform/dos.h"
namespace platform::dos {
Date GetDate() { return {2026, 1, 1, 0}; }
Time GetTime() { return {0, 0, 0, 0}; }
}
