// The chart by ear: an observer of the task model that turns its answers
// into sound cues. A gauge's new level sounds as a pitch; a launch as one
// click per unit of each engine, the left engine's low and the right one's
// high, so that the two components are heard apart; a pupil's step as one
// click of that pupil's engine; then a leg sailed, a base reached or found,
// a move refused at the field's edge, the fuel out. Like the describer, it
// computes no rule: the levels and what happened are the model's.
#pragma once

#include <functional>
#include <vector>

#include "base/sound.h"
#include "simulation/task_loop.h"

namespace simulation {

class Sonifier : public ResultObserver {
 public:
  using Sink = std::function<void(const std::vector<base::SoundCue>&)>;
  explicit Sonifier(Sink sink) : sink_(std::move(sink)) {}

  void TaskStarted(const Task& /*model*/) override {}
  void CommandRead(Command command, const Task& model) override;
  void CommandDone(Command command, const Result& result, const Task& model) override;

 private:
  Sink sink_;
  SegmentSet legs_before_;
  BaseSet bases_before_;
};

}  // namespace simulation
