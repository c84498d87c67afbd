// Whole lessons played through kvtool play, as a pupil plays them from the
// keyboard: each case is a small lesson, the keys typed, and the protocol's
// event lines that the run must write (times left out), to its closing lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "base/cp866.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace base::literals;
using lesson::TaskSource;
namespace flag = lesson::flag;
namespace offset = lesson::offset;

struct Played {
  int code = -1;
  std::string output;            // what the program printed, UTF-8
  std::vector<std::string> lines;  // the protocol's lines after the first, UTF-8, times taken out
};

// Runs kvtool play in the scratch folder on the lesson file or text named
// `lesson` (already there), with the keys.
Played PlayFile(const std::string& lesson, const std::string& keys) {
  Played run;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD", fs::copy_options::overwrite_existing);
  fs::remove("protocol.txt");
  kvtest::WriteBytes("keys.txt", std::vector<uint8_t>(keys.begin(), keys.end()));
  const std::string command = "'" + std::string(KV_BINARY_DIR) +
                              "/bin/kvtool' play --start '2026-01-02 10:00:00' --keys keys.txt " + lesson +
                              " protocol.txt 2>&1";
  const kvtest::CommandRun command_run = kvtest::RunCommand(command);
  run.code = command_run.code;
  run.output = command_run.output;

  const std::string text = base::ToUtf8(kvtest::ReadText("protocol.txt"));
  std::size_t at = 0;
  for (bool first = true; at < text.size(); first = false) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 2;
    if (first) {
      EXPECT_EQ(line, "Сеанс работы начался 02.01.2026 в 10:00:00 с уроком " + lesson);
      continue;
    }
    // "hh:mm:ss - " before every event line.
    if (line.size() > 11 && line[2] == ':' && line[5] == ':' && line.compare(8, 3, " - ") == 0) line = line.substr(11);
    run.lines.push_back(line);
  }
  return run;
}

// The same on a lesson file of these tasks, named LESSON.
Played Play(const std::vector<TaskSource>& tasks, const std::string& keys) {
  EXPECT_TRUE(lesson::WriteLessonFile("LESSON.KVE", tasks));
  return PlayFile("LESSON", keys);
}

// The same on a sample lesson that the build compiled.
Played PlaySample(const std::string& name, const std::string& keys) {
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/lessons" / (name + ".kve"), name + ".kve",
                fs::copy_options::overwrite_existing);
  return PlayFile(name + ".kve", keys);
}

// A task on a square chart, 20 pixels a unit, the left engine along x and
// the right one along y, thrust range 3, with a line of conditions.
TaskSource Task() {
  TaskSource t;
  t.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(offset::kThrustRange, 3);
  t.AddConditionLine("Задача"_cp);
  return t;
}
TaskSource Route(std::vector<lesson::RoutePoint> points) {
  TaskSource t = Task();
  t.route = std::move(points);
  return t;
}
TaskSource Bases(std::vector<lesson::BaseEntry> bases) {
  TaskSource t = Task();
  t.bases = std::move(bases);
  return t;
}
TaskSource WithFuel(TaskSource t, uint8_t amount, uint8_t out_task) {
  return t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, amount).SetByte(offset::kFuelOutTask, out_task);
}
TaskSource WithByte(TaskSource t, int at, uint8_t value) { return t.SetByte(at, value); }

const std::string kEnd1 = "Закончили работу";
const std::string kEnd2 = "---------------------------------";

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

struct Case {
  const char* what;
  std::vector<TaskSource> tasks;
  // The first key ends the opening screen; every task with conditions and
  // every message box then take one key each (Esc here).
  std::string keys;
  std::vector<std::string> lines;
};

