// The teacher's table read from protocol lines as they come: the task at
// hand and its time by the protocol's own clock (right after a restart too,
// when every line comes at once), the fuel's end, the wait at the
// congratulation after the last task, and the end of the work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "class_server/class_table.h"
#include "shell/protocol.h"
#include "simulation/model/events.h"

namespace {

using simulation::OutcomeLine;
using simulation::TaskOutcome;

std::string Line(const std::string& time, std::string_view text) { return time + " - " + std::string(text) + "\r\n"; }

std::vector<std::string> ProtocolOf(int last_task, TaskOutcome outcome) {
  std::vector<std::string> lines = {std::string(shell::line::kRunStarted) + "02.01.2026" +
                                    std::string(shell::line::kRunStartedAt) + "10:00:00" +
                                    std::string(shell::line::kRunStartedLesson) + "class/demo.kve\r\n"};
  for (int task = 1; task <= last_task; ++task) {
    lines.push_back(
        Line("10:0" + std::to_string(task) + ":00", std::string(shell::line::kTaskStart) + std::to_string(task)));
    if (task < last_task)
      lines.push_back(Line("10:0" + std::to_string(task) + ":30", OutcomeLine(TaskOutcome::kSolved)));
  }
  lines.push_back(Line("10:0" + std::to_string(last_task) + ":45", OutcomeLine(outcome)));
  return lines;
}

nlohmann::json Row(const std::vector<std::string>& lines, int64_t now_ms) {
  class_server::ClassTable table(3);
  table.AddPupil(0, "Ученик");
  for (const auto& line : lines) table.TakeLine(0, line, now_ms);
  return table.Snapshot()["pupils"][0];
}

TEST(ClassTable, FollowsTheProtocol) {
  constexpr int64_t kNow = 1'000'000'000;
  // The second task begun 90 s before its last line, all read at once.
  std::vector<std::string> working = ProtocolOf(2, TaskOutcome::kSolved);
  working.pop_back();
  working.push_back(Line("10:03:30", simulation::event::kRouteDone));
  nlohmann::json row = Row(working, kNow);
  EXPECT_EQ(row["task"], 2);
  EXPECT_EQ(row["solved"], nlohmann::json::array({1}));
  EXPECT_EQ(row["task_started_ms"], kNow - 90'000);
  EXPECT_EQ(row["last"], "10:03:30 - " + base::ToUtf8(simulation::event::kRouteDone));
  EXPECT_FALSE(row["waiting"]);

  row = Row(ProtocolOf(2, TaskOutcome::kFuelOut), kNow);
  EXPECT_TRUE(row["fuel_out"]);
  EXPECT_FALSE(row["waiting"]);

  // The last task solved: the pupil waits for the teacher, until the work ends.
  std::vector<std::string> done = ProtocolOf(3, TaskOutcome::kSolved);
  EXPECT_TRUE(Row(done, kNow)["waiting"]);
  done.push_back(Line("10:05:00", shell::line::kWorkEnded));
  done.push_back(std::string(shell::line::kClosing) + "\r\n");
  row = Row(done, kNow);
  EXPECT_FALSE(row["waiting"]);
  EXPECT_TRUE(row["ended"]);
  EXPECT_EQ(row["solved"], nlohmann::json::array({1, 2, 3}));
}

// The rows come as a class list has the names, whatever order the pupils
// joined in: Ё with Е, Cyrillic before Latin, an apostrophe weighing
// nothing against the letters; each keeps its id.
TEST(ClassTable, RowsInTheOrderOfAClassList) {
  const std::vector<std::string> joined = {"Ёлкина Оля", "O'Brien Sean", "Беляев Антон", "Ершова Ира",
                                           "Obama Ann",  "Ежов Илья",   "Абрамов Петя"};
  class_server::ClassTable table(3);
  for (std::size_t i = 0; i < joined.size(); ++i) table.AddPupil(static_cast<int>(i), joined[i]);
  std::vector<std::string> names;
  std::vector<int> ids;
  const nlohmann::json snapshot = table.Snapshot();
  for (const nlohmann::json& row : snapshot["pupils"]) {
    names.push_back(row["name"]);
    ids.push_back(row["id"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Абрамов Петя", "Беляев Антон", "Ежов Илья", "Ёлкина Оля", "Ершова Ира",
                                             "Obama Ann", "O'Brien Sean"}));
  EXPECT_EQ(ids, (std::vector<int>{6, 2, 5, 0, 3, 4, 1}));

  // An English teacher's table: the Latin names first.
  class_server::ClassTable english(3, collation::Order::kEnglish);
  for (std::size_t i = 0; i < joined.size(); ++i) english.AddPupil(static_cast<int>(i), joined[i]);
  names.clear();
  const nlohmann::json english_snapshot = english.Snapshot();
  for (const nlohmann::json& row : english_snapshot["pupils"]) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Obama Ann", "O'Brien Sean", "Абрамов Петя", "Беляев Антон", "Ежов Илья",
                                             "Ёлкина Оля", "Ершова Ира"}));
}

}  // namespace
