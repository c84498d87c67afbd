// kvtool replay: plays one session of a recording (PROTOCOL.keys) again on
// the headless host, with the keys at their recorded times and the clock
// giving its recorded readings, so that the protocol it writes is the one the
// session wrote, byte for byte, and its shots are the screens the pupil saw.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/digest.h"
#include "command.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "lesson_text/lesson_text.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "shell/exit.h"
#include "shell/program_resources.h"
#include "shell/recording.h"
#include "shell/startup.h"

namespace kvtool {

namespace {

namespace fs = std::filesystem;

// Returned for faults found on the command line itself, before the recording is opened. A session
// number past the file's last can only be noticed after reading, so it goes through Fail instead.
constexpr int kUsageError = 2;
constexpr const char* kName = "replay";

void PrintReplayHelp() {
  std::cout
      << Tr("Usage: kvtool replay RECORDING [--session N] [--protocol OUT.txt] [--shots DIR] [--every-key]\n"
         "                    [--until SECONDS] [--lesson LESSON]\n"
         "\n"
         "Replays one session of a recording (the PROTOCOL.keys that MAIN and kvtool play write\n"
         "beside a protocol) without a window, KVERTI.PCD from the current directory: every key\n"
         "at its recorded time, every reading of the clock as it was, so that the protocol\n"
         "written to OUT.txt is the session's own, byte for byte.\n"
         "\n"
         "Options:\n"
         "  --session N      the session to replay, 1 for the file's first (default: the last)\n"
         "  --protocol OUT   write the replay's protocol to OUT (appended to, as MAIN appends)\n"
         "  --shots DIR      a PNG of the screen in DIR at every event the protocol records (each\n"
         "                   move, each task's start and end), at the first key and at the end:\n"
         "                   DIR/key-NNNN.png is the screen on which key NNNN was pressed\n"
         "  --every-key      with --shots: a PNG at every key\n"
         "  --until SECONDS  replay only the keys taken up to SECONDS after the session's start\n"
         "  --lesson LESSON  the lesson to replay with (default: the one the recording names,\n"
         "                   looked for beside the recording, then from the current directory)\n"
         "  --help           this text\n"
         "\n"
         "A lesson whose digest is not the recorded one is refused, naming both. A damaged\n"
         "session (a line cut off, a word that is no word of a recording) is replayed up to its\n"
         "damage, which is named. Exit code 0 when the replay went as recorded, 1 when the\n"
         "recording was damaged or refused or the run took another course, 2 for a wrong\n"
         "command line.\n");
  std::cout << "\n" << ScreenLanguageHelp();
}

int UsageError(const std::string& message) {
  std::cerr << Tr("kvtool {0}: {1} (see kvtool {0} --help)", {"replay", message}) << "\n";
  return kUsageError;
}

struct Options {
  std::string recording;
  std::optional<int> session;
  std::string protocol;
  std::string shots;
  bool every_key = false;
  std::optional<int64_t> until_milliseconds;
  std::string lesson;
  std::optional<std::string> language;
};

// The headless host with the shots a replay asks for.
class ReplayHost : public platform::HeadlessHost {
 public:
  ReplayHost(std::unique_ptr<platform::ScriptSource> script, std::size_t keys, platform::DateTime start,
             std::string shots, bool every_key, std::string protocol)
      : HeadlessHost(start, std::move(script)),
        keys_(keys),
        shots_(std::move(shots)),
        every_key_(every_key),
        protocol_(std::move(protocol)) {}

 protected:
  void BeforeKey() override {
    if (shots_.empty()) return;
    std::error_code ec;
    const uintmax_t size = fs::file_size(platform::files::PathOf(protocol_), ec);
    const uintmax_t now = ec ? 0 : size;
    const bool event = now != protocol_size_;
    protocol_size_ = now;
    if (!(every_key_ || event || KeysPressed() == 0 || KeysPressed() == keys_)) return;
    std::string number = std::to_string(KeysPressed() + 1);
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    std::string error;
    if (!TakeShot(platform::files::NameOf(platform::files::PathOf(shots_) / ("key-" + number + ".png")), &error))
      std::cerr << "kvtool replay: " << error << "\n";
  }