std::vector<Case> Cases() {
  const uint8_t kHidden = flag::kHiddenBase;
  return {
      {"a route sailed in order, each leg in one launch; the next task follows",
       {Route({{2, 0}, {0, 2}}), Route({{1, 0}})},
       "Space Esc  A A Space Esc  Z Z ' ' Space Esc  Esc",
       {"Начало задачи 1", "Уплыл в точку 2,0", "Закончил участок маршрута номер 1", "Уплыл в точку 2,2",
        "Закончил заданный маршрут", "Задача решена", "Начало задачи 2", kEnd1, kEnd2}},
      {"gauges at zero launch nothing; legs out of order or cut across count nothing; F10 starts the task again",
       {Route({{2, 0}, {0, 2}})},
       "Space Esc  Space  ' ' Space  A A Space  F10 Esc  A A ' ' Space",
       // The gauges keep their levels from launch to launch.
       {"Начало задачи 1", "Уплыл в точку 0,2", "Уплыл в точку 2,4", "Задача приведена в исходное состояние",
        "Начало задачи 1", "Уплыл в точку 2,2", kEnd1, kEnd2}},
      {"pupils' steps move at once, with the drift; Space does nothing",
       {WithByte(WithByte(Route({{2, 1}, {0, 1}}), offset::kModeFlags, flag::kPupilSteps), offset::kDriftX, 1)
            .SetByte(offset::kDriftY, 1)
            .SetSteps(1, 0, 0, 1, 1, 1)},
       "Space Esc  Space  A Esc  Space  Z Esc",
       // A: (1, 0) + (1, 1) sails the first leg; Z: (-1, 0) + (1, 1) the second.
       {"Начало задачи 1", "Шаг левого ученика вверх", "Закончил участок маршрута номер 1", "Шаг левого ученика вниз",
        "Закончил заданный маршрут", "Задача решена", kEnd1, kEnd2}},
      {"the right pupil's steps",
       {WithByte(Route({{0, 1}, {0, -1}}), offset::kModeFlags, flag::kPupilSteps)},
       "Space Esc  ' Esc  / Esc",
       {"Начало задачи 1", "Шаг правого ученика вверх", "Закончил участок маршрута номер 1", "Шаг правого ученика вниз",
        "Закончил заданный маршрут", "Задача решена", kEnd1, kEnd2}},
      {"with the pencil a launch waits for the prediction; the pencil starts at (0, 1)",
       {WithByte(Route({{1, 0}}), offset::kModeFlags, flag::kPencilAid)},
       "Space Esc  A Space Esc  . S  Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Закончил заданный маршрут", "Задача решена", kEnd1, kEnd2}},
      {"with the axes a launch waits for the prediction; the axes start at (0, 0)",
       {WithByte(Route({{1, 0}}), offset::kModeFlags, flag::kAxesAid)},
       "Space Esc  A Space Esc  S  Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Закончил заданный маршрут", "Задача решена", kEnd1, kEnd2}},
      {"a prediction that is not asked for is not checked",
       {WithByte(WithByte(Route({{1, 0}}), offset::kModeFlags, flag::kPencilAid), offset::kInstrumentFlags,
                 flag::kNoPrediction)},
       "Space Esc  A Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Закончил заданный маршрут", "Задача решена", kEnd1, kEnd2}},
      {"the field's edge refuses a move and costs no fuel; the last unit ends the task with its fuel-out task",
       {WithFuel(WithByte(Task(), offset::kThrustRange, 8).SetSteps(2, 0, 0, 1), 1, 1)},
       "Space Esc  A A A A A A A A Space Esc  Z Z Z Z Z Z Z Space Esc  Esc",
       {"Начало задачи 1", "Попытка плыть в точку 16,0 - выход за рабочее поле", "Уплыл в точку 2,0",
        "Кончилось топливо", "Начало задачи 1", kEnd1, kEnd2}},
      {"a base reached with the last unit of fuel refuels the ship",
       {WithFuel(Bases({{1, 0, 0}, {3, 0, 0}}), 1, 1)},
       "Space Esc  A Space Esc  A Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Приплыл на плавучую базу номер 1", "Уплыл в точку 3,0",
        "Приплыл на плавучую базу номер 2", "Задача решена", kEnd1, kEnd2}},
      {"coinciding bases are reached together, and again at every arrival",
       {Bases({{1, 0, 0}, {1, 0, 0}, {2, 0, 0}})},
       "Space Esc  A Space Esc Esc  Z Z Space  A A Space Esc Esc  Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Приплыл на плавучую базу номер 1", "Приплыл на плавучую базу номер 2",
        "Уплыл в точку 0,0", "Уплыл в точку 1,0", "Приплыл на плавучую базу номер 1",
        "Приплыл на плавучую базу номер 2", "Уплыл в точку 2,0", "Приплыл на плавучую базу номер 3", "Задача решена",
        kEnd1, kEnd2}},
      {"a submarine at the origin is found with Enter at once, again with each Enter; a floating base is not",
       {Bases({{0, 0, kHidden}, {1, 0, 0}, {0, 0, 0}})},
       "Space Esc  Enter Esc  Enter Esc  A Space Esc",
       {"Начало задачи 1", "Нашел скрытую базу номер 1", "Нашел скрытую базу номер 1", "Уплыл в точку 1,0",
        "Приплыл на плавучую базу номер 2", kEnd1, kEnd2}},
      {"a task with route points and bases is a route task: its bases play no part",
       {[] {
         TaskSource t = Route({{2, 0}});
         t.bases = {{0, 0, flag::kHiddenBase}, {1, 0, 0}};
         return t;
       }()},
       "Space Esc  Enter  A Space  A Space Esc",
       {"Начало задачи 1", "Уплыл в точку 1,0", "Уплыл в точку 3,0", kEnd1, kEnd2}},
      {"the teacher's menu: Esc goes back; next, previous (which stays on task 1), by number and the end of the work",
       {Task(), Task(), Task()},
       "Space Esc  Alt+Q Esc  Alt+Q Enter Esc  Alt+Q Down Enter Esc  Alt+Q Down Enter Esc  "
       "Alt+Q Down Down Enter Up Up Enter Esc  Alt+Q Down Down Down Enter",
       {"Начало задачи 1", "Переход к следующей задаче через меню", "Начало задачи 2",
        "Переход к предыдущей задаче через меню", "Начало задачи 1", "Переход к предыдущей задаче через меню",
        "Начало задачи 1", "Переход к задаче через меню по номеру", "Начало задачи 3", "Выход по запросу с клавиатуры",
        kEnd1, kEnd2}},
      {"after the last task: the congratulation until Alt+Q, the final menu from a number, and the end",
       {Task(), Task()},
       "Space Esc  Alt+Q Enter Esc  Alt+Q Enter  Esc Enter Alt+Q  Down Enter Up Enter  Esc  Alt+Q Enter  Alt+Q  "
       "Down Down Enter",
       {"Начало задачи 1", "Переход к следующей задаче через меню", "Начало задачи 2",
        "Переход к следующей задаче через меню", "Начало задачи 2", "Переход к следующей задаче через меню", kEnd1,
        kEnd2}},
      {"a task that starts without fuel ends at the first key; a fuel-out task of 0 ends the work",
       {WithFuel(Task(), 0, 0)},
       "Space Esc  PgDn Esc",
       {"Начало задачи 1", "Кончилось топливо", kEnd1, kEnd2}},
  };
}

