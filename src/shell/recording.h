// The recording: beside the protocol P.txt, the file P.keys holds every key
// the program took at its waits and every reading of its clock, so that an
// attempt can be replayed exactly, screen for screen and protocol line for
// protocol line. It is a key script (kvtool play --keys P.keys plays it) with
// the words of a recording:
//
//   session:2026-12-21T10:00:00.95 lesson:lessons/demo.kve fnv1a64:0123456789abcdef
//   clock@+0.00
//   @+3.71 Space
//   @+0.52 test:2 Enter
//
// A session (one run of the program) starts with its header line: its start,
// the lesson as the command line named it, and the FNV-1a 64 digest of the
// lesson's bytes. Then one line per event, in order: "@+T KEY" for a key
// taken T seconds after the start ("test:N" when the program found it by its
// N-th key test since the previous key instead of waiting for it), and
// "clock@+T" for each reading of the clock (the protocol's time stamps). The
// clock is the program's one input besides the keys, so its readings are
// recorded as they were; the times are to the hundredth, as the clock gives
// them. Keys that the program drops unread (a message box clears the keys typed
// before it showed) are not taken and not recorded.
//
// The file is appended to, session after session, and written as the
// protocol is: every line handed to the system at once (a crash of the
// program loses none), put on the disk in the background and waited for at
// the end of each task and of the work; like the protocol, it is locked for
// the one program that writes it. A session that follows one
// whose last line was cut off first ends that line with the mark
// "# cut off here", so that the reader knows the line is damaged.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/headless_host.h"

namespace shell {

// The recording's hearing of the run (the platform's key_taken and
// clock_read hooks while the run records): each key taken and each reading of
// the clock once the recording is open, the readings before it while it is
// being prepared.
void RecordKeyTaken(uint16_t value, unsigned tests);
void RecordClockReading(const platform::DateTime& reading);

// Watches the clock from now on when the run records, so that the readings
// of the protocol's first line are in the recording; called before the
// protocol opens. A run that does not record (a replay of a recording)
// watches nothing and opens no recording.
void PrepareRecording(bool record);
// Opens the recording beside the protocol, when there is a protocol, and
// writes the session's header (naming the lesson as the program was given
// it, with the digest of its bytes) and the readings so far. A recording that
// cannot be written is named on the error stream and left out: the pupil's
// work goes on without it.
void OpenRecording(const std::string& lesson, uint64_t digest);
// Waits until the lines written so far are on the disk (where the protocol
// waits for its own: at the end of each task).
void WaitRecordingOnDisk();
// Closes the recording, its lines on the disk (the single exit, after the
// protocol's last line).
void CloseRecording();

// The recording's name for a protocol's: its extension (or the end of the
// name) replaced by ".keys"; empty when the protocol itself ends in ".keys".
std::string RecordingNameFor(const std::string& protocol);

// The key script's word for a key as the key read gives it (scan code x 256
// + character, or the extended code x 256); empty for a value that no key
// of a script makes.
std::string KeyWord(uint16_t value);

// The mark that ends a line cut off by a crash when the next session starts.
inline constexpr std::string_view kCutOffMark = "# cut off here";

struct RecordedSession {
  int number = 0;             // 1, 2, ... in the file
  std::size_t first_line = 0;  // the line of its header
  platform::DateTime start;
  std::string lesson;  // the name as the program was given it
  uint64_t digest = 0;
  // The header's words, then the session's keys and clock readings, up to
  // its damage if it has one.
  std::vector<platform::ScriptToken> tokens;
  std::size_t keys = 0;
  // Empty, or what is wrong at which line (the words before it are kept).
  std::string damage;
  uint64_t offset = 0;                 // where its header begins in the file
  std::optional<int64_t> first_clock;  // its first reading of the clock
};

struct Recording {
  std::vector<RecordedSession> sessions;
  // Damage outside any session (lines before the first header).
  std::string damage;
};

// Reads a recording's text. Each session keeps what comes before its first
// damaged line (a word that is no word of a recording, a line that was cut
// off, the file's last line without its line end); reading goes on at the
// next session's header.
Recording ReadRecording(std::string_view text);

// The longest line a recording has: a header names a lesson of at most a
// few hundred bytes, an event line is a key or a reading of the clock.
inline constexpr std::size_t kMaxRecordingLine = 1u << 16;
// The pieces a recording's file is read in.
inline constexpr std::size_t kRecordingPiece = 1u << 16;

// Reads a recording as ReadRecording does, piece by piece as its bytes
// come (a piece may end anywhere), holding no more than a line at a time
// besides the words of the sessions it keeps: every session's header,
// counts and damage are kept, the words only of those `keep` says (all
// without it). A line longer than kMaxRecordingLine is damage. A reader
// may start at a session's header within a file: its line number, the
// sessions before it and its offset are then given.
class RecordingReader {
 public:
  explicit RecordingReader(std::function<bool(int session)> keep = nullptr, uint64_t first_line = 0,
                           int first_session = 0, uint64_t first_offset = 0);
  void Read(std::string_view piece);
  // What was read so far (its kept words may be moved away as they come).
  Recording& Partial() { return recording_; }
  // The text's end: its last line, when it has no line end.
  Recording End();

 private:
  void Line(std::string_view line, bool whole);
  std::function<bool(int)> keep_;
  uint64_t number_;  // lines read
  int sessions_before_;
  uint64_t offset_;          // where the line being read begins
  uint64_t line_bytes_ = 0;  // the bytes of it read so far, with its end
  std::string line_;
  bool too_long_ = false;
  bool keeping_ = false;
  bool skipping_ = false;  // the rest of a damaged session
  Recording recording_;
};

// Reads the file through the reader in pieces; false when it cannot be read.
bool ReadRecordingFile(const std::string& path, RecordingReader& reader, uint64_t from = 0);

// The words of one session of a recording's file (found by a reader of
// the whole file), read from the file as a run takes them: its header,
// then its keys and readings of the clock up to its damage, the next
// session or, when `until` is given, the first key or reading after
// `until` milliseconds. `keys` is how many keys that is (KeysUpTo), for
// the clock readings' key_follows.
class SessionScript : public platform::ScriptSource {
 public:
  SessionScript(std::string path, const RecordedSession& session, std::size_t keys,
                std::optional<int64_t> until = std::nullopt);
  ~SessionScript() override;
  SessionScript(const SessionScript&) = delete;
  SessionScript& operator=(const SessionScript&) = delete;
  bool More(std::deque<platform::ScriptToken>& out) override;

 private:
  void Take(Recording& read);
  void Take(Recording&& read);
  std::string path_;
  RecordedSession session_;
  std::size_t keys_;
  std::optional<int64_t> until_;
  RecordingReader reader_;
  platform::files::RandomAccessFile file_;
  uint64_t size_ = 0;  // the file's length when it was opened
  uint64_t at_ = 0;    // where the next piece begins
  std::vector<uint8_t> buffer_;
  std::vector<platform::ScriptToken> pending_;
  std::size_t keys_given_ = 0;
  bool ended_ = false;
  bool done_ = false;
};

// The keys of the session up to `until` milliseconds (all without it).
std::size_t KeysUpTo(const RecordedSession& session, const std::string& path, std::optional<int64_t> until);

}  // namespace shell
