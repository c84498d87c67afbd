// Fuzz target for the whole run of a lesson: the input makes a lesson of one
// to three tasks (every field of each task record, the bases and the route
// from the fuzzer's bytes) and a sequence of keys, and the program runs it
// exactly as MAIN does, on the headless host, with a protocol. Every end is
// expected (the script used up, an internal error, a task number beyond the
// table); anything the sanitizers see is a fault.
//
// The program is deterministic, and this target holds it to that: the run's
// recording (PROT.keys, beside the protocol) is replayed as kvtool replay
// replays it, and the replay must write the same protocol, byte for byte,
// and end on the same screen; a difference is a fault (the target aborts).
//
// Two settings keep a game cheap enough for a million of them in ten
// minutes on every processor (make fuzz):
// - The copies of video memory rows (hundreds of thousands a game, each of
//   a fixed plane of 64 KiB at a checked address) are not range-checked a
//   second time inside memcpy and memset: that check alone cost a third of
//   each game. Every load and store of the program stays checked, and the
//   lesson and resource targets keep the check for their parsers' copies.
// - No leak check after each input (lesson_run_fuzz.flags): the program
//   keeps what a run leaves (the field's strips, the marks, the lesson) until
//   the next run starts afresh, so a run that leaves more than the one before
//   looked like a leak and was run a second time. A real leak is still
//   reported when each worker ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lesson/lesson_writer.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/screenshot.h"
#include "resources/picture.h"
#include "resources/resource_file.h"
#include "shell/exit.h"
#include "shell/recording.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// The keys a pupil and a teacher use, and a few that do nothing.
constexpr const char* kKeys[] = {
    "A",  "Z",    "'",    "/",    "Space", "S",     "X",  ";",   ".",  "KP+",   "Enter", "Home", "PgUp",
    "PgDn", "Del", "Ins", "F1",   "F2",    "F10",   "Alt+Q", "Esc", "Up", "Down", "Tab",  "Shift+Tab",
    "Q",  "B",    "F12",  "CapsLock", "Right", "Left", "Shift+A", "Ctrl+Z", "Alt+Z", "Backspace", "1",
};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// A run presses at most this many keys, so that one input stays quick: a
// pupil reaches any task through the teacher's menu in a few keys, and the
// fuzzer's many short games cover more than its few long ones would.
constexpr std::size_t kMostKeys = 32;

// Reads the input byte by byte; past its end every byte is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  bool Left() const { return at_ < size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

lesson::TaskSource MakeTask(Bytes& in) {
  lesson::TaskSource task;
  // The fields the loader reads, from the basis to the disabled levels; the
  // lengths and counts are the encoder's.
  for (int at = lesson::offset::kXUnitDx; at < lesson::offset::kConditionsLength; ++at)
    task.SetByte(at, in.Next());
  const int lines = 1 + in.Next() % 3;
  for (int i = 0; i < lines; ++i) task.AddConditionLine(i == 0 ? "Fuzz" : "line");
  const int bases = in.Next() % 6;
  for (int i = 0; i < bases; ++i)
    task.bases.push_back({static_cast<int8_t>(in.Next()), static_cast<int8_t>(in.Next()), in.Next()});
  const int points = in.Next() % 6;
  for (int i = 0; i < points; ++i) task.route.push_back({static_cast<int8_t>(in.Next()), static_cast<int8_t>(in.Next())});
  return task;
}

