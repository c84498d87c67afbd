// The chart's description: the texts that the describer gives for the
// model's answers, read as a pupil hears them.
#include "simulation/description.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "dialogs/messages.h"
#include "lesson/lesson_writer.h"
#include "task_fixture.h"

namespace {

using lesson::TaskSource;
using simulation::Command;
namespace flag = lesson::flag;
namespace offset = lesson::offset;
using Lines = std::vector<std::string>;

// The task of a one-task lesson that stays loaded while the task is played:
// the model points into the lesson's conditions.
struct Loaded {
  // The source is encoded and parsed back, so the task comes through the lesson format as well as
  // the model. The checks are EXPECT because the fatal ASSERT forms return from the function,
  // which a constructor does not allow.
  explicit Loaded(const TaskSource& source) : lesson(lesson::ParseLesson(lesson::EncodeLesson({source}))) {
    EXPECT_TRUE(lesson.ok());
    // As an argument the name is the member, while before :: it is still the namespace. Task 1 is
    // the only one, so the numbers start at 1.
    EXPECT_EQ(lesson::SelectTask(lesson, 1, selected), lesson::LessonError::kNone);
    task.emplace(selected);
  }
  // Members are destroyed in reverse order, so the model goes before the lesson it points into.
  // Keep the lesson first.
  lesson::Lesson lesson;
  lesson::Task selected;
  // Optional because the model can be built only after SelectTask has filled the selected task in
  // the constructor's body.
  std::optional<simulation::Task> task;
};

// Keys are separated by blanks in the tests' strings, so Space and Enter are spelled as words.
const std::map<std::string, Command> kKeys = {
    {"A", Command::kLeftUp},     {"Z", Command::kLeftDown},      {"'", Command::kRightUp},
    {"/", Command::kRightDown},  {"Space", Command::kLaunch},    {"Enter", Command::kSubmarine},
    {"S", Command::kAimRight},   {".", Command::kAimDown},       {"Home", Command::kResetOrigin},
    {"PgUp", Command::kPageUp},  {"F10", Command::kResetTask},
};

// What the describer says for the keys, one text a line; "where" asks for
// the repeat. Messages are marked with "!".
Lines Hear(simulation::Task& task, const std::string& keys, bool start = false) {
  // Each call makes a new describer but plays on with the given task, so a second call continues
  // from the ship's place, levels and fuel left by the first.
  Lines out;
  simulation::Describer d([&](const simulation::Description& s) {
    out.push_back((s.kind == simulation::Description::Kind::kMessage ? "!" : "") + s.text);
  });
  d.TaskStarted(task);
  // The describer must be told of the task before any key, yet most tests want only the answers to
  // the keys, so the opening texts are dropped here.
  if (!start) out.clear();
  std::istringstream in(keys);
  for (std::string key; in >> key;) {
    // The repeat goes to the describer alone; the model gets no command, so asking costs no fuel
    // and moves nothing.
    if (key == "where") {
      d.Repeat();
      continue;
    }
    // A key missing from the table makes at() throw, which fails the test instead of skipping the
    // key.
    const Command command = kKeys.at(key);
    // The describer sees the task on both sides of Do: here still as it was before the command,
    // and in CommandDone with the result applied.
    d.CommandRead(command, task);
    const simulation::Result result = task.Do(command);
    d.CommandDone(command, result, task);
    // Keys after the outcome are not played: in "Z Z Z ' Space where ' Space" the first launch
    // solves the task, and the last three words give no text.
    if (result.outcome) break;
  }
  return out;
}

TEST(Description, ALaunchTellsTheSumOfTheStepsAndWhatItSailed) {
  TaskSource t = tasks::Upright();
  t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 10);
  // Legs are displacements, not points: (3, 1) and then (0, 2) end the route at (3, 3). Each
  // launch burns one unit, so the fuel goes 10, 9, 8.
  t.route = {{3, 1}, {0, 2}};
  Loaded task_(t);
  EXPECT_EQ(Hear(*task_.task, "where A A A ' Space where"),
            (Lines{"Корабль в точке (0; 0). Тяга: левый 0, правый 0. Топливо 10. Следующая цель: конец участка 1, "
                   "точка (3; 1).",
                   "Тяга левого двигателя 1.", "Тяга левого двигателя 2.", "Тяга левого двигателя 3.",
                   "Тяга правого двигателя 1.",
                   "Запуск: левый 3, правый 1: 3·(1; 0) + 1·(0; 1) = (3; 1). Корабль в точке (3; 1). Участок 1 "
                   "пройден. Топливо 9.",
                   "Корабль в точке (3; 1). Тяга: левый 3, правый 1. Топливо 9. Следующая цель: конец участка 2, "
                   "точка (3; 3)."}));
  // Off the leg's first point, the target names it first; the last leg
  // ends the route and the task.
  EXPECT_EQ(Hear(*task_.task, "Z Z Z ' Space where ' Space"),
            (Lines{"Тяга левого двигателя 2.", "Тяга левого двигателя 1.", "Тяга левого двигателя 0.",
                   "Тяга правого двигателя 2.",
                   "Запуск: левый 0, правый 2: 0·(1; 0) + 2·(0; 1) = (0; 2). Корабль в точке (3; 3). Маршрут "
                   "пройден. Топливо 8. Задача решена."}));
  TaskSource off = t;
  off.route = {{3, 1}, {0, 2}};
  // A fresh load puts the ship back at (0, 0) with a full tank, so one launch leaves 9.
  Loaded again_(off);
  EXPECT_EQ(Hear(*again_.task, "A Space where"),
            (Lines{"Тяга левого двигателя 1.",
                   "Запуск: левый 1, правый 0: 1·(1; 0) + 0·(0; 1) = (1; 0). Корабль в точке (1; 0). Топливо 9.",
                   "Корабль в точке (1; 0). Тяга: левый 1, правый 0. Топливо 9. Следующая цель: начало участка 1, "
                   "точка (0; 0); конец участка 1, точка (3; 1)."}));
}

