// Fuzz target for the recording reader and the key scripts: arbitrary bytes
// are read as a key script and as a recording, whole and in pieces of a
// size the input chooses. Bad words and damaged sessions are expected
// answers; anything the sanitizers see, a reading in pieces that differs
// from the whole one, or a reading that breaks the reader's promises, is a
// fault.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/headless_host.h"
#include "shell/recording.h"

namespace {

bool SameWords(const std::vector<platform::ScriptToken>& a, const std::vector<platform::ScriptToken>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].at_milliseconds != b[i].at_milliseconds ||
        a[i].tests != b[i].tests || a[i].scan_codes != b[i].scan_codes || a[i].path != b[i].path ||
        a[i].digest != b[i].digest)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // The key script, whole and in pieces.
  const platform::ParsedKeyScript whole = platform::ParseKeyScript(text);
  if (!whole.ok() && !whole.tokens.empty()) __builtin_trap();
  platform::KeyScriptReader reader;
  std::vector<platform::ScriptToken> tokens;
  bool good = true;
  for (std::size_t at = 0; at < text.size() && good; at += piece) good = reader.Read(text.substr(at, piece), tokens);
  good = good && reader.End(tokens);
  if (good != whole.ok() || reader.Error() != whole.error) __builtin_trap();
  if (good && !SameWords(tokens, whole.tokens)) __builtin_trap();
  for (const platform::ScriptToken& t : whole.tokens)
    if (t.text.empty() || t.text.size() > platform::kMaxScriptWordBytes) __builtin_trap();

  // The recording, whole and in pieces, keeping the words of every second session.
  const shell::Recording recording = shell::ReadRecording(text);
  shell::RecordingReader pieces([](int session) { return session % 2 == 0; });
  for (std::size_t at = 0; at < text.size(); at += piece) pieces.Read(text.substr(at, piece));
  const shell::Recording read = pieces.End();
  if (read.damage != recording.damage || read.sessions.size() != recording.sessions.size()) __builtin_trap();
  for (std::size_t i = 0; i < read.sessions.size(); ++i) {
    const shell::RecordedSession& a = recording.sessions[i];
    const shell::RecordedSession& b = read.sessions[i];
    if (a.number != static_cast<int>(i) + 1 || b.number != a.number || a.keys != b.keys || a.damage != b.damage ||
        a.first_line != b.first_line || a.offset != b.offset || a.digest != b.digest || a.lesson != b.lesson ||
        a.first_clock != b.first_clock)
      __builtin_trap();
    // The header's line begins at the offset (its blanks, then its words).
    const std::size_t word = text.find_first_not_of(" \t\r\f\v", a.offset);
    if (a.offset > 0 && text[a.offset - 1] != '\n') __builtin_trap();
    if (word == std::string_view::npos || text.substr(word, 8) != "session:") __builtin_trap();
    if (b.number % 2 == 0 ? !SameWords(a.tokens, b.tokens) : b.tokens.size() != 3) __builtin_trap();
    std::size_t keys = 0;
    for (const platform::ScriptToken& t : a.tokens) {
      keys += t.kind == platform::ScriptToken::Kind::kKey;
      if ((t.kind == platform::ScriptToken::Kind::kKey || t.kind == platform::ScriptToken::Kind::kClock) &&
          !t.at_milliseconds)
        __builtin_trap();
    }
    if (keys != a.keys) __builtin_trap();
  }
  return 0;
}
