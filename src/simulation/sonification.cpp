// The sonifier: the cues of each answer of the model, in the order a pupil
// hears them.
#include "simulation/sonification.h"

#include <cstdlib>

namespace simulation {

using Cue = base::SoundCue;

// Takes the sets of legs and bases still left before the model acts, so that CommandDone can tell
// what this one command removed.
void Sonifier::CommandRead(Command /*command*/, const Task& model) {
  legs_before_ = model.RemainingLegs();
  bases_before_ = model.RemainingBases();
}

void Sonifier::CommandDone(Command command, const Result& result, const Task& model) {
  std::vector<Cue> cues;
  const bool pupils = model.Modes().PupilStepMode;
  for (const Step& step : result.steps) {
    switch (step.kind) {
      case Step::Kind::kGauge: cues.push_back({Cue::Kind::kLevel, step.number}); break;
      case Step::Kind::kSlideShip:
        if (pupils) {
          // The side comes from the command, not from the step; a command other than the two left
          // ones clicks as right.
          const bool left = command == Command::kLeftUp || command == Command::kLeftDown;
          cues.push_back({left ? Cue::Kind::kLeftClick : Cue::Kind::kRightClick, 1});
        } else {
          // The count ignores the sign: a level of -3 gives three clicks, as 3 does, and 0 gives
          // none.
          for (int i = 0; i < std::abs(model.Level(Engine::kLeft)); ++i) cues.push_back({Cue::Kind::kLeftClick, 1});
          for (int i = 0; i < std::abs(model.Level(Engine::kRight)); ++i) cues.push_back({Cue::Kind::kRightClick, 1});
        }
        break;
      case Step::Kind::kNotice:
        if (step.notice == Notice::kOffTheEdge) cues.push_back({Cue::Kind::kEdge, 0});
        if (step.notice == Notice::kFuelOut) cues.push_back({Cue::Kind::kFuelOut, 0});
        break;
      default: break;
    }
  }
  // Keeps what was left before and is gone now: {1, 2, 3} before and {1, 3} after leaves {2}.
  // Several bases removed at once still give one cue.
  if ((legs_before_ & ~model.RemainingLegs()).any()) cues.push_back({Cue::Kind::kLegDone, 0});
  if ((bases_before_ & ~model.RemainingBases()).any()) cues.push_back({Cue::Kind::kBase, 0});
  // An empty std::function throws when called, hence the test of the sink.
  if (!cues.empty() && sink_) sink_(cues);
}

}  // namespace simulation
