// The describer: the model's answers and state in the chart's own words.
#include "simulation/description.h"

#include <cmath>
#include <cstdio>

#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/text.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "simulation/description_texts.h"

namespace simulation {

namespace text = describe_text;

namespace {

// The texts in the run's screen language.
std::string Tr(const char* russian) { return std::string(base::SaidOnScreen(russian)); }
// The values are views, and callers pass temporaries such as std::to_string results, which live
// only until the end of the calling expression; the text is therefore built here at once and
// returned as a string of its own.
std::string Tr(const char* russian, std::initializer_list<std::string_view> values) {
  return base::SaidOnScreen(russian, values);
}

std::string Number(long double v) {
  if (v == std::nearbyint(v)) return std::to_string(static_cast<long long>(v));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2Lf", v);
  std::string out = buffer;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string Vector(int x, int y) { return Tr(text::kPoint, {std::to_string(x), std::to_string(y)}); }

// "3·(1; 0)": a level times an engine's step.
std::string Term(int level, int x, int y) { return Tr(text::kTerm, {std::to_string(level), Vector(x, y)}); }

// An empty sentence leaves the text untouched, so callers can pass parts that may be missing and
// never get a doubled or leading space.
void Append(std::string& out, const std::string& sentence) {
  if (sentence.empty()) return;
  if (!out.empty()) out += ' ';
  out += sentence;
}

// The launch with levels (l, r): the sum of the engines' steps times their
// levels, and the drift, equal to the model's displacement.
std::string LaunchText(const Task& model, int8_t l, int8_t r) {
  const lesson::TaskRecord& record = model.Data().record;
  std::string sum = Term(l, record.LeftStepX(), record.LeftStepY()) + " + " +
                    Term(r, record.RightStepX(), record.RightStepY());
  // The drift term is left out only when both of its parts are zero; a drift of (0; -1) is still
  // written.
  if (record.DriftX() != 0 || record.DriftY() != 0)
    sum += " + " + Tr(text::kDriftTerm, {Vector(record.DriftX(), record.DriftY())});
  // The total is asked of ShipDisplacement, not added up from the terms above, so a change to the
  // rule of motion there has to be matched in the sum's wording here.
  const Displacement d = ShipDisplacement(record, l, r);
  return Tr(text::kLaunch, {std::to_string(l), std::to_string(r), sum, Vector(d.Dx, d.Dy)});
}

// A pupil's step: +1 or -1 times that pupil's engine step.
std::string PupilStepText(const Task& model, Command command) {
  const lesson::TaskRecord& record = model.Data().record;
  // Expects one of the four step commands: any other would read as the right pupil's step of -1.
  // For example kLeftDown gives the term -1 times the left step.
  const bool left = command == Command::kLeftUp || command == Command::kLeftDown;
  const int sign = command == Command::kLeftUp || command == Command::kRightUp ? 1 : -1;
  const std::string term = left ? Term(sign, record.LeftStepX(), record.LeftStepY())
                                : Term(sign, record.RightStepX(), record.RightStepY());
  return Tr(left ? text::kLeftPupilStep : text::kRightPupilStep, {term});
}

const char* OutcomeText(TaskOutcome outcome) {
  switch (outcome) {
    case TaskOutcome::kSolved: return text::kSolved;
    case TaskOutcome::kFuelOut: return text::kFuelOut;
    case TaskOutcome::kEndOfWork: return text::kEndOfWork;
    case TaskOutcome::kReset: return text::kReset;
    case TaskOutcome::kPreviousTask: return text::kPreviousTask;
    case TaskOutcome::kTaskByNumber: return text::kTaskByNumber;
    case TaskOutcome::kNextTask: return text::kNextTask;
  }
  // Reached only by a value outside the cases above; the switch has no default, so a compiler can
  // warn when a new outcome is left without a text.
  return text::kSolved;
}

bool MovesShip(Command command) {
  switch (command) {
    case Command::kLaunch:
    case Command::kLeftUp:
    case Command::kLeftDown:
    case Command::kRightUp:
    case Command::kRightDown: return true;
    default: return false;
  }
}

}  // namespace

std::string DescribePoint(float x, float y) { return Tr(text::kPoint, {Number(x), Number(y)}); }

// Joins the lines of a box into one running text. A zero byte ends a line, kListEnd or the end of
// the span ends the list, and '~' is dropped. The lines "  Go ~N~orth", "   " and "now" become "Go
// North now".
std::string LineListText(std::span<const uint8_t> lines) {
  std::string out;
  std::string line;
  auto flush = [&] {
    // A line that is empty or all spaces has no first character to find and adds nothing, not even
    // a separator.
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      const std::size_t last = line.find_last_not_of(' ');
      if (!out.empty()) out += ' ';
      // Both ends are inclusive, hence the + 1: in "  ab " first is 2 and last is 3, so two
      // characters are taken.
      out += line.substr(first, last - first + 1);
    }
    line.clear();
  };
  for (uint8_t byte : lines) {
    if (byte == dialogs::kListEnd) break;
    if (byte == 0) {
      flush();
      continue;
    }
    if (byte != '~') line.push_back(static_cast<char>(byte));
  }
  // Takes a last line that had no zero byte after it; when the list ended cleanly the line is
  // empty and this does nothing.
  flush();
  // The conversion waits until the end because the trimming and the tests above work on single
  // bytes of the code page.
  return base::ToUtf8(out);
}

// Without a sink, or with an empty text, nothing is sent, so callers need not check for either.
void Describer::Say(Description::Kind kind, std::string text) const {
  if (sink_ && !text.empty()) sink_(Description{kind, std::move(text)});
}

// Sends the state text saved by the last TaskStarted or CommandDone; the model is not asked again.
void Describer::Repeat() const { Say(Description::Kind::kState, where_); }

std::string Describer::WhereText(const Task& model) const {
  const lesson::TaskModes& modes = model.Modes();
  std::string out = Tr(text::kShipAt, {DescribePoint(model.Ship().x, model.Ship().y)});
  if (!modes.PupilStepMode)
    Append(out, Tr(text::kLevels, {std::to_string(model.Level(Engine::kLeft)),
                                   std::to_string(model.Level(Engine::kRight))}));
  if (modes.FuelInUse) Append(out, Tr(text::kFuel, {std::to_string(model.Fuel())}));
  // In pupil step mode the text ends here: neither engine levels nor remaining targets are told.
  if (modes.PupilStepMode) return out;
  std::string targets;
  const std::vector<Task::Target> all = model.Targets();
  // A leg's first point, when the ship is not on it, comes before its end.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Task::Target& t : all) {
      // Pass 0 lets through only leg starts and pass 1 only the rest, each in the model's order:
      // base 2, end of leg 1, start of leg 1 comes out as the start, base 2, the end.
      if ((pass == 0) != t.leg_start) continue;
      const std::string at = Vector(t.at.X, t.at.Y);
      // A base number of 0 marks a target that belongs to a leg, so the base is tested first.
      const std::string one = t.base != 0 ? Tr(text::kBaseTarget, {std::to_string(t.base), at})
                              : t.leg_start ? Tr(text::kLegStart, {std::to_string(t.leg), at})
                                            : Tr(text::kLegEnd, {std::to_string(t.leg), at});
      if (!targets.empty()) targets += Tr(text::kTargetsJoin);
      targets += one;
    }
  }
  Append(out, targets.empty() ? std::string(Tr(text::kNothingLeft)) : Tr(text::kNextTarget, {targets}));
  return out;
}