 private:
  std::size_t keys_;
  std::string shots_;
  bool every_key_;
  // Empty only when no shots are wanted or when every key gets one; in the remaining case Replay
  // supplies a scratch file.
  std::string protocol_;
  uintmax_t protocol_size_ = 0;
};

std::optional<int64_t> ParseSeconds(const std::string& text) {
  platform::ParsedKeyScript parsed = platform::ParseKeyScript("clock@" + (text[0] == '+' ? text : "+" + text));
  if (!parsed.ok() || parsed.tokens.size() != 1) return std::nullopt;
  return parsed.tokens[0].at_milliseconds;
}

int Replay(const std::vector<std::string>& arguments) {
  // As in play: an end signal ends the run with the closing lines, however
  // late it comes.
  platform::signals::TakeUntilExit();
  Options o;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      PrintReplayHelp();
      return 0;
    }
    if (a == "--every-key") {
      o.every_key = true;
      continue;
    }
    if (a == "--session" || a == "--protocol" || a == "--shots" || a == "--until" || a == "--lesson" ||
        a == "--language") {
      if (i + 1 >= arguments.size()) return UsageError(Tr("{0} needs a value", {a}));
      const std::string& value = arguments[++i];
      if (value.empty()) return UsageError(Tr("{0} needs a value", {a}));
      if (a == "--session") {
        if (value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) == 0)
          return UsageError(Tr("--session wants a number from 1, not {0}", {platform::QuoteWord(value)}));
        o.session = std::stoi(value);
      } else if (a == "--until") {
        o.until_milliseconds = ParseSeconds(value);
        if (!o.until_milliseconds)
          return UsageError(Tr("--until wants seconds, such as 95.5, not {0}", {platform::QuoteWord(value)}));
      } else if (a == "--language") {
        o.language = value;
      } else {
        (a == "--protocol" ? o.protocol : a == "--shots" ? o.shots : o.lesson) = value;
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return UsageError(Tr("unknown option {0}", {platform::QuoteWord(a)}));
    if (!o.recording.empty()) return UsageError(Tr("one recording at a time"));
    o.recording = a;
  }
  if (o.recording.empty()) return UsageError(Tr("no recording given"));
  base::ScreenLanguage language;
  if (std::string fault; !ReadScreenLanguage(o.language, language, fault)) return UsageError(fault);
  if (o.every_key && o.shots.empty()) return UsageError(Tr("--every-key goes with --shots"));

  // The recording is read twice, in pieces: once for its sessions, then as
  // the run takes the chosen session's keys, so that a recording of any
  // length is replayed in little memory.
  std::error_code regular_error;
  shell::RecordingReader reader([](int) { return false; });
  if (!fs::is_regular_file(fs::u8path(o.recording), regular_error) || !shell::ReadRecordingFile(o.recording, reader))
    return Fail(kName, Tr("cannot read the recording {0}", {platform::QuoteWord(o.recording)}));
  const shell::Recording recording = reader.End();
  const std::string quoted = platform::QuoteWord(o.recording);
  if (!recording.damage.empty()) std::cerr << "kvtool replay: " << quoted << ": " << recording.damage << "\n";
  if (recording.sessions.empty()) return Fail(kName, Tr("{0} holds no session", {quoted}));
  const int count = static_cast<int>(recording.sessions.size());
  const int chosen = o.session.value_or(count);
  if (chosen < 1 || chosen > count)
    return Fail(kName, Tr("{0} holds sessions 1 to {1}, not a session {2}",
                          {quoted, std::to_string(count), std::to_string(chosen)}));
  const shell::RecordedSession& session = recording.sessions[static_cast<std::size_t>(chosen - 1)];
  bool damaged = !recording.damage.empty();
  if (!session.damage.empty()) {
    std::cerr << "kvtool replay: "
              << Tr("{0}: {1}: session {2} is replayed up to there", {quoted, session.damage, std::to_string(chosen)})
              << "\n";
    damaged = true;
  }

  // The lesson: as the recording names it, beside the recording first (a
  // school's folder copied elsewhere keeps the two together), then from
  // here, as the program was started.
  std::string lesson_path = o.lesson;
  if (lesson_path.empty()) {
    std::vector<std::string> candidates;
    if (platform::files::PathOf(session.lesson).is_absolute()) {
      candidates.push_back(session.lesson);
    } else {
      candidates.push_back(platform::files::NameOf(platform::files::PathOf(o.recording).parent_path() /
                                                   platform::files::PathOf(session.lesson)));
      candidates.push_back(session.lesson);
    }
    for (const std::string& c : candidates) {
      if (platform::files::FileExists(lesson::LessonFileName(c)) || platform::files::FileExists(c)) {
        lesson_path = c;
        break;
      }
    }
    if (lesson_path.empty())
      return Fail(kName, Tr("the lesson {0} of {1} is neither beside the recording nor in the current directory "
                            "(--lesson names it)",
                            {platform::QuoteWord(session.lesson), quoted}));
  }
  const std::optional<std::vector<uint8_t>> lesson_bytes = LessonBytes(lesson_path, kName);
  if (!lesson_bytes) return Fail(kName, Tr("cannot read the lesson {0}", {platform::QuoteWord(lesson_path)}));
  const uint64_t digest = base::Fnv1a64(*lesson_bytes);
  if (digest != session.digest)
    return Fail(kName, Tr("session {0} of {1} was recorded with the lesson {2} of digest fnv1a64:{3}, but {4} is "
                          "fnv1a64:{5}: not replayed",
                          {std::to_string(chosen), quoted, platform::QuoteWord(session.lesson),
                           base::DigestText(session.digest), platform::QuoteWord(lesson_path), base::DigestText(digest)}));

