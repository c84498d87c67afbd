// The program's own keyboard driver. While it is installed it owns the
// keyboard completely: every byte from the keyboard goes to HandleScanCode,
// which keeps the modifier states and the set of held keys, decodes the 36
// command keys through the built-in tables (the same Latin characters and
// codes whatever national layout the machine has) and queues one keystroke
// per press in KeyBuffer. The key services answer the key test and the key
// read from that queue.
#include "support/keyboard_driver.h"

#include <cstdlib>

#include "base/scan_codes.h"
#include "platform/keyboard_port.h"

namespace support {

namespace {

namespace kb = platform::keyboard;
namespace scan = base::scan;

// The prefix the Pause key sends before its codes.
constexpr uint8_t kPausePrefix = 0xE1;

// A row of the wide table: values for index (shift xor caps ? 4 : 0) +
// (alt ? 1 : 0) + (ctrl ? 2 : 0).
struct WideRow {
  uint8_t scan;
  uint16_t values[8];
};
// A row of the narrow table: values for index (shift ? 1 : 0) + (caps ? 2 : 0).
struct NarrowRow {
  uint8_t scan;
  uint16_t values[4];
};

// The value that stands for "no key": nothing is queued.
constexpr uint16_t kNoKey = 0x0101;

constexpr NarrowRow Same(uint8_t scan, uint16_t value) { return {scan, {value, value, value, value}}; }

// Z and Q are the only keys whose meaning depends on Alt and Ctrl (Alt+Q
// ends the work); shift and caps lock leave them unchanged.
constexpr WideRow KeyTableWide[] = {
    {scan::kZ, {0x005A, 0x2C00, kNoKey, kNoKey, 0x005A, 0x2C00, kNoKey, kNoKey}},
    {scan::kQ, {0x0051, 0x1000, kNoKey, kNoKey, 0x0051, 0x1000, kNoKey, kNoKey}},
};

constexpr NarrowRow KeyTableNarrow[] = {
    // Characters.
    Same(scan::kSlash, 0x002F),  // /
    Same(scan::kSemicolon, 0x003B),  // ;
    Same(scan::kA, 0x0041),  // A
    Same(scan::kX, 0x0058),  // X
    Same(scan::kS, 0x0053),  // S
    Same(scan::kApostrophe, 0x0027),  // '
    Same(scan::kFullStop, 0x002E),  // .
    Same(scan::kSpace, 0x0020),  // Space
    // Editing keys; only Tab changes with shift.
    Same(scan::kEsc, 0x001B),                          // Esc
    {scan::kTab, {0x0009, 0x0F00, 0x0009, 0x0F00}},    // Tab, Shift+Tab
    Same(scan::kEnter, 0x000D),                          // Enter
    Same(scan::kInsert, 0x5200),                          // Ins
    Same(scan::kDelete, 0x5300),                          // Del
    Same(scan::kHome, 0x4700),                          // Home
    Same(scan::kBackspace, 0x0008),                          // Backspace
    // Function and cursor keys.
    Same(scan::kKeypadPlus, 0x002B),  // keypad +
    Same(scan::kF1, 0x3B00), Same(scan::kF2, 0x3C00), Same(scan::kF3, 0x3D00), Same(scan::kF4, 0x3E00), Same(scan::kF5, 0x3F00),
    Same(scan::kF6, 0x4000), Same(scan::kF7, 0x4100), Same(scan::kF8, 0x4200), Same(scan::kF9, 0x4300), Same(scan::kF10, 0x4400),
    Same(scan::kF11, 0x8500),  // F11
    Same(scan::kF12, 0x8600),  // F12
    Same(scan::kUp, 0x4800),  // Up
    Same(scan::kDown, 0x5000),  // Down
    Same(scan::kRight, 0x4D00),  // Right
    Same(scan::kLeft, 0x4B00),  // Left
    Same(scan::kPageUp, 0x4900),  // PgUp
    Same(scan::kPageDown, 0x5100),  // PgDn
};

// Room for 16 entries of three bytes each: the character (0 for a special
// key), the extended code (0 for a character) and the scan code.
constexpr int kEntryBytes = 3;
constexpr int kBufferBytes = 48;

struct DriverState {
  uint8_t KeyBuffer[kBufferBytes] = {};
  int used = 0;  // bytes in KeyBuffer, a multiple of 3; the oldest entry first
  bool left_shift = false, right_shift = false, ctrl = false, alt = false;
  bool caps_lock = false;
  bool caps_key_held = false;
  bool installed = false;
  uint8_t bios_flags2 = 0;
  uint8_t pressed[16] = {};  // one bit per scan code 0..127 of a held key
  kb::InterruptHandler saved_interrupt = nullptr;
  kb::ServiceHandler saved_services = nullptr;
  kb::FocusLostHandler saved_focus_lost = nullptr;
};

DriverState g_driver;

bool ShiftHeld() { return g_driver.left_shift || g_driver.right_shift; }

void WriteBiosFlags() {
  const DriverState& d = g_driver;
  kb::BiosFlags1() = static_cast<uint8_t>((d.right_shift ? 0x01 : 0) | (d.left_shift ? 0x02 : 0) |
                                          (d.ctrl ? 0x04 : 0) | (d.alt ? 0x08 : 0) | (d.caps_lock ? 0x40 : 0));
  g_driver.bios_flags2 =
      static_cast<uint8_t>((d.ctrl ? 0x01 : 0) | (d.alt ? 0x02 : 0) | (d.caps_key_held ? 0x40 : 0));
  kb::BiosFlags2() = g_driver.bios_flags2;
}

bool IsPressed(uint8_t scan) { return (g_driver.pressed[scan >> 3] >> (scan & 7)) & 1; }
void SetPressed(uint8_t scan, bool held) {
  const auto bit = static_cast<uint8_t>(1u << (scan & 7));
  if (held) {
    g_driver.pressed[scan >> 3] |= bit;
  } else {
    g_driver.pressed[scan >> 3] &= static_cast<uint8_t>(~bit);
  }
}

// An entry that does not fit is dropped whole.
void QueueEntry(uint8_t character, uint8_t extended, uint8_t scan) {
  if (g_driver.used + kEntryBytes > kBufferBytes) return;
  g_driver.KeyBuffer[g_driver.used] = character;
  g_driver.KeyBuffer[g_driver.used + 1] = extended;
  g_driver.KeyBuffer[g_driver.used + 2] = scan;
  g_driver.used += kEntryBytes;
}

// The oldest entry as the key read gives it: scan code x 256 + character
// for a key with a character, the extended code x 256 for one without.
uint16_t ReadValue(uint8_t character, uint8_t extended, uint8_t scan);

uint16_t PeekEntry() {
  const uint8_t* e = g_driver.KeyBuffer;
  return ReadValue(e[0], e[1], e[2]);
}

void RemoveEntry() {
  for (int i = kEntryBytes; i < g_driver.used; ++i) g_driver.KeyBuffer[i - kEntryBytes] = g_driver.KeyBuffer[i];
  g_driver.used -= kEntryBytes;
}

// The table value for a pressed key in a modifier state, or kNoKey when the
// key is in no table.
uint16_t LookUpIn(uint8_t scan, bool shift, bool caps, bool alt, bool ctrl) {
  for (const WideRow& row : KeyTableWide) {
    if (row.scan != scan) continue;
    const int index = (shift != caps ? 4 : 0) + (alt ? 1 : 0) + (ctrl ? 2 : 0);
    return row.values[index];
  }
  for (const NarrowRow& row : KeyTableNarrow) {
    if (row.scan != scan) continue;
    return row.values[(shift ? 1 : 0) + (caps ? 2 : 0)];
  }
  return kNoKey;
}

uint16_t LookUp(uint8_t scan) { return LookUpIn(scan, ShiftHeld(), g_driver.caps_lock, g_driver.alt, g_driver.ctrl); }

// An entry as the key read gives it (PeekEntry's rule).
uint16_t ReadValue(uint8_t character, uint8_t extended, uint8_t scan) {
  return character != 0 ? static_cast<uint16_t>(scan << 8 | character) : static_cast<uint16_t>(extended << 8);
}

// The keyboard services (AH selects the function). The previous services
// are never called; every register but AX and the zero flag is kept.
void KeyServices(kb::Registers& r) {
  const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
  r.zero_flag = false;
  switch (function) {
    case 0x00:
    case 0x10:
      // The read does not wait: an empty queue gives 0 at once.
      if (g_driver.used == 0) {
        r.ax = 0;
      } else {
        r.ax = PeekEntry();
        RemoveEntry();
      }
      break;
    case 0x01:
    case 0x11:
      if (g_driver.used == 0) {
        r.zero_flag = true;
      } else {
        r.ax = PeekEntry();
      }
      break;
    case 0x02:
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | kb::BiosFlags1());
      break;
    case 0x05: {
      const auto cl = static_cast<uint8_t>(r.cx & 0xFF);
      const auto ch = static_cast<uint8_t>(r.cx >> 8);
      if (cl != 0) {
        QueueEntry(cl, 0, ch);
      } else {
        QueueEntry(0, ch, ch);
      }
      break;
    }
    case 0x12:
      r.ax = static_cast<uint16_t>(g_driver.bios_flags2 << 8 | kb::BiosFlags1());
      break;
    default:
      break;
  }
}

// The driver gives the keyboard back when the process ends, whichever way
// it ends; RemoveKeyboard does nothing when that has happened already.
void RemoveAtExit() { RemoveKeyboard(); }

}  // namespace