void Describer::TaskStarted(const Task& model) {
  const lesson::TaskRecord& record = model.Data().record;
  // The conditions were told as their box showed (BoxShown).
  std::string out = Tr(text::kTask, {std::to_string(model.Data().number)});
  const std::string left = Vector(record.LeftStepX(), record.LeftStepY());
  const std::string right = Vector(record.RightStepX(), record.RightStepY());
  Append(out, Tr(model.Modes().PupilStepMode ? text::kPupilSteps : text::kEngines, {left, right}));
  if (!model.Modes().PupilStepMode && (record.DriftX() != 0 || record.DriftY() != 0))
    Append(out, Tr(text::kDrift, {Vector(record.DriftX(), record.DriftY())}));
  // Saved before the text is sent, so that a Repeat made from within the sink already tells the
  // new task's state.
  where_ = WhereText(model);
  Append(out, where_);
  Say(Description::Kind::kState, std::move(out));
}

// Must run before the model carries out the command: CommandDone finds finished legs, reached
// bases and a newly started line by comparing the model with what is kept here.
void Describer::CommandRead(Command /*command*/, const Task& model) {
  legs_before_ = model.RemainingLegs();
  bases_before_ = model.RemainingBases();
  line_pending_before_ = model.LinePending();
}

// Folds the answer's steps into flags and separate sentences, then joins them in a fixed order:
// the move, other effects, legs and bases, instruments, fuel, outcome. The order of the steps thus
// matters only within one group.
void Describer::CommandDone(Command command, const Result& result, const Task& model) {
  // The state after the answer, before anything is said: a sink may take
  // it with each text.
  where_ = WhereText(model);
  const lesson::TaskModes& modes = model.Modes();
  std::string head;   // what the command did
  std::string done;   // legs and bases
  std::string fuel;   // the fuel as the answer leaves it
  std::string tapes;  // the instruments, when they count from elsewhere than the origin
  bool slid = false, refused = false, predicted = false;
  for (const Step& step : result.steps) {
    using Kind = Step::Kind;
    switch (step.kind) {
      case Kind::kSlideShip: slid = true; break;
      // The notice's box is told as it shows (BoxShown).
      case Kind::kNotice:
        if (step.notice == Notice::kOffTheEdge) refused = true;
        if (step.notice == Notice::kPredictFirst) {
          predicted = true;
          Append(head, Tr(text::kPredictFirst, {DescribePoint(step.to.x, step.to.y),
                                                Vector(step.cell.X, step.cell.Y)}));
        }
        break;
      // Assigned, not appended: if the answer holds several fuel steps, only the last amount is
      // told.
      case Kind::kFuel: fuel = Tr(text::kFuel, {std::to_string(step.number)}); break;
      case Kind::kGauge:
        Append(head, Tr(step.engine == Engine::kLeft ? text::kLeftLevel : text::kRightLevel,
                        {std::to_string(step.number)}));
        break;
      case Kind::kTapes:
        // The last such step decides. An origin at the ship's own cell is not worth telling and
        // clears an earlier text, except after kResetOrigin, where the origin is the very thing
        // asked for.
        if (step.cell.X != model.ShipCell().X || step.cell.Y != model.ShipCell().Y ||
            command == Command::kResetOrigin)
          tapes = Tr(text::kInstruments, {Vector(step.cell.X, step.cell.Y)});
        else
          tapes.clear();
        break;
      case Kind::kJumpPencil: Append(head, Tr(text::kPencilAt, {DescribePoint(step.to.x, step.to.y)})); break;
      case Kind::kPencilOnTop:
        Append(head, Tr(text::kPencilAtEdge, {DescribePoint(model.Pencil().x, model.Pencil().y)}));
        break;
      case Kind::kPlaceAxes: Append(head, Tr(text::kAxesAt, {DescribePoint(step.to.x, step.to.y)})); break;
      case Kind::kUserLine:
        Append(head, Tr(text::kLineDrawn, {Vector(step.cell.X, step.cell.Y), DescribePoint(step.to.x, step.to.y)}));
        break;
      case Kind::kEraseLines: Append(head, Tr(text::kLinesErased)); break;
      case Kind::kShowTrack: Append(head, Tr(text::kTrackShown)); break;
      case Kind::kPageUp: Append(head, Tr(text::kViewUp)); break;
      case Kind::kPageDown: Append(head, Tr(text::kViewDown)); break;
      case Kind::kHelp: Append(head, Tr(text::kHelp)); break;
      default: break;
    }
  }
  // The first point of a line shows only as a change of the pending flag from false to true, so it
  // is detected here and not from a step.
  if (command == Command::kUserLine && model.LinePending() && !line_pending_before_)
    Append(head, Tr(text::kLineStarted, {Vector(model.LineStart().X, model.LineStart().Y)}));

  // A launch or a step: the sum first, then where it ended.
  if (MovesShip(command) && (slid || refused || predicted)) {
    std::string move = modes.PupilStepMode ? PupilStepText(model, command)
                                           : LaunchText(model, model.Level(Engine::kLeft), model.Level(Engine::kRight));
    // After a refusal the ship has not moved, so the point it would have reached is computed anew
    // with LandingOf, from the current levels or from the single step asked for.
    if (refused) {
      const int8_t l = modes.PupilStepMode ? 0 : model.Level(Engine::kLeft);
      const int8_t r = modes.PupilStepMode ? 0 : model.Level(Engine::kRight);
      Task::Landing landing = model.LandingOf(l, r);
      if (modes.PupilStepMode) {
        // The step asked for, from where the ship stands.
        const int sign = command == Command::kLeftUp || command == Command::kRightUp ? 1 : -1;
        const bool left = command == Command::kLeftUp || command == Command::kLeftDown;
        // One step is put as a launch with one engine at 1 or -1 and the other at 0: kLeftDown
        // asks for (-1, 0), kRightUp for (0, 1).
        landing = model.LandingOf(static_cast<int8_t>(left ? sign : 0), static_cast<int8_t>(left ? 0 : sign));
      }
      Append(move, Tr(text::kOffField, {DescribePoint(static_cast<float>(landing.x), static_cast<float>(landing.y)),
                                        DescribePoint(model.Ship().x, model.Ship().y)}));
    } else if (slid) {
      Append(move, Tr(text::kShipAt, {DescribePoint(model.Ship().x, model.Ship().y)}));
    }
    // What the steps added, such as the request to predict first, follows the sum that it refers
    // to.
    Append(move, head);
    head = std::move(move);
  }

  // Legs count from 1, so bit 0 is passed over. A leg is told when its bit was set before the
  // command and is clear now.
  for (int leg = 1; leg < static_cast<int>(legs_before_.size()); ++leg) {
    if (!legs_before_.test(static_cast<std::size_t>(leg)) || model.RemainingLegs().test(static_cast<std::size_t>(leg)))
      continue;
    // In a route task the text for the whole route replaces the leg's number once no leg remains:
    // with only leg 3 left before and none after, the route is told as done.
    Append(done, model.RemainingLegs().none() && model.Modes().RouteTask ? Tr(text::kRouteDone)
                                                                          : Tr(text::kLegDone, {std::to_string(leg)}));
  }
  for (int b = 1; b < static_cast<int>(bases_before_.size()); ++b) {
    if (!bases_before_.test(static_cast<std::size_t>(b)) || model.RemainingBases().test(static_cast<std::size_t>(b)))
      continue;
    // Base numbers start at 1 and the table at 0, so base 1 is read from entry 0.
    const bool hidden = model.Data().bases[static_cast<std::size_t>(b - 1)].Hidden();
    Append(done, Tr(hidden ? text::kHiddenBase : text::kFloatingBase, {std::to_string(b)}));
  }

  std::string out = head;
  Append(out, done);
  Append(out, tapes);
  Append(out, fuel);
  // The outcome is present only when the command ended the task, and it closes the text.
  if (result.outcome) Append(out, Tr(OutcomeText(*result.outcome)));
  Say(Description::Kind::kState, std::move(out));
}

// Sends the box's text at once under its own kind and leaves the saved state alone, so a later
// Repeat still tells where the ship is and not the message.
void Describer::BoxShown(std::span<const uint8_t> lines, bool conditions) const {
  if (conditions)
    Say(Description::Kind::kConditions, Tr(text::kConditions, {LineListText(lines)}));
  else
    Say(Description::Kind::kMessage, Tr(text::kMessage, {LineListText(lines)}));
}

}  // namespace simulation
