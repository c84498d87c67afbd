// The headless host: the program without a window, for kvtool play and the
// tests. Keys come from a script and are pressed only when the program waits
// for one; frames and delays advance a virtual clock instead of taking time,
// so that a run started at a given time writes the same protocol every time.
// An end signal (platform/signals.h, taken by whoever runs the host) ends the
// run at the program's next wait, as a closed window does.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace platform {

// One word of a key script: a key to press and release, a screenshot, or
// (in a recording, which is a key script too) a reading of the clock or a
// part of a session's header.
struct ScriptToken {
  enum class Kind { kKey, kShot, kClock, kSession, kLesson, kDigest };
  Kind kind = Kind::kKey;
  std::string text;                 // the word as written in the script
  std::vector<uint8_t> scan_codes;  // kKey: the bytes the keyboard sends, press to release
  std::string path;                 // kShot: where the picture goes; kLesson: the lesson's name
  // kKey: the time since the session's start at which the program took the
  // key ("@+12.34" before it); kClock: the clock's reading ("clock@+12.34").
  std::optional<int64_t> at_milliseconds;
  // kKey: found by the program's n-th key test since the previous key
  // ("test:n" before it) rather than waited for; 0 for a key waited for.
  unsigned tests = 0;
  DateTime start;       // kSession: the session's start, to the hundredth
  uint64_t digest = 0;  // kDigest: the lesson's FNV-1a 64 digest
  // kClock: a key comes after it before the next session (set by whoever
  // hands the words to the host, which knows what follows).
  bool key_follows = false;
};

struct ParsedKeyScript {
  std::vector<ScriptToken> tokens;
  std::string error;  // empty when the whole script is good
  bool ok() const { return error.empty(); }
};

// Reads a key script: words separated by blanks and line ends, "#" starting a
// comment up to the end of its line. A word is "shot:PATH" or a key name with
// any of the modifiers "Shift+", "Ctrl+", "Alt+" before it. Names and
// modifiers are taken regardless of letter case. The words of a recording:
// "@+SECONDS" (up to three decimals) and "test:N" before a key, and
// "clock@+SECONDS", "session:YYYY-MM-DDTHH:MM:SS.hh", "lesson:NAME" (with
// blanks, "#", "%" and control bytes as %XX) and "fnv1a64:HEX". The first bad
// word makes the error, which names it.
ParsedKeyScript ParseKeyScript(std::string_view text);

// The longest word a script may have: far beyond any key, time, shot or
// lesson name, it keeps a script without blanks from filling the memory.
inline constexpr std::size_t kMaxScriptWordBytes = 1u << 16;

// Reads a key script as ParseKeyScript does, piece by piece (a piece may
// end anywhere, even within a word), so that a script of any length is
// read in little memory.
class KeyScriptReader {
 public:
  // The words the piece completes go to `out`; false at the first bad word
  // (Error() says what is wrong) and from then on.
  bool Read(std::string_view piece, std::vector<ScriptToken>& out);
  // The script's end: its last word, and no time or key test left waiting.
  bool End(std::vector<ScriptToken>& out);
  const std::string& Error() const { return error_; }

 private:
  bool Word(std::string_view word, std::vector<ScriptToken>& out);
  bool Fail(std::string message);
  std::optional<int64_t> pending_time_;
  unsigned pending_tests_ = 0;
  std::string pending_word_;
  std::string partial_;  // a word that the piece's end cut
  bool in_comment_ = false;
  std::string error_;
};

// Sets key_follows of every clock reading of a whole script.
void MarkKeysThatFollow(std::vector<ScriptToken>& tokens);

// Where a run's words come from, as the run takes them: a script read from
// its file in pieces needs no more memory however long it is.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  // Appends the next words (at least one); false when there are no more.
  // The clock readings come with key_follows set.
  virtual bool More(std::deque<ScriptToken>& out) = 0;
};

