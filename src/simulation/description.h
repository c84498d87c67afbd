// The chart told in words, for a pupil who cannot see it: an observer of the
// task model that turns each of its answers (a launch with the sum of the
// engines' steps, a leg sailed, a base found, a refused move, the fuel, the
// outcome) into short texts, tells each message box (the conditions, the
// events' messages) as it shows, and keeps ready where the ship is and what
// it is to reach next, for the key that repeats it. It computes nothing of
// the rules itself: every number comes from the model's own answers and
// state. Where the texts go (the page's live region, the console, speech) is
// the caller's sink.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "simulation/model/task_model.h"
#include "simulation/task_loop.h"

namespace simulation {

// One text of the description: what the chart shows, the text of a
// message box that the program shows, or the task's conditions.
struct Description {
  enum class Kind : uint8_t { kState, kMessage, kConditions };
  Kind kind = Kind::kState;
  std::string text;  // UTF-8
};

// A point as the description says it: "(3; 1)"; a coordinate that is not
// whole keeps two decimals, with a comma.
std::string DescribePoint(float x, float y);

// A line list (code page 866) as one line of UTF-8, its lines joined by
// blanks, the blanks that pad them dropped.
std::string LineListText(std::span<const uint8_t> lines);

class Describer : public ResultObserver {
 public:
  using Sink = std::function<void(const Description&)>;
  explicit Describer(Sink sink) : sink_(std::move(sink)) {}

  void TaskStarted(const Task& model) override;
  void CommandRead(Command command, const Task& model) override;
  void CommandDone(Command command, const Result& result, const Task& model) override;

  // A message box as it is shown (dialogs::SetBoxObserver): the task's
  // conditions, told as the conditions, or any other box's text, told as a
  // message. Every box is told when it shows, before it waits for its key.
  void BoxShown(std::span<const uint8_t> lines, bool conditions) const;

  // Where the ship is, the fuel and the next target, as the model stood
  // after its last answer; empty before the first task.
  const std::string& Where() const { return where_; }
  // Hands Where() to the sink again (the repeat key).
  void Repeat() const;

 private:
  void Say(Description::Kind kind, std::string text) const;
  std::string WhereText(const Task& model) const;

  Sink sink_;
  std::string where_;
  // The model as it stood when the command was read.
  SegmentSet legs_before_;
  BaseSet bases_before_;
  bool line_pending_before_ = false;
};

// The key that repeats where the ship is and the next target: F9, which
// the program itself does not use. The window host and the page take it for
// themselves (it never reaches the program) while a describer listens.
inline constexpr const char* kRepeatKeyName = "F9";

}  // namespace simulation