void InitKeyboardState() {
  // A test or a second run in the same process may start up again while the
  // driver is still in place: give the handlers back first, so that the port
  // never keeps handlers of a driver that believes itself removed.
  RemoveKeyboard();
  g_driver = DriverState{};
}

void InstallKeyboard() {
  if (g_driver.installed) return;
  g_driver.installed = true;
  g_driver.left_shift = g_driver.right_shift = g_driver.ctrl = g_driver.alt = false;
  g_driver.caps_lock = false;
  g_driver.caps_key_held = false;
  WriteBiosFlags();
  g_driver.used = 0;
  for (uint8_t& b : g_driver.pressed) b = 0;
  static const bool registered = std::atexit(RemoveAtExit) == 0;
  (void)registered;
  g_driver.saved_interrupt = kb::SetInterruptHandler(HandleScanCode);
  g_driver.saved_services = kb::SetServiceHandler(KeyServices);
  g_driver.saved_focus_lost = kb::SetFocusLostHandler(ReleaseAllKeys);
}

void RemoveKeyboard() {
  if (!g_driver.installed) return;
  g_driver.installed = false;
  kb::SetInterruptHandler(g_driver.saved_interrupt);
  kb::SetServiceHandler(g_driver.saved_services);
  kb::SetFocusLostHandler(g_driver.saved_focus_lost);
  g_driver.saved_interrupt = nullptr;
  g_driver.saved_services = nullptr;
  g_driver.saved_focus_lost = nullptr;
}