  // The protocol: where asked, or else a scratch file that goes afterwards.
  // The run needs one to go as recorded: without it the program makes none
  // of the recorded readings of the clock, and a key that the session found
  // by a key test behind such readings would wait for the program's next
  // wait, on another screen than the pupil's. The shots at the events look
  // at it too. A protocol that is the recording itself would write into
  // what is read.
  std::string protocol = o.protocol;
  std::optional<fs::path> scratch;
  if (!protocol.empty() && platform::files::SameFile(protocol, o.recording))
    return Fail(kName, Tr("the protocol {0} is the recording itself", {platform::QuoteWord(protocol)}));
  if (protocol.empty()) {
    const auto unique = std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}();
    scratch = fs::temp_directory_path() / ("kvtool-replay-" + std::to_string(unique) + ".txt");
    std::error_code ignored;
    fs::remove(*scratch, ignored);
    protocol = platform::files::NameOf(*scratch);
  }
  if (!o.shots.empty()) {
    std::error_code ec;
    fs::create_directories(platform::files::PathOf(o.shots), ec);
    if (ec || !fs::is_directory(platform::files::PathOf(o.shots))) return Fail(kName, Tr("cannot make the folder {0}", {platform::QuoteWord(o.shots)}));
  }

  const std::size_t keys = shell::KeysUpTo(session, o.recording, o.until_milliseconds);
  auto script = std::make_unique<shell::SessionScript>(o.recording, session, keys, o.until_milliseconds);

  // The lesson is given under the recorded name, so that the protocol's
  // first line names it as the session's did.
  const lesson::Lesson lesson = lesson::ParseLesson(*lesson_bytes);
  ReplayHost host(std::move(script), keys, session.start, o.shots, o.every_key, protocol);
  // No shot may replace what the replay reads or writes.
  host.ProtectFiles({o.recording, lesson_path, lesson::LessonFileName(lesson_path), shell::FindResourceFile("kverti.pcd"),
                     protocol});
  shell::RunContext run;
  run.arguments = {session.lesson};
  if (!protocol.empty()) run.arguments.push_back(protocol);
  run.host = &host;
  run.lesson = &lesson;
  run.record = false;
  run.language = language;
  const int code = shell::RunOnHost(run);
  std::cout.flush();
  if (scratch) {
    std::error_code ignored;
    fs::remove(*scratch, ignored);
  }

  // The run took another course than the recorded one when keys were left
  // over or the program did not read the clock where it had.
  bool diverged = false;
  if (host.KeysPressed() != keys) {
    std::cerr << "kvtool replay: "
              << Tr("the run ended after {0} of the {1} keys: it did not go as recorded",
                    {std::to_string(host.KeysPressed()), std::to_string(keys)})
              << "\n";
    diverged = true;
  } else if (!protocol.empty() && host.ClockReadingsPassed() != 0) {
    std::cerr << "kvtool replay: "
              << Tr("{0} readings of the clock were not made where recorded: the run did not go as recorded",
                    {std::to_string(host.ClockReadingsPassed())})
              << "\n";
    diverged = true;
  }
  if (code != 1 && code != 0) return code;
  return damaged || diverged ? 1 : 0;
}

}  // namespace

// The command's name is written out here, in kName and in UsageError, and the three have to agree.
KVTOOL_COMMAND_WITH_DETAILS(
    "replay", N_("replay a session of a recording (PROTOCOL.keys): its protocol again, shots of its screens"), Replay,
    N_("Keys at their recorded times, the clock's readings as recorded, so that --protocol\n"
       "OUT.txt is the session's protocol byte for byte; --shots DIR writes the screens.\n"));

}  // namespace kvtool
