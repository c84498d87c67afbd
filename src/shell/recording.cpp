// The recording beside the protocol: the writer, fed by the key services'
// reads and the clock's readings, and the reader that splits a recording into
// its sessions for a replay.
#include "shell/recording.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <optional>

#include "base/digest.h"
#include "base/message_catalog.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/host.h"
#include "shell/protocol.h"
#include "support/keyboard_driver.h"

namespace shell {

namespace {

// True from PrepareRecording until the recording is opened or given up; meanwhile clock readings
// are collected in memory.
bool g_watching = false;
platform::files::AppendFile g_file;
// Set only once the file is open and locked. While it is false, WriteLine and RecordKeyTaken do
// nothing.
bool g_open = false;
std::string g_name;
// The zero of the session's times: the header names it and each "@+T" is counted from it.
platform::DateTime g_start;
// The clock's readings made before the file was open.
std::vector<platform::DateTime> g_early_readings;

// Brings the recording back to idle from any state, dropping the readings collected. g_name is
// kept, and the result of Close is not looked at; CloseRecording closes the file itself because it
// needs that result.
void Stop() {
  g_watching = false;
  g_early_readings.clear();
  if (g_open) g_file.Close();
  g_open = false;
}

// After this g_open is false, so later keys and readings are passed over and the message is not
// repeated for each of them.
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

}  // namespace

void RecordClockReading(const platform::DateTime& reading) {
  if (g_open) {
    WriteLine("clock@" + Since(reading));
  } else if (g_watching) {
    // Cannot be written yet: there is neither a file nor a start to count the time from.
    g_early_readings.push_back(reading);
  }
}

void RecordKeyTaken(uint16_t value, unsigned tests) {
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
  // tests is 0 when the program waited for the key, and then the word is left out: "@+3.71 Space"
  // against "@+0.52 test:2 Enter".
  WriteLine(at + (tests != 0 ? " test:" + std::to_string(tests) : std::string()) + " " + word);
}

void PrepareRecording(bool record) {
  Stop();
  if (!record) return;
  g_watching = true;
}

void OpenRecording(const std::string& lesson, uint64_t digest) {
  // Without an open protocol there is no name to derive the recording's from, so the readings
  // collected are dropped too.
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
  // Asked before anything is appended, because the first line written would hide that the file
  // ended within a line.
  const bool torn = platform::files::EndsWithinLine(g_name);
  // This Open returns a true value on failure, the opposite of RandomAccessFile::Open further
  // down.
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
    // Closed by hand: g_open is still false here, and Stop closes the file only when it is true.
    g_file.Close();
    Stop();
    return;
  }
  // Must precede the writing below, since WriteLine ignores lines while this is false.
  g_open = true;
  // The earliest reading made while watching becomes the start, so it is itself written as
  // "clock@+0.00" and the ones after it count on from there.
  g_start = g_early_readings.empty() ? platform::CurrentHost().Now() : g_early_readings.front();
  // The space parts the mark from the torn word: "@+3.71 Spa" becomes "@+3.71 Spa # cut off here".
  // The line end that WriteLine adds lets the header start on a line of its own.
  if (torn) WriteLine(std::string(" ").append(kCutOffMark));
  std::string header = "session:";
  // RecordingReader::Line accepts a header only with these three words in this order, so the two
  // must be changed together.
  header.append(platform::SessionStartWord(g_start)).append(" lesson:").append(platform::EncodeNameWord(lesson));
  header.append(" fnv1a64:").append(base::DigestText(digest));
  WriteLine(header);
  for (const platform::DateTime& reading : g_early_readings) WriteLine("clock@" + Since(reading));
  g_early_readings.clear();
  g_watching = false;
}

void WaitRecordingOnDisk() {
  if (g_open && !g_file.WaitDurable()) Failed();
}

