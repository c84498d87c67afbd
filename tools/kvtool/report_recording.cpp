// The report's reading of the recordings: every session replayed by the
// program itself on the headless host, as kvtool replay does, with a watcher
// of the task model's answers. The program consumes the keys as it did for
// the pupil (a message box takes its key, a menu its keys), so each command
// the model answers is the one the pupil's key carried, and no rule of the
// tasks is written twice.
#include "report_recording.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "base/digest.h"
#include "base/message_catalog.h"
#include "lesson/task.h"
#include "platform/files.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "shell/exit.h"
#include "shell/program_resources.h"
#include "shell/recording.h"
#include "shell/startup.h"
#include "simulation/task_loop.h"

namespace kvtool::report {

namespace {

namespace fs = std::filesystem;
using simulation::Step;

// The most keys of a session that the page's replay of it is given.
constexpr std::size_t kMaxPageReplayKeys = 100000;

// Collects the facts of each attempt as the task loop reports the model's
// answers, on the replay's virtual clock.
class Watcher : public simulation::ResultObserver {
 public:
  explicit Watcher(const platform::HeadlessHost& host) : host_(host) {}

  std::vector<RecordedAttempt> attempts;

  void TaskStarted(const simulation::Task&) override {
    attempts.emplace_back();
    attempts.back().FirstKey = host_.KeysPressed();
    ended_ = false;
    last_ = platform::CurrentHost().Now();
  }

  // The last attempt, when the session ended in its middle, ends with the
  // session's last key.
  void SessionEnded() {
    if (!attempts.empty() && !ended_) attempts.back().LastKey = host_.KeysPressed();
  }

  // A launch is judged before the model makes it: where the ship stands and
  // which legs and bases are still to do. A pupil's step is only placed.
  void CommandRead(simulation::Command command, const simulation::Task& model) override {
    pending_.reset();
    using simulation::Command;
    int a = model.Level(simulation::Engine::kLeft), b = model.Level(simulation::Engine::kRight);
    Pending p;
    if (model.Modes().PupilStepMode) {
      // A pupil's step: where it goes, and no levels to judge.
      switch (command) {
        case Command::kLeftUp: a = 1, b = 0; break;
        case Command::kLeftDown: a = -1, b = 0; break;
        case Command::kRightUp: a = 0, b = 1; break;
        case Command::kRightDown: a = 0, b = -1; break;
        default: return;
      }
      p.findings.findings = {simulation::Finding::kNotApplicable};
    } else if (command == Command::kLaunch) {
      p.findings = simulation::FindingsOfLaunch(model, a, b);
    } else {
      return;
    }
    const simulation::Task::Landing landing =
        model.LandingOf(static_cast<int8_t>(a), static_cast<int8_t>(b));
    p.from_x = static_cast<int>(std::lround(model.Ship().x));
    p.from_y = static_cast<int>(std::lround(model.Ship().y));
    p.to_x = static_cast<int>(std::lround(landing.x));
    p.to_y = static_cast<int>(std::lround(landing.y));
    pending_ = p;
  }

  void CommandDone(simulation::Command, const simulation::Result& result, const simulation::Task& model) override {
    if (attempts.empty()) return;
    RecordedAttempt& a = attempts.back();
    bool launched = false, refused = false;
    simulation::Step refusal;
    for (const Step& step : result.steps) {
      switch (step.kind) {
        case Step::Kind::kSlideShip: launched = true; break;
        case Step::Kind::kNotice:
          if (step.notice == simulation::Notice::kPredictFirst) {
            refused = true;
            refusal = step;
          }
          if (step.notice == simulation::Notice::kOffTheEdge) launched = true;
          break;
        case Step::Kind::kHelp: ++a.Help; break;
        case Step::Kind::kConditions: ++a.Conditions; break;
        default: break;
      }
    }
    if (result.outcome == simulation::TaskOutcome::kReset) a.Restarted = true;
    if (result.outcome) {
      a.LastKey = host_.KeysPressed();
      ended_ = true;
    }
    if (!launched && !refused) return;
    const platform::DateTime now = platform::CurrentHost().Now();
    RecordedLaunch launch;
    launch.Milliseconds = platform::MillisecondsBetween(last_, now);
    last_ = now;
    launch.Step = model.Modes().PupilStepMode;
    launch.Left = model.Level(simulation::Engine::kLeft);
    launch.Right = model.Level(simulation::Engine::kRight);
    launch.Refused = refused;
    launch.Key = host_.KeysPressed();
    if (refused) {
      // The model tells where the aid pointed and where the ship would have gone.
      launch.AimX = static_cast<int>(refusal.to.x);
      launch.AimY = static_cast<int>(refusal.to.y);
      launch.LandX = refusal.cell.X;
      launch.LandY = refusal.cell.Y;
      ++a.Refused;
      // Nothing moved: the model is still as it was before the launch.
      launch.Findings = simulation::FindingsOfPrediction(
          model, launch.Left, launch.Right,
          simulation::Cell{static_cast<int16_t>(launch.AimX), static_cast<int16_t>(launch.AimY)});
      launch.FromX = static_cast<int>(std::lround(model.Ship().x));
      launch.FromY = static_cast<int>(std::lround(model.Ship().y));
      launch.ToX = launch.LandX;
      launch.ToY = launch.LandY;
    } else if (pending_) {
      launch.Findings = pending_->findings;
      launch.FromX = pending_->from_x;
      launch.FromY = pending_->from_y;
      launch.ToX = pending_->to_x;
      launch.ToY = pending_->to_y;
    }
    ++a.LaunchCount;
    if (a.Launches.size() < kMaxListedLaunches) a.Launches.push_back(launch);
  }

