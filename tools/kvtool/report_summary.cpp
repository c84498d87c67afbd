// The class's summary: per task, the pupils who tried and who solved it,
// the attempts, how many ran out of fuel or were ended by the teacher, the
// median time and moves to a solution and the misreadings the pupils repeat.
#include "report_summary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/cp866.h"
#include "collation/collation.h"
#include "translate.h"
#include "lesson/task.h"

namespace kvtool::report {
namespace {

// The first line of the task's conditions.
std::string TaskTitle(const lesson::Lesson& lesson, int task) {
  const std::vector<uint8_t>& conditions = lesson.TaskAt(task).conditions;
  std::string line;
  for (const uint8_t b : conditions) {
    if (b == 0 || b == 255) break;
    line += static_cast<char>(b);
  }
  return base::ToUtf8(line);
}

}  // namespace

void FinishClass(const lesson::Lesson& lesson, Page& page, std::vector<std::vector<TaskRecordOfPupil>>& records) {
  // A name whose protocols hold no run is no pupil of the class: the page
  // lists such protocols apart.
  for (std::size_t i = page.Pupils.size(); i-- > 0;) {
    if (page.Pupils[i].SessionCount > 0) continue;
    page.Pupils.erase(page.Pupils.begin() + static_cast<std::ptrdiff_t>(i));
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The pupils as a class list in the teacher's language has them, whatever
  // order the files came in.
  std::vector<std::size_t> order(page.Pupils.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const collation::Order language = Language() == "en" ? collation::Order::kEnglish : collation::Order::kRussian;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return collation::NameBefore(page.Pupils[a].Name, page.Pupils[b].Name, language);
  });
  std::vector<PupilEntry> pupils;
  std::vector<std::vector<TaskRecordOfPupil>> sorted_records;
  for (const std::size_t i : order) {
    pupils.push_back(std::move(page.Pupils[i]));
    sorted_records.push_back(std::move(records[i]));
  }
  page.Pupils = std::move(pupils);
  records = std::move(sorted_records);
  const int tasks = lesson.TaskCount();
  for (int t = 1; t <= tasks; ++t) {
    TaskSummary summary;
    summary.Task = t;
    summary.Title = TaskTitle(lesson, t);
    summary.Pupils = static_cast<int>(page.Pupils.size());
    std::vector<int64_t> seconds, moves;
    for (const std::vector<TaskRecordOfPupil>& pupil : records) {
      const TaskRecordOfPupil& r = pupil[static_cast<std::size_t>(t - 1)];
      summary.Tried += r.attempts > 0;
      summary.Attempts += r.attempts;
      summary.FuelOut += r.fuel_out;
      summary.Stopped += r.stopped;
      for (const simulation::Pattern& p : r.patterns.Patterns()) ++summary.PatternPupils[static_cast<std::size_t>(p.finding)];
      if (r.solved) {
        ++summary.Solved;
        seconds.push_back(r.seconds);
        moves.push_back(r.moves);
      }
    }
    summary.MedianSeconds = Median(seconds);
    summary.MedianMoves = Median(moves);
    page.Tasks.push_back(std::move(summary));
  }
  for (std::size_t i = 0; i < page.Pupils.size(); ++i)
    for (std::size_t t = 0; t < page.Pupils[i].Tasks.size(); ++t)
      page.Pupils[i].Tasks[t].Patterns = records[i][t].patterns.Patterns();
  for (PupilEntry& pupil : page.Pupils) {
    std::map<int, AttemptEntry*> last;
    for (SessionEntry& s : pupil.Sessions)
      for (AttemptEntry& a : s.Attempts)
        if (a.Picture >= 0) last[a.Task] = &a;
    for (const auto& [task, attempt] : last) attempt->Final = true;
  }
}

}  // namespace kvtool::report