void CloseRecording() {
  // Close runs only for an open file. g_open is cleared before Failed, so that Stop does not close
  // the file a second time.
  const bool closed = !g_open || g_file.Close();
  g_open = false;
  if (!closed) Failed();
  Stop();
}

// "lessons.d/run.txt" gives "lessons.d/run.keys". For "lessons.d/run" the last dot is at 7, before
// the leaf at 10, so nothing is cut off and ".keys" is appended.
std::string RecordingNameFor(const std::string& protocol) {
  const std::size_t folder = protocol.find_last_of("/\\");
  const std::size_t leaf = folder == std::string::npos ? 0 : folder + 1;
  std::size_t dot = protocol.rfind('.');
  // A dot that starts the leaf (".txt") or stands in a folder's name is no
  // extension's.
  if (dot == std::string::npos || dot <= leaf) dot = protocol.size();
  std::string stem = protocol.substr(0, dot);
  const std::string extension = protocol.substr(dot);
  // No leaf is left, as for an empty name or one ending in a slash, so there is nothing to name a
  // recording after.
  if (stem.size() == leaf) return {};
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Compared in lower case, so "RUN.KEYS" is caught too; where file names ignore case, its
  // recording would be the protocol itself.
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
    // The order of kModifiers decides which word a value gets, because the first entry made for a
    // value stays.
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
        // emplace leaves an existing entry alone: where Shift changes nothing in what a key reads
        // as, the word without "Shift+" is kept. A read value of 0 gets no word.
        if (read != 0) table.emplace(read, m.prefix + name);
      }
    }
    return table;
  }();
  const auto found = words.find(value);
  return found == words.end() ? std::string() : found->second;
}

RecordingReader::RecordingReader(std::function<bool(int)> keep, uint64_t first_line, int first_session,
                                 uint64_t first_offset)
    : keep_(std::move(keep)), number_(first_line), sessions_before_(first_session), offset_(first_offset) {}

// Gathers a line in line_ across pieces and hands it to Line at its line end. A line that grows
// too long is dropped from memory, but too_long_ stays set until its end, so that the line is
// still reported and counted.
void RecordingReader::Read(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    const std::string_view part = piece.substr(0, end);
    if (!too_long_ && line_.size() + part.size() <= kMaxRecordingLine) {
      line_.append(part);
    } else {
      too_long_ = true;
      line_.clear();
    }
    // Counted for dropped text as well, or the offsets of the sessions after an overlong line
    // would be wrong.
    line_bytes_ += part.size();
    if (end == std::string_view::npos) return;
    ++line_bytes_;
    Line(line_, true);
    line_.clear();
    too_long_ = false;
    piece.remove_prefix(end + 1);
  }
}

Recording RecordingReader::End() {
  // An overlong line has left line_ empty, so too_long_ has to be asked as well.
  if (!line_.empty() || too_long_) Line(line_, false);
  line_.clear();
  too_long_ = false;
  return std::move(recording_);
}