bool KeyboardInstalled() { return g_driver.installed; }

void HandleScanCode(uint8_t byte) {
  // The prefixes of the extended keys are skipped, so the grey cursor and
  // editing keys act as their keypad twins.
  if (byte == scan::kExtendedPrefix || byte == kPausePrefix) return;

  switch (byte) {
    case scan::kCtrl: g_driver.ctrl = true; WriteBiosFlags(); return;
    case scan::kAlt: g_driver.alt = true; WriteBiosFlags(); return;
    case scan::kLeftShift: g_driver.left_shift = true; WriteBiosFlags(); return;
    case scan::kRightShift: g_driver.right_shift = true; WriteBiosFlags(); return;
    case scan::kCtrl | scan::kReleaseBit: g_driver.ctrl = false; WriteBiosFlags(); return;
    case scan::kAlt | scan::kReleaseBit: g_driver.alt = false; WriteBiosFlags(); return;
    case scan::kLeftShift | scan::kReleaseBit: g_driver.left_shift = false; WriteBiosFlags(); return;
    case scan::kRightShift | scan::kReleaseBit: g_driver.right_shift = false; WriteBiosFlags(); return;
    case scan::kCapsLock:
      // The keyboard repeats a held Caps Lock; only the first press toggles.
      // The flag bytes learn of the toggle when the key is released.
      if (!g_driver.caps_key_held) g_driver.caps_lock = !g_driver.caps_lock;
      g_driver.caps_key_held = true;
      return;
    case scan::kCapsLock | scan::kReleaseBit:
      g_driver.caps_key_held = false;
      WriteBiosFlags();
      return;
    default:
      break;
  }

  if (byte & scan::kReleaseBit) {
    SetPressed(static_cast<uint8_t>(byte & ~scan::kReleaseBit), false);
    return;
  }
  // A key already held is the keyboard's auto-repeat: one press, one key.
  if (IsPressed(byte)) return;
  SetPressed(byte, true);
  const uint16_t value = LookUp(byte);
  if (value == kNoKey) return;
  QueueEntry(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), byte);
}

uint16_t KeyReadValue(uint8_t scan, bool shift, bool alt, bool ctrl) {
  const uint16_t value = LookUpIn(scan, shift, false, alt, ctrl);
  if (value == kNoKey) return 0;
  return ReadValue(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), scan);
}

void ReleaseAllKeys() {
  g_driver.left_shift = g_driver.right_shift = g_driver.ctrl = g_driver.alt = false;
  g_driver.caps_key_held = false;
  for (uint8_t& b : g_driver.pressed) b = 0;
  WriteBiosFlags();
}

}  // namespace support
