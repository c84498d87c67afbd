// The recording beside the protocol: the writer, fed by the key services'
// reads and the clock's readings, and the reader that splits a recording into
// its sessions for a replay.
#include "shell/recording.h"

#include <cctype>
#include <iostream>
#include <map>
#include <optional>

#include "base/digest.h"
#include "base/message_catalog.h"
#include "lesson/task.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/host.h"
#include "shell/protocol.h"
#include "support/keyboard_driver.h"

namespace shell {

namespace {

bool g_enabled = true;
// True from PrepareRecording until OpenRecording has taken over: clock readings are then kept in
// memory. Once g_open is set they go straight to the file, and with both flags false they are
// dropped.
bool g_watching = false;
platform::files::AppendFile g_file;
bool g_open = false;
std::string g_name;
// The zero point of the times in the session's lines. It is the first early reading when there is
// one, so that reading is written as +0.00.
platform::DateTime g_start;
// The clock's readings made before the file was open.
std::vector<platform::DateTime> g_early_readings;

// Brings the recording back to idle from whatever state it is in, and may be repeated. The result
// of Close is not looked at here; CloseRecording, which needs it, closes the file itself first.
void Stop() {
  platform::dos::SetClockObserver(nullptr);
  platform::crt::SetKeyTakenHandler(nullptr);
  g_watching = false;
  g_early_readings.clear();
  if (g_open) g_file.Close();
  g_open = false;
}

// Stop clears g_open, so later lines are dropped in silence and the message is not repeated for
// each of them.
void Failed() {
  std::cerr << base::Tr("The recording {0} cannot be written; the work goes on without it.", {g_name}) << "\n";
  Stop();
}

void WriteLine(const std::string& line) {
  if (g_open && !g_file.Write(line + "\n")) Failed();
}

std::string Since(const platform::DateTime& moment) {
  return platform::TimeWord(platform::MillisecondsBetween(g_start, moment));
}

void ClockRead(const platform::DateTime& reading) {
  if (g_open) {
    WriteLine("clock@" + Since(reading));
  } else if (g_watching) {
    g_early_readings.push_back(reading);
  }
}

// A tests value of 0 means the program waited for the key, and no test word is written. With 2
// tests, Enter taken 0.52 seconds after the start becomes "@+0.52 test:2 Enter".
void KeyTaken(uint16_t value, unsigned tests) {
  if (!g_open) return;
  const std::string word = KeyWord(value);
  // Built by appending: GCC 12 warns falsely about "literal" + string in a release build.
  std::string at = "@";
  at += Since(platform::CurrentHost().Now());
  // Every key of the driver's tables has a word; a value without one could
  // only come from a driver that is not ours, and is kept as a note.
  if (word.empty()) {
    WriteLine("# " + at + " a key without a name: " + std::to_string(value));
    return;
  }
  WriteLine(at + (tests != 0 ? " test:" + std::to_string(tests) : std::string()) + " " + word);
}

}  // namespace

void SetRecordingEnabled(bool enabled) { g_enabled = enabled; }

void PrepareRecording() {
  // Done even when recording is disabled, so that nothing of an earlier run in this process stays
  // open or observed.
  Stop();
  if (!g_enabled) return;
  g_watching = true;
  platform::dos::SetClockObserver(ClockRead);
}

void OpenRecording(const std::string& lesson) {
  // g_watching is false when recording is disabled or PrepareRecording was not called. Stop also
  // takes off the clock observer when there turns out to be no protocol.
  if (!g_watching || !ProtocolOpen()) {
    Stop();
    return;
  }
  g_name = RecordingNameFor(ProtocolName());
  if (g_name.empty() || platform::files::IsDeviceName(g_name)) {
    Stop();
    return;
  }
  g_name = platform::files::ResolveName(g_name);
  // Asked before this session writes anything, since its own lines would hide the unfinished end.
  const bool torn = platform::files::EndsWithinLine(g_name);
  // A true result means failure here, the opposite of LockExclusively and Write.
  if (g_file.Open(g_name)) {
    std::cerr << base::Tr("The recording {0} cannot be created; the work goes on without it.", {g_name}) << "\n";
    Stop();
    return;
  }
  // Another program writing it (two protocols of one name but for the
  // extension) keeps it.
  if (!g_file.LockExclusively()) {
    std::cerr << base::Tr("The recording {0} is being written by another program; the work goes on without it.",
                          {g_name})
              << "\n";
    // Stop closes the file only when g_open is set, which it is not yet.
    g_file.Close();
    Stop();
    return;
  }
  // Set before the first WriteLine, which drops its line while this is false.
  g_open = true;
  g_start = g_early_readings.empty() ? platform::CurrentHost().Now() : g_early_readings.front();
  // The mark lands on the unfinished line and ends it: "@+3.7" becomes "@+3.7 # cut off here". The
  // new header then starts on a line of its own.
  if (torn) WriteLine(std::string(" ").append(kCutOffMark));
  std::string header = "session:";
  header.append(platform::SessionStartWord(g_start)).append(" lesson:").append(platform::EncodeNameWord(lesson));
  header.append(" fnv1a64:").append(base::DigestText(lesson::LessonDigest()));
  WriteLine(header);
  for (const platform::DateTime& reading : g_early_readings) WriteLine("clock@" + Since(reading));
  g_early_readings.clear();
  g_watching = false;
  platform::crt::SetKeyTakenHandler(KeyTaken);
}

void WaitRecordingOnDisk() {
  if (g_open && !g_file.WaitDurable()) Failed();
}

void CloseRecording() {
  // Closing can still report a failed write, so its result is kept. g_open is cleared before
  // Failed runs, or Stop would close the file a second time.
  const bool closed = !g_open || g_file.Close();
  g_open = false;
  if (!closed) Failed();
  Stop();
}

// The dot counts only after the leaf's first character: "run.txt" gives "run.keys", but "a.b/run"
// has its dot at 1 and its leaf at 4, so it gives "a.b/run.keys".
std::string RecordingNameFor(const std::string& protocol) {
  const std::size_t folder = protocol.find_last_of("/\\");
  const std::size_t leaf = folder == std::string::npos ? 0 : folder + 1;
  std::size_t dot = protocol.rfind('.');
  // A dot that starts the leaf (".txt") or stands in a folder's name is no
  // extension's.
  if (dot == std::string::npos || dot <= leaf) dot = protocol.size();
  std::string stem = protocol.substr(0, dot);
  const std::string extension = protocol.substr(dot);
  // An empty name, or one that ends in a separator, has no leaf to name a recording after.
  if (stem.size() == leaf) return {};
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Compared in lower case, so "RUN.KEYS" is refused too; the recording must not share the
  // protocol's file.
  if (lower == ".keys") return {};
  return stem + ".keys";
}

std::string KeyWord(uint16_t value) {
  // Built once from the script's key names: the plain key first, so that a
  // key whose modifiers change nothing is written without them.
  static const std::map<uint16_t, std::string> words = [] {
    std::map<uint16_t, std::string> table;
    const std::string names = platform::KeyNameList();
    struct Modifier {
      const char* prefix;
      bool shift, alt, ctrl;
    };
    constexpr Modifier kModifiers[] = {{"", false, false, false},
                                       {"Shift+", true, false, false},
                                       {"Alt+", false, true, false},
                                       {"Ctrl+", false, false, true}};
    for (const Modifier& m : kModifiers) {
      std::size_t at = 0;
      while (at < names.size()) {
        std::size_t end = names.find(' ', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        const std::optional<uint8_t> scan = platform::KeyNameScan(name);
        if (!scan) continue;
        const uint16_t read = support::KeyReadValue(*scan, m.shift, m.alt, m.ctrl);
        // emplace keeps the word already there, so the order of kModifiers decides between words
        // with one value. Combinations that read as 0 are left out, which makes KeyWord(0) empty.
        if (read != 0) table.emplace(read, m.prefix + name);
      }
    }
    return table;
  }();
  const auto found = words.find(value);
  return found == words.end() ? std::string() : found->second;
}

// Each line either opens a session, adds its words to the current one, or is damage. Damage is
// noted once, and the lines after it are passed over until the next good header.
Recording ReadRecording(std::string_view text) {
  using Kind = platform::ScriptToken::Kind;
  Recording recording;
  RecordedSession* session = nullptr;
  bool skipping = false;  // the rest of a damaged session
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    std::size_t end = text.find('\n', at);
    const bool whole = end != std::string_view::npos;
    if (!whole) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number);

    const platform::ParsedKeyScript parsed = platform::ParseKeyScript(line);
    // Only a session word at the start of a line makes a header; elsewhere in a line it is damage
    // like other words out of place.
    const bool header = parsed.ok() && !parsed.tokens.empty() && parsed.tokens.front().kind == Kind::kSession;
    std::string damage;
    // Tested before the parser's verdict, because a line cut short may still parse as a different,
    // valid one.
    if (!whole && !line.empty()) {
      // The mark is damage only after other text. In " # cut off here" the first non-blank is at 1
      // and 15 - 14 is also 1, so that line is a mere comment.
      damage = where + " is cut off (the recording ends within it)";
    } else if (line.size() >= kCutOffMark.size() && line.substr(line.size() - kCutOffMark.size()) == kCutOffMark &&
               line.find_first_not_of(' ') != line.size() - kCutOffMark.size()) {
      damage = where + " was cut off (its session did not end properly)";
    } else if (!parsed.ok()) {
      damage = where + ": " + parsed.error;
    } else if (header) {
      const auto& t = parsed.tokens;
      if (t.size() != 3 || t[1].kind != Kind::kLesson || t[2].kind != Kind::kDigest) {
        damage = where + ": a session's header wants session:, lesson: and fnv1a64: and nothing else";
      } else {
        recording.sessions.emplace_back();
        // Taken afresh for each session, since growing the vector may move the earlier ones.
        session = &recording.sessions.back();
        session->number = static_cast<int>(recording.sessions.size());
        session->first_line = number;
        session->start = t[0].start;
        session->lesson = t[1].path;
        session->digest = t[2].digest;
        session->tokens = t;
        skipping = false;
        continue;
      }
    } else {
      for (const platform::ScriptToken& token : parsed.tokens) {
        if (token.kind != Kind::kKey && token.kind != Kind::kClock) {
          damage = where + ": " + platform::QuoteWord(token.text) + " has no place in a recording";
          break;
        }
        if (!token.at_milliseconds) {
          damage = where + ": the key " + platform::QuoteWord(token.text) + " has no time";
          break;
        }
      }
    }
    // Stands after the header branch, which leaves the loop body early, so a good header still
    // ends the skipping. It also keeps the first damage from being overwritten by later lines.
    if (skipping) continue;
    if (damage.empty()) {
      // Blank lines and comments give no words and are allowed anywhere, even before the first
      // header.
      if (parsed.tokens.empty()) continue;
      if (session == nullptr) {
        recording.damage = where + ": keys before the first session's header";
        skipping = true;
        continue;
      }
      // Words are added only after the whole line has passed, so one bad word keeps out the good
      // ones beside it.
      for (const platform::ScriptToken& token : parsed.tokens) {
        session->tokens.push_back(token);
        if (token.kind == Kind::kKey) ++session->keys;
      }
      continue;
    }
    if (session == nullptr) {
      recording.damage = damage;
    } else {
      // A damaged header opens no session, so its damage goes to the session before it. Skipping
      // then keeps the keys under that header out of the earlier session.
      session->damage = damage;
    }
    skipping = true;
  }
  return recording;
}

}  // namespace shell