 private:
  struct Pending {
    simulation::LaunchFindings findings;
    int from_x = 0, from_y = 0, to_x = 0, to_y = 0;
  };
  std::optional<Pending> pending_;  // the launch being made
  const platform::HeadlessHost& host_;
  platform::DateTime last_;
  bool ended_ = false;
};

std::string TwoDigits(int n) {
  std::string digits = n < 10 ? "0" : "";
  digits += std::to_string(n);
  return digits;
}

// The run as the protocol's first line dates it: the session's start plus
// its first reading of the clock.
void DateRun(const shell::RecordedSession& session, RecordedRun& run) {
  const int64_t first = session.first_clock.value_or(0);
  const platform::DateTime& s = session.start;
  const int64_t at = ((s.hour * 60 + s.minute) * 60 + s.second) * int64_t{1000} + s.hundredths * 10 + first;
  run.Date = TwoDigits(s.day) + "." + TwoDigits(s.month) + "." + std::to_string(s.year);
  run.StartTime = at / 1000;
}

// The session's words as the replay takes them, its keys kept for the
// page's replay while there are not too many.
class KeptKeys : public platform::ScriptSource {
 public:
  KeptKeys(const std::string& path, const shell::RecordedSession& session) : script_(path, session, session.keys) {}
  bool More(std::deque<platform::ScriptToken>& out) override {
    const std::size_t from = out.size();
    if (!script_.More(out)) return false;
    for (std::size_t i = from; i < out.size(); ++i) {
      const platform::ScriptToken& token = out[i];
      if (token.kind != platform::ScriptToken::Kind::kKey) continue;
      at_ = token.at_milliseconds.value_or(at_);
      if (keys.size() < kMaxPageReplayKeys) keys.push_back({token.text, at_});
    }
    return true;
  }
  std::vector<RecordedKey> keys;

 private:
  shell::SessionScript script_;
  int64_t at_ = 0;
};

void ReplaySession(const shell::RecordedSession& session, const std::string& path, const lesson::Lesson& lesson,
                   RecordedRun& run) {
  // The protocol the replay writes, so that the program reads its clock as
  // it did: a scratch file that goes afterwards.
  const auto unique = std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}();
  const fs::path scratch = fs::temp_directory_path() / ("kvtool-report-" + std::to_string(unique) + ".txt");
  std::error_code ignored;
  fs::remove(scratch, ignored);

  const std::size_t keys = session.keys;
  auto source = std::make_unique<KeptKeys>(path, session);
  KeptKeys& kept = *source;
  platform::HeadlessHost host(session.start, std::move(source));
  Watcher watcher(host);
  std::string failure;
  {
    // The lesson under the recorded name, so that the program runs as it
    // did; what it says at its end is the replay's, not the report's.
    std::ostringstream said;
    shell::RunContext program;
    program.arguments = {session.lesson, platform::files::NameOf(scratch)};
    program.host = &host;
    program.lesson = &lesson;
    program.record = false;
    program.model_observer = &watcher;
    program.console = &said;
    try {
      shell::RunMain(program);
    } catch (const shell::ProgramExit&) {
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  fs::remove(scratch, ignored);
  watcher.SessionEnded();

  run.Attempts = std::move(watcher.attempts);
  if (!failure.empty())
    run.Problem = base::Tr("the replay of the recording broke off: {0}", {failure});
  else if (host.KeysPressed() != keys)
    run.Problem = base::Tr("the replay went another way than the recording after key {0} of {1}",
                           {std::to_string(host.KeysPressed()), std::to_string(keys)});
  else if (!session.damage.empty())
    run.Problem =
        base::Tr("the recording is damaged ({0}); what was recorded before the damage is shown", {session.damage});
  // Replayed as recorded, up to a damage: the page can replay its attempts,
  // when they are not too long for it.
  if (failure.empty() && host.KeysPressed() == keys && keys <= kMaxPageReplayKeys) run.Keys = std::move(kept.keys);
}

}  // namespace

Recordings ReadRecordingBeside(const std::string& protocol, const std::vector<uint8_t>& lesson_bytes, int& budget) {
  Recordings result;
  const std::string name = shell::RecordingNameFor(protocol);
  if (name.empty() || !platform::files::FileExists(name)) return result;
  result.File = name;
  // Read in pieces, for its sessions; each replay reads its session again.
  shell::RecordingReader reader([](int) { return false; });
  std::error_code regular_error;
  if (!fs::is_regular_file(fs::u8path(name), regular_error) || !shell::ReadRecordingFile(name, reader)) {
    result.Problem = base::Tr("the recording {0} cannot be read", {name});
    return result;
  }
  const shell::Recording recording = reader.End();
  const lesson::Lesson lesson = lesson::ParseLesson(lesson_bytes);
  const uint64_t digest = lesson.digest;
  for (const shell::RecordedSession& session : recording.sessions) {
    RecordedRun run;
    DateRun(session, run);
    if (session.digest != digest) {
      run.Problem = base::Tr("recorded with another lesson (fnv1a64:{0}, while this lesson is fnv1a64:{1})",
                             {base::DigestText(session.digest), base::DigestText(digest)});
    } else if (budget <= 0) {
      run.Problem =
          base::Tr("not replayed: a report replays at most {0} sessions", {std::to_string(kMaxReplayedSessions)});
    } else {
      --budget;
      ReplaySession(session, name, lesson, run);
    }
    result.Runs.push_back(std::move(run));
  }
  return result;
}

}  // namespace kvtool::report
