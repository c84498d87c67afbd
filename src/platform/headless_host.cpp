// The headless host: the key script's parser, the virtual clock, and the
// delivery of script keys as the scan code bytes a PC keyboard sends.
#include "platform/headless_host.h"

#include "base/cp866.h"

#include <cctype>
#include <chrono>
#include <iostream>
#include <utility>

#include "base/scan_codes.h"
#include "platform/keyboard_port.h"
#include "platform/file_identity.h"
#include "platform/screenshot.h"
#include "platform/signals.h"

namespace platform {

namespace {

namespace scan = base::scan;

struct KeyName {
  const char* name;
  uint8_t scan;
  bool grey;  // the key sends E0h before each of its codes
};

constexpr KeyName kKeyNames[] = {
    {"A", scan::kA, false}, {"B", scan::kB, false}, {"C", scan::kC, false}, {"D", scan::kD, false}, {"E", scan::kE, false},
    {"F", scan::kF, false}, {"G", scan::kG, false}, {"H", scan::kH, false}, {"I", scan::kI, false}, {"J", scan::kJ, false},
    {"K", scan::kK, false}, {"L", scan::kL, false}, {"M", scan::kM, false}, {"N", scan::kN, false}, {"O", scan::kO, false},
    {"P", scan::kP, false}, {"Q", scan::kQ, false}, {"R", scan::kR, false}, {"S", scan::kS, false}, {"T", scan::kT, false},
    {"U", scan::kU, false}, {"V", scan::kV, false}, {"W", scan::kW, false}, {"X", scan::kX, false}, {"Y", scan::kY, false},
    {"Z", scan::kZ, false},
    {"0", scan::k0, false}, {"1", scan::k1, false}, {"2", scan::k2, false}, {"3", scan::k3, false}, {"4", scan::k4, false},
    {"5", scan::k5, false}, {"6", scan::k6, false}, {"7", scan::k7, false}, {"8", scan::k8, false}, {"9", scan::k9, false},
    {"'", scan::kApostrophe, false}, {"/", scan::kSlash, false}, {";", scan::kSemicolon, false}, {".", scan::kFullStop, false},
    {"Space", scan::kSpace, false}, {"Enter", scan::kEnter, false}, {"Esc", scan::kEsc, false}, {"Backspace", scan::kBackspace, false},
    {"Tab", scan::kTab, false}, {"CapsLock", scan::kCapsLock, false},
    {"Ins", scan::kInsert, true}, {"Del", scan::kDelete, true}, {"Home", scan::kHome, true}, {"End", scan::kEnd, true},
    {"PgUp", scan::kPageUp, true}, {"PgDn", scan::kPageDown, true}, {"Up", scan::kUp, true}, {"Down", scan::kDown, true},
    {"Left", scan::kLeft, true}, {"Right", scan::kRight, true},
    {"KP+", scan::kKeypadPlus, false},
    {"F1", scan::kF1, false}, {"F2", scan::kF2, false}, {"F3", scan::kF3, false}, {"F4", scan::kF4, false},
    {"F5", scan::kF5, false}, {"F6", scan::kF6, false}, {"F7", scan::kF7, false}, {"F8", scan::kF8, false},
    {"F9", scan::kF9, false}, {"F10", scan::kF10, false}, {"F11", scan::kF11, false}, {"F12", scan::kF12, false},
};

using scan::kAlt;
using scan::kCtrl;
using scan::kLeftShift;
constexpr uint8_t kRelease = scan::kReleaseBit;
constexpr uint8_t kGreyPrefix = scan::kExtendedPrefix;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

const KeyName* FindKey(std::string_view name) {
  for (const KeyName& k : kKeyNames) {
    if (SameIgnoringCase(name, k.name)) return &k;
  }
  return nullptr;
}

// A key word: modifiers pressed first, then the key pressed and released,
// then the modifiers released in the opposite order. Returns false when the
// word is no key.
bool ParseKeyWord(std::string_view word, std::vector<uint8_t>& codes) {
  std::vector<uint8_t> modifiers;
  std::string_view rest = word;
  for (;;) {
    uint8_t modifier = 0;
    size_t length = 0;
    if (StartsIgnoringCase(rest, "Shift+")) {
      modifier = kLeftShift, length = 6;
    } else if (StartsIgnoringCase(rest, "Ctrl+")) {
      modifier = kCtrl, length = 5;
    } else if (StartsIgnoringCase(rest, "Alt+")) {
      modifier = kAlt, length = 4;
    }
    // "KP+" is itself a name; a modifier is only taken when a name follows.
    if (modifier == 0 || rest.size() == length) break;
    bool seen = false;
    for (uint8_t m : modifiers) seen = seen || m == modifier;
    if (!seen) modifiers.push_back(modifier);
    rest.remove_prefix(length);
  }
  const KeyName* key = FindKey(rest);
  if (key == nullptr) return false;

  codes.clear();
  for (uint8_t m : modifiers) codes.push_back(m);
  if (key->grey) codes.push_back(kGreyPrefix);
  codes.push_back(key->scan);
  if (key->grey) codes.push_back(kGreyPrefix);
  codes.push_back(static_cast<uint8_t>(key->scan | kRelease));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) codes.push_back(static_cast<uint8_t>(*m | kRelease));
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool ReadNumber(std::string_view text, size_t at, size_t digits, int& out) {
  out = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string QuoteWord(std::string_view word) {
  constexpr std::size_t kLongest = 60;
  std::string out = "'";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < word.size();) {
    if (characters == kLongest) {
      out += "...";
      break;
    }
    const std::size_t start = i;
    const char32_t c = base::DecodeUtf8(word, i);
    // A control byte would move the terminal's cursor or end the line of
    // the message; a byte that is no character would garble it.
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) {
      out += '?';
    } else {
      out.append(word.substr(start, i - start));
    }
    ++characters;
  }
  return out + "'";
}

ParsedKeyScript ParseKeyScript(std::string_view text) {
  ParsedKeyScript result;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '#') ++i;
    const std::string_view word = text.substr(start, i - start);

