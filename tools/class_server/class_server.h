// The class server: the browser build of the program for every pupil's
// browser, the lesson, the pupils' joining and their lines coming in, and
// the teacher's page with the class's table, the answers to the pupils and
// the report.
//
// What a page may ask:
//   POST /api/join    {name, class} or {token}: a new pupil (a token and the
//                     file name), or the same pupil again after a reload
//   POST /api/append  {token, protocol: {first, lines}, keys: {first, lines}, done}:
//                     lines in base64, numbered from `first` in their file;
//                     the answer, once they are on the disk, says how many
//                     lines each file holds and brings the teacher's
//                     answers (keys for the program) after the one numbered `done`
//   POST /api/mine    {token, stream}: the pupil's own file, as stored
//   POST /api/teacher/login {password}: the teacher's key, when a password is set
// and with the teacher's key (the header X-Teacher-Key):
//   GET  /api/teacher/events            the table, as server-sent events
//   POST /api/teacher/answer            {pupil, choice, task}
//   GET  /api/teacher/file?pupil=N&stream=keys|protocol&from=BYTES
//   POST /api/teacher/report            the report of the collected protocols
//   POST /api/teacher/admit             {pupil}: the join held for that pupil let in
// With a class list (--roster) a join names a pupil of it, and a second join
// under a name taken is held (202, {held}) until the teacher lets it in;
// the page asks again with POST /api/join {held} and then gets a new token
// for the same pupil.
// Everything else is a file of the page's folder, read at the start, or 404.
//
// Handle answers one request as a plain value: the listener (http_listener.h)
// carries requests to it from the sockets, and a test may hand it requests
// itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "class_server/class_store.h"
#include "class_server/compressed_files.h"
#include "class_server/class_table.h"
#include "class_server/http_message.h"
#include "class_server/rate_limits.h"
#include "class_server/roster.h"

namespace kvtool::report {
struct ReportOptions;
}  // namespace kvtool::report

namespace class_server {

class HttpListener;

struct ServerOptions {
  std::string folder;                 // the class folder
  std::string web_folder;             // the browser build and the server's own pages
  std::string lesson_leaf;            // the lesson's name for the pages, e.g. "demo.kve"
  std::vector<uint8_t> lesson_bytes;  // the lesson file (compiled when it was a text)
  int task_count = 1;
  collation::Order order_of_names = collation::Order::kRussian;  // the teacher's language's class list
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::size_t max_pupils = 100;
  std::string teacher_key;  // the key in the teacher page's address
  // The teacher's password, when one is set: PBKDF2-SHA-256 of it with the
  // salt (hexadecimal); the teacher's page gets the key for it.
  std::string password_salt;
  std::string password_hash;
  uint32_t password_iterations = 0;
  // The class list: only its pupils join, and a name taken waits for the
  // teacher to let the pupil in (none: anyone joins by name).
  std::optional<std::vector<RosterEntry>> roster;
  // For the report: the lesson as the teacher named it.
  std::string lesson_path;
};

// Limits of what one request may bring.
inline constexpr std::size_t kMaxBodyBytes = 1u << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxLinesPerRequest = 2000;

class ClassServer {
 public:
  ClassServer(ServerOptions options, std::unique_ptr<ClassStore> store);
  ~ClassServer();

  // Reads the page's folder and binds the address; false with a message.
  bool Start(std::string& error);
  // Reads the page's folder alone (what Start does first), for a server
  // whose requests are handed to Handle without a listener.
  bool ReadPages(std::string& error);
  // Answers one request: the whole of the server's answering, whatever
  // carries the request (the listener, or a test).
  Response Handle(const Request& request);
  int Port() const { return port_; }
  // Serves until Stop; returns false when the server could not run.
  bool Run();
  void Stop();
  // Stops and closes the class folder: empty when every line taken is on
  // the disk, otherwise what is not.
  std::string Close();

 private:
  struct Command {
    uint64_t id;
    std::vector<std::string> keys;
  };