TEST(Description, RefusedMovesSayWhyAndWhereTheShipStays) {
  TaskSource edge = tasks::Upright();
  // The last pair is the drift, added once per launch whatever the levels: 2·10 + 0 = 20 across
  // and 0 + 1 = 1 up.
  edge.SetSteps(10, 0, 0, -30, 0, 1);
  Loaded task_(edge);
  EXPECT_EQ(Hear(*task_.task, "A A Space"),
            (Lines{"Тяга левого двигателя 1.", "Тяга левого двигателя 2.",
                   "Запуск: левый 2, правый 0: 2·(10; 0) + 0·(0; -30) + снос (0; 1) = (20; 1). Точка (20; 1) вне "
                   "рабочего поля: корабль остаётся в точке (0; 0)."}));
  TaskSource pencil = tasks::Upright();
  pencil.SetByte(offset::kModeFlags, flag::kPencilAid);
  Loaded aimed_(pencil);
  // The pencil starts at (0, 1) while level 1 would land on (1, 0), so the launch is refused. S
  // and the full stop then take the pencil right and down to that landing point.
  EXPECT_EQ(Hear(*aimed_.task, "A Space S ."),
            (Lines{"Тяга левого двигателя 1.",
                   "Запуск: левый 1, правый 0: 1·(1; 0) + 0·(0; 1) = (1; 0). Запуск не выполнен: прицел в точке "
                   "(0; 1), а корабль приплыл бы в точку (1; 0).",
                   "Карандаш в точке (1; 1).", "Карандаш в точке (1; 0)."}));
}