// Numbers the line, finds its damage if it has any, then starts a session, adds words to the last
// one or records the damage. After damage skipping_ passes over the lines up to the next good
// header, which is why headers are recognised before skipping_ is looked at.
void RecordingReader::Line(std::string_view line, bool whole) {
  using Kind = platform::ScriptToken::Kind;
  ++number_;
  // Kept up for skipped lines too, since a later session's offset is where SessionScript starts
  // reading.
  const uint64_t line_offset = offset_;
  offset_ += line_bytes_;
  line_bytes_ = 0;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string where = std::to_string(number_);
  RecordedSession* session = recording_.sessions.empty() ? nullptr : &recording_.sessions.back();

  platform::ParsedKeyScript parsed;
  if (!too_long_) parsed = platform::ParseKeyScript(line);
  const bool header =
      !too_long_ && parsed.ok() && !parsed.tokens.empty() && parsed.tokens.front().kind == Kind::kSession;
  std::string damage;
  if (too_long_) {
    damage = base::Tr("line {0} is longer than {1} bytes, as no line of a recording is",
                      {where, std::to_string(kMaxRecordingLine)});
  } else if (!whole && !line.empty()) {
    // Damage even if the words parse, because the last of them may be only the start of a longer
    // one.
    damage = base::Tr("line {0} is cut off (the recording ends within it)", {where});
  } else if (line.size() >= kCutOffMark.size() && line.substr(line.size() - kCutOffMark.size()) == kCutOffMark &&
             line.find_first_not_of(' ') != line.size() - kCutOffMark.size()) {
    // Tested before the parser's error and the header, so that a torn line is named as such and a
    // torn header starts no session. A line holding only the mark has lost no words and passes.
    damage = base::Tr("line {0} was cut off (its session did not end properly)", {where});
  } else if (!parsed.ok()) {
    damage = base::Tr("line {0}: {1}", {where, parsed.error});
  } else if (header) {
    const auto& t = parsed.tokens;
    if (t.size() != 3 || t[1].kind != Kind::kLesson || t[2].kind != Kind::kDigest) {
      damage = base::Tr("line {0}: a session's header wants session:, lesson: and fnv1a64: and nothing else", {where});
    } else {
      recording_.sessions.emplace_back();
      // emplace_back may move the sessions in memory, so the pointer taken above is fetched anew.
      session = &recording_.sessions.back();
      session->number = sessions_before_ + static_cast<int>(recording_.sessions.size());
      session->first_line = static_cast<std::size_t>(number_);
      session->offset = line_offset;
      session->start = t[0].start;
      session->lesson = t[1].path;
      session->digest = t[2].digest;
      // The header's words are stored even for a session whose other words are not kept.
      session->tokens = t;
      keeping_ = keep_ == nullptr || keep_(session->number);
      skipping_ = false;
      return;
    }
  } else {
    for (const platform::ScriptToken& token : parsed.tokens) {
      if (token.kind != Kind::kKey && token.kind != Kind::kClock) {
        damage = base::Tr("line {0}: {1} has no place in a recording", {where, platform::QuoteWord(token.text)});
        break;
      }
      if (!token.at_milliseconds) {
        damage = base::Tr("line {0}: the key {1} has no time", {where, platform::QuoteWord(token.text)});
        break;
      }
    }
  }
  // Only the first damage of a session is kept. A faulty header also ends the session before it,
  // so that the keys following it are not credited to the wrong run.
  if (skipping_) return;
  if (damage.empty()) {
    if (parsed.tokens.empty()) return;
    if (session == nullptr) {
      recording_.damage = base::Tr("line {0}: keys before the first session's header", {where});
      skipping_ = true;
      return;
    }
    for (platform::ScriptToken& token : parsed.tokens) {
      // Keys and the first reading are noted whether or not the words are kept, and before the
      // token is moved away.
      if (token.kind == Kind::kKey) ++session->keys;
      if (token.kind == Kind::kClock && !session->first_clock) session->first_clock = token.at_milliseconds;
      if (keeping_) session->tokens.push_back(std::move(token));
    }
    return;
  }
  if (session == nullptr) {
    recording_.damage = damage;
  } else {
    session->damage = damage;
  }
  skipping_ = true;
}

Recording ReadRecording(std::string_view text) {
  RecordingReader reader;
  reader.Read(text);
  return reader.End();
}

// A reader starting at `from` must have been given the same offset and the counts before it. The
// size is taken once, so lines appended meanwhile are not read. The reader is not ended here: the
// caller calls End().
bool ReadRecordingFile(const std::string& path, RecordingReader& reader, uint64_t from) {
  platform::files::RandomAccessFile file;
  if (!file.Open(path)) return false;
  const std::optional<uint64_t> size = file.Size();
  if (!size) return false;
  std::vector<uint8_t> buffer(kRecordingPiece);
  for (uint64_t at = from; at < *size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), *size - at));
    if (!file.ReadAt(at, buffer.data(), n)) return false;
    reader.Read(std::string_view(reinterpret_cast<const char*>(buffer.data()), n));
    at += n;
  }
  return true;
}