// A word of the user's for a message: in quotes, at most 60 characters (a
// longer one cut, with "..."), each control byte or byte that is no UTF-8
// character shown as '?'.
std::string QuoteWord(std::string_view word);

// The key names that a script knows, in the order the help lists them.
std::string KeyNameList();
// The scan code of a key name (its make code, without the E0h before it).
std::optional<uint8_t> KeyNameScan(std::string_view name);

// "YYYY-MM-DD HH:MM:SS" as a date and time; false when it is not a real one.
bool ParseDateTime(std::string_view text, DateTime& out);

// The words of a recording's lines, made as the parser reads them: a time
// "+12.34" (hundredths), a session's start "2026-12-21T10:00:00.95", and a
// lesson's name with the bytes that would end a word as %XX.
std::string TimeWord(int64_t milliseconds);
std::string SessionStartWord(const DateTime& start);
std::string EncodeNameWord(std::string_view name);
// The time from a to b in milliseconds, to the hundredth the clock gives.
int64_t MillisecondsBetween(const DateTime& a, const DateTime& b);

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<ScriptToken> script, DateTime start);
  // The words from a source, read as the run takes them.
  HeadlessHost(DateTime start, std::unique_ptr<ScriptSource> script);
  ~HeadlessHost() override;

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
  // The start time, plus 1/60 s per frame, plus the delays; set to the
  // time a key of the script was taken when the key is pressed.
  DateTime Now() override;
  // A clock reading of the script, when the script's next word is one;
  // otherwise Now().
  DateTime ProgramClock() override;

  uint64_t Frames() const { return frames_; }
  uint64_t DelayMilliseconds() const { return delay_milliseconds_; }
  uint64_t Delays() const { return delays_; }
  bool GraphicsOpen() const { return graphics_open_; }
  // The words not yet taken (reads a script source to its end).
  size_t TokensLeft();
  // The keys pressed so far; the clock readings of the script that the
  // program passed by without reading the clock (the run took another
  // course than the one recorded).
  uint64_t KeysPressed() const { return keys_pressed_; }
  uint64_t ClockReadingsPassed() const { return clock_readings_passed_; }

  // The visible picture as a PNG, now; refused (false, the reason in
  // *error) when the path is one of the files the run reads or writes.
  bool TakeShot(const std::string& path, std::string* error);
  // The files the run reads or writes (the lesson, the key script, the
  // protocol...), which no shot may replace.
  void ProtectFiles(std::vector<std::string> names) { protected_ = std::move(names); }

 protected:
  // Called where the program may take the script's next key, before its
  // words are taken: each time the program waits for a key, and at a key
  // test where the key that the recorded run found there is pressed (a
  // replay's shots, which show the screen on which a key was pressed).
  virtual void BeforeKey() {}

 private:
  std::unique_ptr<ScriptSource> source_;
  std::deque<ScriptToken> window_;  // the words read and not yet taken
  size_t taken_ = 0;                // words taken so far
  std::vector<std::string> protected_;
  DateTime start_;
  // Time since the start in 1/60000 s, so that frames (1000 units) and
  // milliseconds (60 units) add up exactly.
  int64_t elapsed_units_ = 0;
  size_t header_end_ = 0;  // the number of the first word after the first session's header
  uint64_t keys_pressed_ = 0;
  uint64_t clock_readings_passed_ = 0;
  uint64_t frames_ = 0;
  uint64_t delay_milliseconds_ = 0;
  uint64_t delays_ = 0;
  bool graphics_open_ = false;

  // The word `ahead` places after the next one (0: the next), read from
  // the source when needed; null past the script's end.
  const ScriptToken* Peek(size_t ahead);
  ScriptToken Take();
  // Ends the run through RequestQuit when an end signal has come.
  void EndIfAsked();
  // Passes the header of the script's first session, which names the run.
  void SkipHeader();
  // Presses the key of a token: its time set first.
  void Press(const ScriptToken& token);
  void Shoot(const ScriptToken& token);
};

}  // namespace platform
