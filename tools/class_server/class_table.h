// The class as the teacher's page shows it: for each pupil the task at hand,
// the last line of the protocol, the tasks solved, when the task began, the
// latest pattern of the pupil's launches, and
// whether the fuel ran out, the work ended or the pupil waits for the
// teacher at the lesson's end. Built from the protocol lines as they come in,
// read by the program's own protocol reader.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "collation/collation.h"

namespace class_server {

class ClassTable {
 public:
  // The lesson's number of tasks: the last one solved brings the
  // congratulation, at which the pupil waits for the teacher.
  // The rows come in the class list's order of the teacher's language.
  explicit ClassTable(int task_count, collation::Order order = collation::Order::kRussian);
  ~ClassTable();

  void AddPupil(int pupil, const std::string& name);
  // A protocol line (code page 866, with its line end), received at now_ms.
  void TakeLine(int pupil, const std::string& line, int64_t now_ms);
  // The pupil's page was heard from.
  void Seen(int pupil, int64_t now_ms);
  // The pupil's latest pattern in the teacher's words (empty: none).
  void SetPattern(int pupil, const std::string& words);
  // A second join under the pupil's name waits for the teacher since then (0: none).
  void SetHeld(int pupil, int64_t since_ms);

  // The current task of the pupil (0 before the first), and whether the
  // pupil waits at the congratulation.
  int Task(int pupil) const;
  bool WaitsForTeacher(int pupil) const;

  // The whole table, and a number that changes with every change of it.
  nlohmann::json Snapshot() const;
  uint64_t Version() const;

 private:
  struct Row;
  int task_count_;
  collation::Order order_of_names_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Row>> rows_;
  // The pupils' ids in the order of a class list, kept as they join: names
  // do not change while their lines come, so no snapshot sorts them again.
  std::vector<std::size_t> order_;
  uint64_t version_ = 0;
};

}  // namespace class_server