TEST(Lessons, PlayedFromTheKeyboardTheyWriteTheirProtocols) {
  for (const Case& c : Cases()) {
    kvtest::ScratchFolder folder;
    const Played run = Play(c.tasks, c.keys);
    EXPECT_EQ(run.code, 1) << c.what << "\n" << run.output;
    EXPECT_EQ(Joined(run.lines), Joined(c.lines)) << c.what << "\n" << run.output;
  }
}

// The demo lesson that comes with the program, solved task by task to the
// congratulation and the final menu's end of the work.
TEST(Lessons, TheDemoLessonIsPlayedThrough) {
  kvtest::ScratchFolder folder;
  const Played run = PlaySample(
      "demo",
      // Task 1, a route: (3, 1), (-1, 2), (-2, -3), the gauges kept between launches.
      "Space Esc  A A A ' Space Esc  Z Z Z Z ' Space Esc  Z / / / / / Space Esc\n"
      // Task 2, three bases on an oblique chart, reached in five launches.
      "Esc  A A A ' ' Space Esc  Z Z Z Z Z Z Z / Space  A A A Space Esc  A A A A A / / / / / Space  Z Z ' Space Esc\n"
      // Task 3, two pupils' steps of (2, 1) and (1, 2).
      "Esc  A ' Esc  / / Esc  ' ' Esc ' Esc\n"
      // The congratulation stays until Alt+Q; the final menu ends the work.
      "Esc Enter Alt+Q  Down Down Enter\n");
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(Joined(run.lines),
            Joined({"Начало задачи 1", "Уплыл в точку 3,1", "Закончил участок маршрута номер 1", "Уплыл в точку 2,3",
                    "Закончил участок маршрута номер 2", "Уплыл в точку 0,0", "Закончил заданный маршрут",
                    "Задача решена", "Начало задачи 2", "Уплыл в точку 3,2", "Приплыл на плавучую базу номер 1",
                    "Уплыл в точку -1,3", "Уплыл в точку -2,4", "Приплыл на плавучую базу номер 2",
                    "Уплыл в точку 2,0", "Уплыл в точку 4,-3", "Приплыл на плавучую базу номер 3", "Задача решена",
                    "Начало задачи 3", "Шаг левого ученика вверх", "Шаг правого ученика вверх",
                    "Приплыл на плавучую базу номер 1", "Шаг правого ученика вниз", "Шаг правого ученика вниз",
                    "Приплыл на плавучую базу номер 2", "Шаг правого ученика вверх", "Шаг правого ученика вверх",
                    "Приплыл на плавучую базу номер 1", "Шаг правого ученика вверх",
                    "Приплыл на плавучую базу номер 3", "Задача решена", kEnd1, kEnd2}));
}