// A resource file with every picture the program loads, small, so that a
// run spends its time in the program and not in drawing big pictures.
std::vector<uint8_t> SmallResources() {
  const std::vector<uint8_t> palette(768, 20);
  auto pack = [&](const char* name, int width, int height) {
    std::vector<uint8_t> colours(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>((i * 7) % 16);
    const std::vector<uint8_t> decoded = resources::MakeDecodedPicture(0, 0, width, height, palette.data(), colours.data());
    return resources::PackedEntry{name, static_cast<uint32_t>(decoded.size()), resources::EncodePicture(decoded)};
  };
  std::vector<resources::PackedEntry> entries = {pack("Preview", 16, 4), pack("Sprites", 256, 80)};
  for (const char* name : {"Sea1", "Sea2", "Sea3", "Paper1", "Paper2", "Paper3"}) entries.push_back(pack(name, 16, 4));
  return resources::WriteResourceImage(entries);
}

fs::path g_folder;

void RemoveFolder() {
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(g_folder, ignored);
}

// A folder of the target's own, on a memory file system where there is one,
// with the resource file in it; it is the current directory, as a school's
// folder is for MAIN, and goes when the fuzzer ends.
bool PrepareFolder() {
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  // One folder per process: the workers of a parallel run each have theirs.
  g_folder = base / ("kv-lesson-run-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(g_folder, ec);
  if (ec) return false;
  fs::current_path(g_folder, ec);
  if (ec) return false;
  std::atexit(RemoveFolder);
  return platform::files::WriteFileSafely("KVERTI.PCD", SmallResources()).empty();
}

std::vector<uint8_t> FileBytes(const char* name) {
  std::vector<uint8_t> bytes;
  if (platform::files::ReadWholeFile(name, 64u << 20, bytes) != platform::files::ReadResult::kRead) bytes.clear();
  return bytes;
}

// Runs the program as MAIN would on the headless host; returns the screen it
// ended on.
base::IndexedImage Run(std::vector<platform::ScriptToken> script, const platform::DateTime& start, const char* protocol,
                       bool record) {
  platform::HeadlessHost host(std::move(script), start);
  shell::RunContext run;
  run.arguments = {"LESSON", protocol};
  run.host = &host;
  run.record = record;
  shell::RunOnHost(run);
  return platform::CaptureScreen();
}

}  // namespace

extern "C" const char* __asan_default_options() { return "replace_intrin=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = PrepareFolder();
  if (!ready) std::abort();

  Bytes in(data, size);
  std::vector<lesson::TaskSource> tasks;
  const int count = 1 + in.Next() % 3;
  for (int i = 0; i < count; ++i) tasks.push_back(MakeTask(in));
  if (!platform::files::WriteFileSafely("LESSON.KVE", lesson::EncodeLesson(tasks)).empty()) std::abort();

  std::string script;
  for (std::size_t n = 0; n < kMostKeys && in.Left(); ++n) script += std::string(kKeys[in.Next() % kKeyCount]) + " ";
  platform::ParsedKeyScript keys = platform::ParseKeyScript(script);
  if (!keys.ok()) std::abort();

  // Each run starts its protocol and its recording anew, so that they stay
  // small.
  std::error_code ignored;
  for (const char* name : {"PROT.TXT", "PROT.keys", "AGAIN.TXT"}) fs::remove(name, ignored);
  platform::DateTime start;
  start.year = 2026, start.month = 3, start.day = 5, start.hour = 9, start.minute = 7;
  const base::IndexedImage screen = Run(std::move(keys.tokens), start, "PROT.TXT", true);

  // A lesson that did not load has no protocol, and no recording either.
  const std::vector<uint8_t> protocol = FileBytes("PROT.TXT");
  if (protocol.empty()) return 0;
  const std::vector<uint8_t> recorded = FileBytes("PROT.keys");
  const shell::Recording recording = shell::ReadRecording(std::string(recorded.begin(), recorded.end()));
  if (recording.sessions.size() != 1 || !recording.damage.empty() || !recording.sessions[0].damage.empty()) std::abort();
  const base::IndexedImage replayed =
      Run(recording.sessions[0].tokens, recording.sessions[0].start, "AGAIN.TXT", false);
  if (FileBytes("AGAIN.TXT") != protocol) std::abort();
  if (replayed.pixels != screen.pixels || replayed.palette != screen.palette) std::abort();
  return 0;
}
