// kvtool play: runs the executor exactly as MAIN runs it, but on the headless
// host, with keys from a script, shots as PNG files and a virtual clock, so
// that a lesson can be played through and its protocol compared.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/access_options.h"
#include "command.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "shell/exit.h"
#include "shell/program_resources.h"
#include "shell/recording.h"
#include "shell/startup.h"
#include "base/sound.h"
#include "simulation/description.h"
#include "simulation/sonification.h"
#include "simulation/speech_text.h"
#include "simulation/task_loop.h"
#include "translate.h"

namespace kvtool {

namespace {

constexpr int kUsageError = 2;

void PrintPlayHelp() {
  std::cout << Tr(
      "Usage: kvtool play [--keys FILE | --keys-text TEXT] [--start \"YYYY-MM-DD HH:MM:SS\"] [--] LESSON [PROTOCOL]\n"
      "\n"
      "Runs the executor exactly as MAIN would with LESSON [PROTOCOL] (KVERTI.PCD from the\n"
      "current directory or beside kvtool, the same console messages, the same exit code),\n"
      "without a window. No shot replaces the lesson, the key script, KVERTI.PCD or the\n"
      "protocol.\n"
      "A LESSON ending in .toml is a lesson text: it is compiled in memory first, its\n"
      "warnings printed, and a text that does not compile ends the play with exit code 1.\n"
      "\n"
      "Options:\n"
      "  --keys FILE        the key script, read from FILE\n"
      "  --keys-text TEXT   the key script, given on the command line\n"
      "  --start TIME       the clock's start, \"YYYY-MM-DD HH:MM:SS\" (default: now)\n"

      "  --help             this text\n"
      "  --                 the end of the options: a LESSON that begins with - follows\n"
      "\n"
      "The key script:\n"
      "  A list of words separated by blanks and line ends; # starts a comment up to the\n"
      "  end of its line. A key word is a key name, optionally with modifiers: Shift+,\n"
      "  Ctrl+, Alt+ in any combination (Alt+Q, Shift+Tab). Key names:\n"
      "    A..Z  0..9  ' / ; .  Space Enter Esc Backspace Tab CapsLock\n"
      "    Ins Del Home End PgUp PgDn Up Down Left Right KP+ F1..F12\n"
      "  Each key word is pressed and released (its real scan codes, with E0h where the\n"
      "  real key sends it; the modifiers pressed before and released after) when the\n"
      "  program next waits for a key.\n"
      "  shot:PATH writes the visible picture as a 640 x 480 indexed PNG (palette index =\n"
      "  colour number 0..15, the palette colours from the DAC) at the moment the program\n"
      "  next waits for a key.\n"
      "  A recording (PROTOCOL.keys, which MAIN and play write beside the protocol) is a\n"
      "  key script too: \"@+SECONDS\" before a key sets the clock to that time since the\n"
      "  session's start when the key is pressed; \"test:N\" before it presses it at the\n"
      "  program's N-th key test since the previous key instead of its next wait;\n"
      "  \"clock@+SECONDS\" is what the program's next reading of the clock gives;\n"
      "  \"session:START lesson:NAME fnv1a64:DIGEST\" begins a session: its START is the\n"
      "  clock's start when --start is not given, and a second session ends the run\n"
      "  (kvtool replay plays any session of a recording).\n"
      "  When the script is used up and the program waits for a key, the run ends as a\n"
      "  closed window ends it: the protocol is closed and \"Ok.\" printed (exit code 1).\n"
      "  A script with an unknown word is refused before the run with a message naming\n"
      "  the word (exit code 2).\n"
      "\n"
      "The clock:\n"
      "  Frames and delays take no real time. The clock starts at --start (default: the\n"
      "  recording's session start, else now) and advances 1/60 s per frame and by each\n"
      "  delay, so that a protocol made with --start is the same on every run.\n"
      "\n"
      "The recording:\n"
      "  With a PROTOCOL, the keys the program takes and its clock's readings go to\n"
      "  PROTOCOL.keys beside it (the protocol's extension replaced), as MAIN writes them.\n");
  std::cout << Tr(
      "\n"
      "The description (--describe):\n"
      "  The chart told in words, as a pupil who cannot see it hears it, one text a line\n"
      "  on the standard output: each task's start, each move and what it did, each\n"
      "  message. The key F9 (alone) then repeats where the ship is and the next target\n"
      "  instead of reaching the program. With --spoken, each text as it is spoken (the\n"
      "  keys' names as keys: \"key A\", \"key quote\").\n");
  std::cout << Tr(
      "\n"
      "The pupil's options, as MAIN takes them (all off unless given):\n"
      "  --high-contrast    colours of high contrast\n"
      "  --dashed-steps     the right pupil's steps dashed as well as in their colour\n"
      "  --thrust-numbers   each gauge's level written as a number under it\n"
      "  --sounds-wav FILE  the sounds MAIN --sounds plays, one after another, into a WAV\n"
      "                     file (16-bit mono, 22050 Hz)\n");
  std::cout << "\n" << ScreenLanguageHelp();
}

int UsageError(const std::string& message) { return UsageFault("play", message, kUsageError); }

// What a key script's file holds, read through once in pieces: the first
// session's start, the shots, and the keys before each session's header
// and the end (for the clock readings that no key follows).
struct ScriptSummary {
  std::optional<platform::DateTime> session_start;
  std::set<std::string> shots;
  std::vector<std::size_t> keys = {0};
};

// Reads the file through a key script reader, handing each piece's words to
// `take`; none when the name opens no regular file that can be read through
// (a folder, a device that never ends, a missing file), otherwise the
// reader's error (empty when the script is good).
std::optional<std::string> ReadScriptFile(const std::string& path,
                                          const std::function<void(std::vector<platform::ScriptToken>&)>& take) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  platform::KeyScriptReader reader;
  std::vector<char> buffer(1u << 16);
  std::vector<platform::ScriptToken> tokens;
  bool good = true;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n == 0) break;
    good = reader.Read(std::string_view(buffer.data(), n), tokens);
    take(tokens);
    tokens.clear();
    if (!good) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  if (good && reader.End(tokens)) take(tokens);
  return reader.Error();
}