// Reads on until there is at least one word to give, as a piece may end before a line does. The
// words are appended to out; false means that none are left.
bool SessionScript::More(std::deque<platform::ScriptToken>& out) {
  using Kind = platform::ScriptToken::Kind;
  while (pending_.empty() && !done_) {
    if (!file_.IsOpen()) {
      const std::optional<uint64_t> size = file_.Open(path_) ? file_.Size() : std::nullopt;
      if (!size) {
        done_ = true;
        break;
      }
      size_ = *size;
      at_ = session_.offset;
      buffer_.resize(kRecordingPiece);
    }
    // Gives 0 instead of wrapping around when the file is now shorter than the session's offset.
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(buffer_.size(), size_ > at_ ? size_ - at_ : 0));
    if (n == 0 || !file_.ReadAt(at_, buffer_.data(), n)) {
      Take(reader_.End());
      done_ = true;
      break;
    }
    at_ += n;
    reader_.Read(std::string_view(reinterpret_cast<const char*>(buffer_.data()), n));
    // Partial hands out the reader's own recording, so Take can move the words away while the
    // reader goes on with the same session.
    Take(reader_.Partial());
  }
  if (pending_.empty()) return false;
  for (platform::ScriptToken& token : pending_) {
    if (token.kind == Kind::kKey) ++keys_given_;
    // With keys_ at 2, a reading after the first key has 1 < 2 and a key follows it; after the
    // second, 2 < 2 is false.
    if (token.kind == Kind::kClock) token.key_follows = keys_given_ < keys_;
    out.push_back(std::move(token));
  }
  pending_.clear();
  return true;
}

void SessionScript::Take(Recording&& read) { Take(read); }

void SessionScript::Take(Recording& read) {
  using Kind = platform::ScriptToken::Kind;
  // Only the session's own words: reading ends at the next header or at its damage.
  if (read.sessions.empty()) return;
  // The wanted session is the first one here, because the reader starts at its header.
  RecordedSession& s = read.sessions.front();
  for (platform::ScriptToken& token : s.tokens) {
    if (ended_) break;
    // A word exactly at until is still given: with 5000, one at 5000 goes out and one at 5010 ends
    // the script. The header's words are exempt.
    if (until_ && token.at_milliseconds && *token.at_milliseconds > *until_ &&
        (token.kind == Kind::kKey || token.kind == Kind::kClock)) {
      ended_ = true;
      break;
    }
    pending_.push_back(std::move(token));
  }
  // The session stays in the reader, so words left here would be given again after the next piece.
  s.tokens.clear();
  // Looked at after the words were taken, so that those before the damage or the next header still
  // go out.
  if (read.sessions.size() > 1 || !s.damage.empty()) ended_ = true;
  if (ended_) done_ = true;
}

SessionScript::SessionScript(std::string path, const RecordedSession& session, std::size_t keys,
                             std::optional<int64_t> until)
    : path_(std::move(path)),
      session_(session),
      keys_(keys),
      until_(until),
      reader_([number = session.number](int n) { return n == number; }, session.first_line - 1, session.number - 1,
              session.offset) {}

SessionScript::~SessionScript() = default;

std::size_t KeysUpTo(const RecordedSession& session, const std::string& path, std::optional<int64_t> until) {
  if (!until) return session.keys;
  // The number of keys is what is being counted, so the largest value stands in for it; it only
  // affects key_follows, which is not read here.
  SessionScript script(path, session, ~std::size_t{0}, until);
  std::deque<platform::ScriptToken> tokens;
  std::size_t keys = 0;
  while (script.More(tokens)) {
    for (const platform::ScriptToken& token : tokens) keys += token.kind == platform::ScriptToken::Kind::kKey;
    // More appends, so words left in the deque would be counted again.
    tokens.clear();
  }
  return keys;
}

}  // namespace shell