  void Route(const Request& request, Response& response);
  // The pupil whose token the request's body brings, charged against the
  // limits (when given): the one check of a token for every request a
  // pupil's page makes. Nothing, the refusal in the response, otherwise.
  std::optional<int> PupilOf(const nlohmann::json& body, RateLimits* limits, Response& response);
  void NotifyTeachers();
  // The console and the teacher's page told when the disk stopped, or
  // started again, taking lines.
  void TellDiskProblem();
  // Changes whenever the teacher's page has something new to show.
  uint64_t Version() const { return table_.Version() + store_->DiskProblemVersion() + stopped_version_.load(); }
  bool TeacherAllowed(const Request& request, Response& response);
  void Join(const Request& request, Response& response);
  void Append(const Request& request, Response& response);
  void Mine(const Request& request, Response& response);
  void Login(const Request& request, Response& response);
  void Events(const Request& request, Response& response);
  void Answer(const Request& request, Response& response);
  void TeacherFile(const Request& request, Response& response);
  void Report(const Request& request, Response& response);
  // The report's options for the lesson and every protocol with a line; none
  // (a 409 in the response) while no pupil wrote one.
  std::optional<kvtool::report::ReportOptions> ReportOfTheClass(Response& response);
  void Admit(const Request& request, Response& response);
  // A join under a name a pupil has: held until the teacher lets it in; the
  // answer is 202 with the number the page asks again with.
  void HoldJoin(const std::string& file_name, Response& response);
  // The held join the body names: the pupil and the new token once the
  // teacher let it in; otherwise nothing, the answer (202 while it waits) in
  // the response.
  std::optional<std::pair<int, std::string>> HeldJoin(const nlohmann::json& body, Response& response);
  void Projector(const Request& request, Response& response);
  void Static(const Request& request, Response& response);

  ServerOptions options_;
  std::unique_ptr<ClassStore> store_;
  ClassTable table_;
  std::unique_ptr<HttpListener> http_;
  int port_ = 0;

  struct File {
    std::string type;
    std::string bytes;
  };
  std::map<std::string, File> files_;
  CompressedFiles compressed_;  // their gzip'd forms

  // How often clients may ask (class_server.cpp tells the rates).
  RateLimits address_limits_;
  RateLimits join_limits_;
  RateLimits pupil_limits_;
  // Tries of the teacher's password and wrong teacher's keys, from one
  // address and from all together.
  RateLimits login_limits_;
  RateLimits logins_;
  RateLimits wrong_key_limits_;
  RateLimits wrong_keys_;

  struct Held {
    std::string secret_hash;  // of the number the page asks again with
    int64_t since_ms = 0;
    int64_t polled_ms = 0;
    std::string token;  // once the teacher let the pupil in, until the page takes it
  };
  std::mutex held_mutex_;
  std::map<int, Held> held_;  // by pupil

  std::mutex commands_mutex_;
  std::map<int, std::deque<Command>> commands_;
  // The pupils whose work the teacher ended for the lesson: their pages start
  // no new session until the teacher allows it. Kept in the class folder, so
  // that a restart keeps it too. Under commands_mutex_.
  std::set<int> stopped_;
  std::atomic<uint64_t> stopped_version_{0};
  void KeepStopped();
  uint64_t next_command_ = 1;

  // The program runs headless in this process for the report and for the
  // pupils' patterns (replays of their recordings): one run at a time.
  std::mutex program_mutex_;

  // The pupils whose patterns are to be found again (new lines came), and
  // the thread that finds them, a round at most every kPatternsInterval.
  void FindPatterns();
  void PatternsDue(int pupil);
  std::string PatternOf(int pupil);
  std::mutex patterns_mutex_;
  std::condition_variable patterns_wanted_;
  std::set<int> patterns_due_;
  bool patterns_stopping_ = false;
  std::thread patterns_;

  std::mutex disk_mutex_;
  uint64_t told_disk_version_ = 0;

  std::mutex events_mutex_;
  std::condition_variable events_changed_;
  std::atomic<bool> stopping_{false};
};

// Milliseconds of the system's clock.
int64_t NowMs();

}  // namespace class_server