TEST(Description, BasesTheFuelAndTheOutcome) {
  TaskSource t = tasks::Upright();
  t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 2);
  // Both bases lie on one point, but a stop there reports only the visible one. The launch takes
  // the fuel from 2 to 1 and the base fills it to 2 again; Enter then finds the hidden base, the
  // last one left.
  t.bases = {{1, 0, 0}, {1, 0, flag::kHiddenBase}};
  Loaded task_(t);
  const Lines heard = Hear(*task_.task, "A Space where Enter");
  // Fatal, since the lines below index the texts: thrust, launch, repeat, Enter.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1], "Запуск: левый 1, правый 0: 1·(1; 0) + 0·(0; 1) = (1; 0). Корабль в точке (1; 0). "
                      "Корабль на плавучей базе 1. Топливо 2.");
  EXPECT_EQ(heard[2], "Корабль в точке (1; 0). Тяга: левый 1, правый 0. Топливо 2. Следующая цель: база 2, точка "
                      "(1; 0).");
  EXPECT_EQ(heard[3], "Найдена скрытая база 2. Топливо 2. Задача решена.");

  TaskSource empty = tasks::Upright();
  empty.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 1);
  // One step cannot reach (5, 5), so the task is still unsolved when the only unit is spent and
  // ends for want of fuel.
  empty.route = {{5, 5}};
  Loaded dry_(empty);
  const Lines out = Hear(*dry_.task, "A Space");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], "Запуск: левый 1, правый 0: 1·(1; 0) + 0·(0; 1) = (1; 0). Корабль в точке (1; 0). Топливо 0. "
                    "Кончилось топливо.");
}

TEST(Description, TheStartTellsTheConditionsTheEnginesAndTheTarget) {
  TaskSource t = tasks::Upright();
  t.SetByte(offset::kModeFlags, flag::kPupilSteps).SetSteps(2, 1, 1, 2);
  // The left pupil's (2, 1) and the right one's (1, 2) add up to this base, so the second key
  // solves the task.
  t.bases = {{3, 3, 0}};
  // Conditions come in code page 866, as the lesson holds them.
  t.conditions = base::FromUtf8("  Два ученика  ") + '\0' + base::FromUtf8("~Шаг~ вперёд") + '\0';
  Loaded task_(t);
  // With the start kept, the first text gives the task's number, steps and ship. The conditions'
  // own words are not in it; they are told through BoxShown.
  EXPECT_EQ(Hear(*task_.task, "A '", /*start=*/true),
            (Lines{"Задача 1. Шаг левого ученика (2; 1), правого (1; 2). Корабль в точке (0; 0).",
                   "Шаг левого ученика: 1·(2; 1). Корабль в точке (2; 1).",
                   "Шаг правого ученика: 1·(1; 2). Корабль в точке (3; 3). Корабль на плавучей базе 1. Задача "
                   "решена."}));
}

// Every message box is told as it shows: the task's conditions as the
// conditions (the page puts them in its text), any other box as a message.
TEST(Description, BoxesAreToldAsTheyShow) {
  TaskSource t = tasks::Upright();
  // Each line of the conditions ends with a zero byte. The told text drops the tildes and outer
  // blanks and joins the lines with one blank.
  t.conditions = base::FromUtf8("  Задача 1. ") + '\0' + base::FromUtf8("~Маршрут~.") + '\0';
  Loaded task_(t);
  // Whole descriptions are kept here, as Hear would reduce the kind to a mark before the text.
  std::vector<simulation::Description> told;
  simulation::Describer d([&](const simulation::Description& s) { told.push_back(s); });
  // The flag, true for the task's conditions, chooses between the two kinds and their opening
  // words.
  d.BoxShown(*task_.selected.conditions, true);
  d.BoxShown(dialogs::MessageLines(dialogs::Message::kOffTheEdge), false);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].kind, simulation::Description::Kind::kConditions);
  EXPECT_EQ(told[0].text, "Условия: Задача 1. Маршрут.");
  EXPECT_EQ(told[1].kind, simulation::Description::Kind::kMessage);
  EXPECT_EQ(told[1].text, "Сообщение: Корабль уплывает за край земли");
}

}  // namespace
