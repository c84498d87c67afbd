// The task loop: one key, one command, the task model's answer carried out
// on the screen, in the protocol and in the dialogs, until the task ends with
// its outcome. The model decides; the loop only carries out.
#pragma once

#include <string_view>
#include <vector>

#include "dialogs/key_input.h"
#include "dialogs/menus.h"
#include "simulation/model/task_model.h"

namespace simulation {

// Where the events of a task go: the shell installs the writer of the
// protocol, so that every move, leg, base and submarine is recorded for the
// teacher; without one (a test, a tool) the events go nowhere.
using EventWriter = void (*)(std::string_view text);
void SetEventWriter(EventWriter writer);

// Who watches the model's answers as the loop carries them out (a tool
// that replays a recording learns from them what the screen showed); none
// by default. Each attempt at a task begins with TaskStarted; every command
// read is then told with the model's answer, before it is carried out;
// CommandRead tells the command first, with the model as it stands before it.
class ResultObserver {
 public:
  virtual ~ResultObserver() = default;
  virtual void TaskStarted(const Task& model) = 0;
  virtual void CommandRead(Command /*command*/, const Task& /*model*/) {}
  virtual void CommandDone(Command command, const Result& result, const Task& model) = 0;
};
void SetResultObserver(ResultObserver* observer);

// Several observers as one, told in their order (the description and the
// sounds together).
class ObserverGroup : public ResultObserver {
 public:
  void Add(ResultObserver* observer) { observers_.push_back(observer); }
  bool empty() const { return observers_.empty(); }
  void TaskStarted(const Task& model) override {
    for (ResultObserver* o : observers_) o->TaskStarted(model);
  }
  void CommandRead(Command command, const Task& model) override {
    for (ResultObserver* o : observers_) o->CommandRead(command, model);
  }
  void CommandDone(Command command, const Result& result, const Task& model) override {
    for (ResultObserver* o : observers_) o->CommandDone(command, result, model);
  }

 private:
  std::vector<ResultObserver*> observers_;
};

// The command of a key code.
Command CommandOf(dialogs::KeyCode key);
// Waits for a key and gives its command.
Command ReadCommand();

// Carries out the steps of one answer of the model, in their order.
void CarryOut(const Result& result, const Task& model);
// Runs the task, once it is set up and its conditions shown; the teacher's
// menu shows and changes the task's number.
TaskOutcome RunTask(Task& model, dialogs::TaskNumber& number);

}  // namespace simulation
