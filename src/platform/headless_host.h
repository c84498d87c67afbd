// The headless host: the program without a window, for kvtool play and the
// tests. Keys come from a script and are pressed only when the program waits
// for one; frames and delays advance a virtual clock instead of taking time,
// so that a run started at a given time writes the same protocol every time.
// An end signal (platform/signals.h, taken by whoever runs the host) ends the
// run at the program's next wait, as a closed window does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace platform {

// One word of a key script: a key to press and release, or a screenshot.
struct ScriptToken {
  enum class Kind { kKey, kShot };
  Kind kind = Kind::kKey;
  std::string text;                 // the word as written in the script
  std::vector<uint8_t> scan_codes;  // kKey: the bytes the keyboard sends, press to release
  std::string path;                 // kShot: where the picture goes
};

struct ParsedKeyScript {
  std::vector<ScriptToken> tokens;
  std::string error;  // empty when the whole script is good
  bool ok() const { return error.empty(); }
};

// Reads a key script: words separated by blanks and line ends, "#" starting a
// comment up to the end of its line. A word is "shot:PATH" or a key name with
// any of the modifiers "Shift+", "Ctrl+", "Alt+" before it. Names and
// modifiers are taken regardless of letter case. The first bad word makes
// the error, which names it.
ParsedKeyScript ParseKeyScript(std::string_view text);

// A word of the user's for a message: in quotes, at most 60 characters (a
// longer one cut, with "..."), each control byte or byte that is no UTF-8
// character shown as '?'.
std::string QuoteWord(std::string_view word);

// The key names that a script knows, in the order the help lists them.
std::string KeyNameList();

// "YYYY-MM-DD HH:MM:SS" as a date and time; false when it is not a real one.
bool ParseDateTime(std::string_view text, DateTime& out);

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<ScriptToken> script, DateTime start);

  bool DisplayPresent() override { return true; }
  bool OpenGraphics() override;
  void CloseGraphics() override;
  void WaitFrame() override;
  // Takes the script's next words: shots are written at once, the first key
  // is pressed and released and the call returns. With the script used up
  // the run ends through RequestQuit, as a closed window ends it.
  void WaitForInput() override;
  // Keys arrive only when the program waits for one.
  void Poll() override;
  void Delay(unsigned milliseconds) override;
  // The start time, plus 1/60 s per frame, plus the delays.
  DateTime Now() override;

  uint64_t Frames() const { return frames_; }
  uint64_t DelayMilliseconds() const { return delay_milliseconds_; }
  uint64_t Delays() const { return delays_; }
  bool GraphicsOpen() const { return graphics_open_; }
  size_t TokensLeft() const { return script_.size() - next_; }

  // The visible picture as a PNG, now; refused (false, the reason in
  // *error) when the path is one of the files the run reads or writes.
  bool TakeShot(const std::string& path, std::string* error);
  // The files the run reads or writes (the lesson, the key script, the
  // protocol...), which no shot may replace.
  void ProtectFiles(std::vector<std::string> names) { protected_ = std::move(names); }

 private:
  std::vector<ScriptToken> script_;
  std::vector<std::string> protected_;
  size_t next_ = 0;
  DateTime start_;
  uint64_t frames_ = 0;
  uint64_t delay_milliseconds_ = 0;
  uint64_t delays_ = 0;
  bool graphics_open_ = false;

  // Ends the run through RequestQuit when an end signal has come.
  void EndIfAsked();
};

}  // namespace platform