    ScriptToken token;
    token.text = std::string(word);
    if (word.substr(0, 5) == "shot:") {
      token.kind = ScriptToken::Kind::kShot;
      token.path = std::string(word.substr(5));
      if (token.path.empty()) {
        result.error = "shot: without a file name";
        result.tokens.clear();
        return result;
      }
    } else if (!ParseKeyWord(word, token.scan_codes)) {
      result.error = "unknown key " + QuoteWord(word);
      result.tokens.clear();
      return result;
    }
    result.tokens.push_back(std::move(token));
  }
  return result;
}

std::string KeyNameList() {
  std::string list;
  for (const KeyName& k : kKeyNames) {
    if (!list.empty()) list += ' ';
    list += k.name;
  }
  return list;
}

bool ParseDateTime(std::string_view text, DateTime& out) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  DateTime t;
  if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) || !ReadNumber(text, 8, 2, t.day) ||
      !ReadNumber(text, 11, 2, t.hour) || !ReadNumber(text, 14, 2, t.minute) ||
      !ReadNumber(text, 17, 2, t.second)) {
    return false;
  }
  // The years that the system date can hold: its calendar begins in 1980
  // and ends with 2099.
  if (t.year < 1980 || t.year > 2099) return false;
  const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                         std::chrono::day{static_cast<unsigned>(t.day)}};
  if (!date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  t.hundredths = 0;
  out = t;
  return true;
}

HeadlessHost::HeadlessHost(std::vector<ScriptToken> script, DateTime start)
    : script_(std::move(script)), start_(start) {}

bool HeadlessHost::OpenGraphics() {
  graphics_open_ = true;
  return true;
}

void HeadlessHost::CloseGraphics() { graphics_open_ = false; }

void HeadlessHost::EndIfAsked() {
  if (signals::EndSignal() != 0) RequestQuit();
}

void HeadlessHost::Poll() { EndIfAsked(); }

void HeadlessHost::WaitFrame() {
  EndIfAsked();
  ++frames_;
}

void HeadlessHost::Delay(unsigned milliseconds) {
  EndIfAsked();
  delay_milliseconds_ += milliseconds;
  ++delays_;
}

DateTime HeadlessHost::Now() {
  using namespace std::chrono;
  // Time since the start in 1/60000 s, so that frames (1000 units) and
  // milliseconds (60 units) add up exactly.
  const uint64_t units = frames_ * 1000 + delay_milliseconds_ * 60;
  const uint64_t start_hundredths = static_cast<uint64_t>(start_.hundredths);
  const uint64_t hundredths = start_hundredths + units / 600;

  const sys_days start_day{year_month_day{year{start_.year}, month{static_cast<unsigned>(start_.month)},
                                          day{static_cast<unsigned>(start_.day)}}};
  const auto moment = start_day + hours{start_.hour} + minutes{start_.minute} + seconds{start_.second} +
                      seconds{static_cast<int64_t>(hundredths / 100)};
  const sys_days day_now = floor<days>(moment);
  const year_month_day date{day_now};
  const hh_mm_ss<seconds> clock{duration_cast<seconds>(moment - day_now)};

  DateTime now;
  now.year = static_cast<int>(date.year());
  now.month = static_cast<int>(static_cast<unsigned>(date.month()));
  now.day = static_cast<int>(static_cast<unsigned>(date.day()));
  now.hour = static_cast<int>(clock.hours().count());
  now.minute = static_cast<int>(clock.minutes().count());
  now.second = static_cast<int>(clock.seconds().count());
  now.hundredths = static_cast<int>(hundredths % 100);
  return now;
}

bool HeadlessHost::TakeShot(const std::string& path, std::string* error) {
  if (std::string refusal = files::OutputRefusal(path, protected_); !refusal.empty()) {
    if (error != nullptr) *error = std::move(refusal);
    return false;
  }
  return WriteScreenshot(path, error);
}

void HeadlessHost::WaitForInput() {
  EndIfAsked();
  while (next_ < script_.size()) {
    const ScriptToken& token = script_[next_++];
    if (token.kind == ScriptToken::Kind::kShot) {
      // A shot that cannot be written is reported and the run goes on: the
      // protocol of the run matters more than one picture.
      std::string error;
      if (!TakeShot(token.path, &error)) std::cerr << "shot: " << error << "\n";
      continue;
    }
    for (uint8_t byte : token.scan_codes) keyboard::DeliverScanCode(byte);
    return;
  }
  RequestQuit();
}

}  // namespace platform
