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
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_host.h"

namespace shell {

// Watches the clock from now on, so that the readings of the protocol's
// first line are in the recording; called before the protocol opens.
void PrepareRecording();
// Opens the recording beside the protocol, when there is a protocol, and
// writes the session's header (naming the lesson as the program was given
// it) and the readings so far. A recording that
// cannot be written is named on the error stream and left out: the pupil's
// work goes on without it.
void OpenRecording(const std::string& lesson);
// Waits until the lines written so far are on the disk (where the protocol
// waits for its own: at the end of each task).
void WaitRecordingOnDisk();
// Closes the recording, its lines on the disk (the single exit, after the
// protocol's last line).
void CloseRecording();
// Whether runs record at all (a replay of a recording records nothing).
void SetRecordingEnabled(bool enabled);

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

}  // namespace shell