// The words of a key script's file, read again as the run takes them.
class ScriptFile : public platform::ScriptSource {
 public:
  ScriptFile(std::string path, std::vector<std::size_t> keys) : path_(std::move(path)), keys_(std::move(keys)) {}
  ~ScriptFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool More(std::deque<platform::ScriptToken>& out) override {
    using Kind = platform::ScriptToken::Kind;
    if (file_ == nullptr && !done_) file_ = std::fopen(path_.c_str(), "rb");
    std::vector<platform::ScriptToken> tokens;
    while (tokens.empty() && !done_ && file_ != nullptr) {
      const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      if (n == 0) {
        reader_.End(tokens);
        done_ = true;
      } else if (!reader_.Read(std::string_view(buffer_.data(), n), tokens)) {
        done_ = true;  // the file changed since it was checked
      }
    }
    for (platform::ScriptToken& token : tokens) {
      if (token.kind == Kind::kSession && segment_ + 1 < keys_.size()) {
        ++segment_;
        given_ = 0;
      }
      if (token.kind == Kind::kKey) ++given_;
      if (token.kind == Kind::kClock) token.key_follows = given_ < keys_[segment_];
      out.push_back(std::move(token));
    }
    return !tokens.empty();
  }

 private:
  std::string path_;
  std::vector<std::size_t> keys_;
  std::size_t segment_ = 0, given_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_ = std::vector<char>(1u << 16);
  platform::KeyScriptReader reader_;
  bool done_ = false;
};