// The other sample lessons, played from their texts as a teacher tries them:
// kvtool play compiles a .toml lesson before the run.
TEST(Lessons, TheSampleLessonTextsArePlayedThrough) {
  const struct {
    const char* lesson;
    const char* keys;
    std::vector<std::string> lines;
  } samples[] = {
      {"aids",
       // The opening screen; task 1: the pencil from (0, 1) onto each landing
       // point, then the launch.
       "Space Esc  S S  A A ' Space Esc  S ; ;  Z ' Space Esc\n"
       // Task 2: the axes onto each base, the launch, two units of fuel a leg.
       "Esc  S S S ;  A A ' Space Esc  X X ; ;  Z Z / / / Space Esc  S S S .  A ' ' ' ' Space Esc\n"
       "Esc Enter Alt+Q  Down Down Enter\n",
       {"Начало задачи 1", "Уплыл в точку 2,1", "Закончил участок маршрута номер 1", "Уплыл в точку 3,3",
        "Закончил заданный маршрут", "Задача решена", "Начало задачи 2", "Уплыл в точку 3,1",
        "Приплыл на плавучую базу номер 1", "Уплыл в точку 1,3", "Приплыл на плавучую базу номер 2",
        "Уплыл в точку 4,2", "Приплыл на плавучую базу номер 3", "Задача решена", kEnd1, kEnd2}},
      {"submarines",
       // The opening screen; task 1: the drift takes one unit off every
       // launch's y; Enter calls each submarine up and fills the tank, Home
       // zeroes the tapes.
       "Space Esc  A A A ' ' ' Space Enter Esc Home  Z Z Z Z Z Z Z Space Enter Esc\n"
       "A A A A A A A  / / / / / / / Space Esc\n"
       // Task 2: two pupils, a submarine at (2, 2) and a base at (-1, 3).
       "Esc  A A ' ' Enter Esc  Z Z Z ' Esc\n"
       "Esc Enter Alt+Q  Down Down Enter\n",
       {"Начало задачи 1", "Уплыл в точку 3,2", "Нашел скрытую базу номер 1", "Уплыл в точку -1,4",
        "Нашел скрытую базу номер 2", "Уплыл в точку 2,-1", "Приплыл на плавучую базу номер 3", "Задача решена",
        "Начало задачи 2", "Шаг левого ученика вверх", "Шаг левого ученика вверх", "Шаг правого ученика вверх",
        "Шаг правого ученика вверх", "Нашел скрытую базу номер 1", "Шаг левого ученика вниз",
        "Шаг левого ученика вниз", "Шаг левого ученика вниз", "Шаг правого ученика вверх",
        "Приплыл на плавучую базу номер 2", "Задача решена", kEnd1, kEnd2}},
  };
  for (const auto& sample : samples) {
    kvtest::ScratchFolder folder;
    const std::string text = std::string(sample.lesson) + ".toml";
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "lessons" / text, text);
    const Played run = PlayFile(text, sample.keys);
    EXPECT_EQ(run.output, "Ok.\n") << sample.lesson;
    EXPECT_EQ(Joined(run.lines), Joined(sample.lines)) << sample.lesson;
  }
}

TEST(Lessons, AFuelOutTaskBeyondTheLessonEndsTheWorkWithItsMessage) {
  kvtest::ScratchFolder folder;
  // A lesson of no task at all ends at its first selection.
  const Played empty = Play({}, "Space");
  EXPECT_EQ(empty.output, "Номер задачи превысил число задач\n");
  EXPECT_EQ(Joined(empty.lines), Joined({kEnd1, kEnd2}));

  for (uint8_t out_task : {0, 2}) {
    const Played run = Play({WithFuel(Task(), 0, out_task)}, "Space Esc PgDn Esc");
    EXPECT_EQ(run.output, "Номер задачи превысил число задач\n") << int{out_task};
    EXPECT_EQ(Joined(run.lines), Joined({"Начало задачи 1", "Кончилось топливо", kEnd1, kEnd2}));
  }
}

}  // namespace
