// Each pupil's row follows the protocol through a reader of its own: the
// reader hands on each run, attempt and event as it reads them.
#include "class_server/class_table.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "collation/collation.h"
#include "shell/protocol_reader.h"

namespace class_server {

struct ClassTable::Row : shell::ProtocolSink {
  explicit Row(int tasks) : task_count(tasks), reader(*this) {}

  void SessionStarted(const shell::ProtocolSession&) override {
    running = true;
    ended = false;
    task = 0;
    waiting = false;
    fuel_out = false;
  }
  // The fuel's end is shown until the next attempt ends: the pupil goes on
  // with the task the lesson names for it.
  void AttemptStarted(const shell::TaskAttempt& attempt) override {
    task = attempt.Task;
    attempt_start_s = attempt.StartTime;
    last_s = attempt.StartTime;
    waiting = false;
  }
  void EventRead(const shell::ProtocolEvent& event) override { last_s = event.Time; }
  void AttemptRead(shell::TaskAttempt&& attempt) override {
    last_s = attempt.EndTime;
    if (attempt.End == shell::AttemptEnd::kSolved) {
      solved.insert(attempt.Task);
      waiting = attempt.Task == task_count;
    }
    fuel_out = attempt.End == shell::AttemptEnd::kFuelOut;
  }
  void SessionEnded(const shell::ProtocolSession& session) override {
    ended = session.Closed;
    running = false;
    waiting = false;
  }
  void ProblemFound(shell::ProtocolProblem&&) override {}

  void Take(const std::string& line) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty() && text.find_first_not_of('-') != std::string_view::npos) last_line = base::ToUtf8(text);
    reader.Feed(line);
    // The time on the task by the protocol's own clock, up to this line,
    // which came now: so it is right after a restart too.
    task_started_ms = now_ms - (last_s - attempt_start_s) * 1000;
  }

  int task_count;
  shell::ProtocolStreamReader reader;
  std::string name;
  int64_t now_ms = 0;
  int64_t seen_ms = 0;
  int64_t task_started_ms = 0;
  int64_t attempt_start_s = 0;  // the protocol's times, in seconds
  int64_t last_s = 0;
  int task = 0;
  std::set<int> solved;
  std::string last_line;
  std::string pattern;  // the latest pattern, in the teacher's words
  int64_t held_ms = 0;  // when a second join under the pupil's name began to wait for the teacher; 0: none
  bool running = false;
  bool ended = false;
  bool waiting = false;
  bool fuel_out = false;
};

ClassTable::ClassTable(int task_count, collation::Order order) : task_count_(task_count), order_of_names_(order) {}
ClassTable::~ClassTable() = default;

void ClassTable::AddPupil(int pupil, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size()) rows_.resize(static_cast<std::size_t>(pupil) + 1);
  if (!rows_[pupil]) rows_[pupil] = std::make_unique<Row>(task_count_);
  rows_[pupil]->name = name;
  // Its place in the class list; equal names in the order of joining.
  const std::size_t id = static_cast<std::size_t>(pupil);
  std::erase(order_, id);
  const auto before = [this](std::size_t a, std::size_t b) {
    if (collation::NameBefore(rows_[a]->name, rows_[b]->name, order_of_names_)) return true;
    return !collation::NameBefore(rows_[b]->name, rows_[a]->name, order_of_names_) && a < b;
  };
  order_.insert(std::lower_bound(order_.begin(), order_.end(), id, before), id);
  ++version_;
}

void ClassTable::TakeLine(int pupil, const std::string& line, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil]) return;
  Row& row = *rows_[pupil];
  row.now_ms = now_ms;
  row.Take(line);
  ++version_;
}

void ClassTable::Seen(int pupil, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil]) return;
  // The table changes when a page comes back after a silence, not with every poll.
  if (now_ms - rows_[pupil]->seen_ms > 5000) ++version_;
  rows_[pupil]->seen_ms = now_ms;
}

void ClassTable::SetPattern(int pupil, const std::string& words) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil] || rows_[pupil]->pattern == words) return;
  rows_[pupil]->pattern = words;
  ++version_;
}

void ClassTable::SetHeld(int pupil, int64_t since_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil] || rows_[pupil]->held_ms == since_ms) return;
  rows_[pupil]->held_ms = since_ms;
  ++version_;
}

int ClassTable::Task(int pupil) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil]) return 0;
  return rows_[pupil]->task;
}

bool ClassTable::WaitsForTeacher(int pupil) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<std::size_t>(pupil) >= rows_.size() || !rows_[pupil]) return false;
  return rows_[pupil]->waiting && rows_[pupil]->running;
}

nlohmann::json ClassTable::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rows as a class list has the names; a pupil's id stays the order of joining.
  nlohmann::json pupils = nlohmann::json::array();
  for (const std::size_t i : order_) {
    const Row& r = *rows_[i];
    pupils.push_back({{"id", i},
                      {"name", r.name},
                      {"task", r.task},
                      {"last", r.last_line},
                      {"pattern", r.pattern},
                      {"held_ms", r.held_ms},
                      {"solved", r.solved},
                      {"task_started_ms", r.task_started_ms},
                      {"seen_ms", r.seen_ms},
                      {"fuel_out", r.fuel_out},
                      {"ended", r.ended && !r.running},
                      {"waiting", r.waiting && r.running}});
  }
  return {{"tasks", task_count_}, {"pupils", pupils}, {"version", version_}};
}

uint64_t ClassTable::Version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

}  // namespace class_server