int Play(const std::vector<std::string>& arguments) {
  // SIGINT, SIGTERM and SIGHUP end the run as a closed window does, with
  // the protocol's closing lines; taken first, so that one that comes while
  // a long script is read still lets the run begin and end properly, and
  // kept until the process exits, so that one that comes while the run is
  // closed does not end kvtool by the signal.
  platform::signals::TakeUntilExit();
  std::optional<std::string> keys_file;
  std::optional<std::string> keys_text;
  std::optional<std::string> start_text;
  bool describe = false;
  static bool spoken = false;
  std::optional<std::string> sounds_wav;
  base::AccessOptions access;
  // After the lesson every word is the program's, so that a protocol whose
  // name begins with "-" can be given; "--" lets a lesson so named come.
  Options options;
  std::optional<std::string> language_text;
  options.Value("--keys", &keys_file).Value("--keys-text", &keys_text).Value("--start", &start_text).Flag("--describe", &describe)
      .Value("--language", &language_text)
      .Flag("--spoken", &spoken)
      .Value("--sounds-wav", &sounds_wav)
      .Flag("--high-contrast", &access.high_contrast)
      .Flag("--dashed-steps", &access.dashed_steps)
      .Flag("--thrust-numbers", &access.thrust_numbers).DashWordsAfterPlain();
  if (const std::optional<int> end = ReadOptions(options, arguments, "play", PrintPlayHelp, kUsageError)) return *end;
  const std::vector<std::string>& program_arguments = options.Plain();
  base::ScreenLanguage language;
  if (std::string fault; !ReadScreenLanguage(language_text, language, fault)) return UsageError(fault);
  if (keys_file && keys_text) return UsageError(Tr("--keys and --keys-text exclude each other"));

  // A script's file is read in pieces, once to check it and again as the
  // run takes its keys, so that a script of any length runs in little
  // memory; a script on the command line is read whole.
  ScriptSummary summary;
  platform::ParsedKeyScript script;
  auto summarise = [&summary](std::vector<platform::ScriptToken>& tokens) {
    for (const platform::ScriptToken& token : tokens) {
      if (token.kind == platform::ScriptToken::Kind::kSession) {
        if (!summary.session_start) summary.session_start = token.start;
        summary.keys.push_back(0);
      }
      if (token.kind == platform::ScriptToken::Kind::kKey) ++summary.keys.back();
      if (token.kind == platform::ScriptToken::Kind::kShot) summary.shots.insert(token.path);
    }
  };
  if (keys_file) {
    const std::optional<std::string> error = ReadScriptFile(*keys_file, summarise);
    if (!error) return UsageError(Tr("cannot read the key script {0}", {platform::QuoteWord(*keys_file)}));
    if (!error->empty()) return UsageError(Tr("key script: {0}", {*error}));
  } else {
    script = platform::ParseKeyScript(keys_text.value_or(""));
    if (!script.ok()) return UsageError(Tr("key script: {0}", {script.error}));
    summarise(script.tokens);
  }
  if (program_arguments.empty()) return UsageError(Tr("no lesson file given"));

  platform::DateTime start = platform::SystemNow();
  if (start_text && !platform::ParseDateTime(*start_text, start)) {
    return UsageError(
        Tr("--start wants \"YYYY-MM-DD HH:MM:SS\", a real date and time, not {0}", {platform::QuoteWord(*start_text)}));
  }
  // A recording names its session's start; without --start the clock
  // starts there, so that its times are those of the session.
  if (!start_text && summary.session_start) start = *summary.session_start;

  // No shot may replace a file the run reads or its protocol: refused
  // before the run, for the files that are there; during the run the host
  // refuses a shot of a file made since (the protocol).
  std::vector<std::string> inputs = {lesson::LessonFileName(program_arguments[0]), shell::FindResourceFile("kverti.pcd")};
  if (keys_file) inputs.push_back(*keys_file);
  if (program_arguments.size() >= 2) {
    if (keys_file && platform::files::SameFile(platform::files::ResolveName(program_arguments[1]), *keys_file))
      return UsageError(Tr("the protocol {0} is the key script", {platform::QuoteWord(program_arguments[1])}));
    inputs.push_back(program_arguments[1]);
    // The run's recording goes beside its protocol: neither may it be the
    // key script, nor may a shot replace it.
    const std::string recording = shell::RecordingNameFor(platform::files::ResolveName(program_arguments[1]));
    if (!recording.empty()) {
      if (keys_file && platform::files::SameFile(platform::files::ResolveName(recording), *keys_file))
        return UsageError(Tr("the protocol's recording {0} is the key script", {platform::QuoteWord(recording)}));
      inputs.push_back(recording);
    }
  }
  for (const std::string& shot : summary.shots) {
    const std::string refusal = platform::files::OutputRefusal(shot, inputs);
    if (!refusal.empty()) return UsageError("shot:" + refusal);
  }

  // A lesson text is compiled before the run; its faults end the play as a
  // wrong command line does.
  std::optional<lesson::Lesson> compiled;
  if (!LessonTextForRun(program_arguments[0], "play", compiled)) return 1;

  platform::HeadlessHost host =
      keys_file ? platform::HeadlessHost(start, std::make_unique<ScriptFile>(*keys_file, summary.keys))
                : platform::HeadlessHost(std::move(script.tokens), start);
  host.ProtectFiles(inputs);
  shell::RunContext run;
  run.arguments = program_arguments;
  run.host = &host;
  run.language = language;
  if (compiled) run.lesson = &*compiled;
  // The description goes to the console as the model answers, in the order
  // a pupil hears it; F9 repeats the last state.
  static simulation::Describer* g_describer = nullptr;
  simulation::Describer describer([](const simulation::Description& d) {
    std::cout << (spoken ? simulation::SpokenText(d.text) : d.text) << "\n";
  });
  // The sounds, one answer after another, into one WAV file at the end.
  std::vector<int16_t> samples;
  simulation::Sonifier sounds([&samples](const std::vector<base::SoundCue>& cues) {
    const std::vector<int16_t> more = base::RenderCues(cues);
    samples.insert(samples.end(), more.begin(), more.end());
  });
  simulation::ObserverGroup observers;
  if (describe) {
    g_describer = &describer;
    observers.Add(&describer);
    platform::SetRepeatHandler([] { g_describer->Repeat(); });
    dialogs::SetBoxObserver(
        [](std::span<const uint8_t> lines, bool conditions) { g_describer->BoxShown(lines, conditions); });
  }
  if (sounds_wav) observers.Add(&sounds);
  if (!observers.empty()) run.model_observer = &observers;
  base::SetAccess(access);
  int code = shell::RunOnHost(run);
  base::SetAccess({});
  if (describe) {
    dialogs::SetBoxObserver(nullptr);
    platform::SetRepeatHandler(nullptr);
    g_describer = nullptr;
  }
  if (sounds_wav) {
    const std::vector<uint8_t> wav = base::EncodeWav(samples);
    std::ofstream out(std::filesystem::u8path(*sounds_wav), std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    if (!out) {
      std::cerr << Tr("kvtool play: cannot write the sounds to {0}", {platform::QuoteWord(*sounds_wav)}) << "\n";
      if (code == 0) code = 1;
    }
  }
  std::cout.flush();
  return code;
}

}  // namespace

KVTOOL_COMMAND_WITH_DETAILS("play", N_("run a lesson without a window: keys from a script, shots, a virtual clock"),
                            Play,
                            N_("The script's words: key names (A..Z, 0..9, ' / ; . Space Enter Esc Backspace Tab\n"
                               "CapsLock Ins Del Home End PgUp PgDn Up Down Left Right KP+ F1..F12), optionally\n"
                               "with Shift+, Ctrl+, Alt+; shot:PATH writes a 640 x 480 indexed PNG; # starts a\n"
                               "comment. Keys are pressed when the program next waits for one; a used-up script\n"
                               "ends the run as a closed window does (\"Ok.\"); an unknown word is refused with\n"
                               "exit code 2. The clock starts at --start and advances 1/60 s per frame and by\n"
                               "each delay, so that protocols repeat exactly.\n"));

}  // namespace kvtool
