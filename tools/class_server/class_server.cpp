// The class server's requests, each checked whole before anything is
// written: a request that breaks a rule gets its 4xx and changes nothing.
#include "class_server/class_server.h"

// The library queues only 5 connections that wait to be taken, unless
// told otherwise where it is built from its header (the Windows build).
#define CPPHTTPLIB_LISTEN_BACKLOG 512
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/key_table.h"
#include "class_server/pupil_names.h"
#include "class_server/sha256.h"

namespace class_server {

// The library's server, with the queue of waiting connections widened
// where the library was built with its own small one: a class whose pages
// connect at the same moment would otherwise see connections refused and
// retried a second later.
class HttpListener : public httplib::Server {
 public:
  void WidenQueue() {
#ifndef _WIN32
    ::listen(svr_sock_, 512);
#endif
  }
};

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// How often a client may ask, on average and at once: any request from one
// address; a join from one address (a class that joins at the bell shares
// a school's addresses, and in tests one machine plays the whole class);
// the requests of one pupil's page, which sends while nothing is in flight.
constexpr double kAddressRate = 5000, kAddressBurst = 10000;
constexpr double kJoinRate = 20, kJoinBurst = 600;
constexpr double kPupilRate = 20, kPupilBurst = 60;
// Passwords tried from one address: a few at once, then one every five seconds.
constexpr double kLoginRate = 0.2, kLoginBurst = 3;
// A server-sent event stream is told something at least this often, so
// that a gone teacher's page is noticed.
constexpr auto kEventsHeartbeat = std::chrono::seconds(10);
constexpr auto kEventsInterval = std::chrono::milliseconds(200);

const std::map<std::string, std::string> kTypes = {{".html", "text/html; charset=utf-8"},
                                                   {".js", "text/javascript; charset=utf-8"},
                                                   {".mjs", "text/javascript; charset=utf-8"},
                                                   {".css", "text/css; charset=utf-8"},
                                                   {".wasm", "application/wasm"},
                                                   {".txt", "text/plain; charset=utf-8"},
                                                   {".png", "image/png"},
                                                   {".svg", "image/svg+xml"},
                                                   {".ico", "image/x-icon"},
                                                   {".json", "application/json"},
                                                   {".data", "application/octet-stream"}};

void Refuse(httplib::Response& response, int status, const std::string& message, json extra = json::object()) {
  extra["error"] = message;
  response.status = status;
  response.set_content(extra.dump(), "application/json");
}

std::optional<json> Body(const httplib::Request& request, httplib::Response& response) {
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Refuse(response, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

bool IsToken(const json& value) {
  if (!value.is_string()) return false;
  const std::string& t = value.get_ref<const std::string&>();
  return t.size() == 32 &&
         std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

json CountsJson(const Counts& c) { return {{"protocol", c[0]}, {"keys", c[1]}}; }

// The keys that answer for the teacher, as the words of key scripts (the
// program's commands of the table of keys), which the pupil's page presses
// as its keyboard would: the teacher's menu or the final menu opened and the
// item chosen. A number is set from 1 up: a step to the next as often as
// there are tasks brings any field to 1, whatever it showed.
std::optional<std::vector<std::string>> AnswerKeys(const std::string& choice, int task, int task_count,
                                                   bool final_menu) {
  namespace command = base::keys::command;
  std::vector<std::string> keys;
  auto give = [&](const base::keys::Stroke& stroke, int times = 1) {
    for (int i = 0; i < times; ++i) keys.emplace_back(stroke.word());
  };
  auto number = [&] {
    give(command::kChoose);
    give(command::kNext, task_count);
    give(command::kPrevious, task - 1);
    give(command::kChoose);
  };
  if (final_menu) {
    // The congratulation box takes the menu's key alone.
    give(command::kMenu);
    if (choice == "again") {
      give(command::kChoose);
    } else if (choice == "task") {
      give(command::kNext);
      number();
    } else if (choice == "end") {
      give(command::kNext, 2);
      give(command::kChoose);
    } else {
      return std::nullopt;
    }
    return keys;
  }
  // A message that waits for a key is closed first (it would take the
  // menu's key and do nothing else); in a task the closing key does nothing.
  give(command::kClose);
  give(command::kMenu);
  if (choice == "next") {
    give(command::kChoose);
  } else if (choice == "previous") {
    give(command::kNext);
    give(command::kChoose);
  } else if (choice == "task") {
    give(command::kNext, 2);
    number();
  } else if (choice == "end") {
    give(command::kNext, 3);
    give(command::kChoose);
  } else {
    return std::nullopt;
  }
  return keys;
}

}  // namespace

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ClassServer::ClassServer(ServerOptions options, std::unique_ptr<ClassStore> store)
    : options_(std::move(options)), store_(std::move(store)), table_(options_.task_count) {
  // Command numbers go on from the clock, so that a page that took answers
  // before a restart takes the new ones too.
  next_command_ = static_cast<uint64_t>(NowMs()) * 1000;
  const int count = store_->PupilCount();
  const int64_t now = NowMs();
  for (int p = 0; p < count; ++p) {
    table_.AddPupil(p, store_->Name(p));
    const std::string protocol = store_->ReadStream(p, Stream::kProtocol);
    std::size_t at = 0;
    while (at < protocol.size()) {
      const std::size_t end = protocol.find('\n', at);
      const std::size_t next = end == std::string::npos ? protocol.size() : end + 1;
      table_.TakeLine(p, protocol.substr(at, next - at), now);
      at = next;
    }
  }
  store_->SetLineListener([this](int pupil, Stream stream, const std::string& line) {
    if (stream == Stream::kProtocol) table_.TakeLine(pupil, line, NowMs());
    NotifyTeachers();
  });
}

ClassServer::~ClassServer() {
  Stop();
  // The store's writer goes first: the lines it hands on reach the table.
  store_.reset();
}

bool ClassServer::Start(std::string& error) {
  // The page's folder, read once: only these files are ever served, so no
  // request can name any other file.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(options_.web_folder), ec)) {
    if (!entry.is_regular_file()) continue;
    const std::u8string leaf = entry.path().filename().u8string();
    const std::string name(leaf.begin(), leaf.end());
    const auto type = kTypes.find(entry.path().extension().string());
    if (type == kTypes.end() || name.starts_with(".")) continue;
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(entry.path().string().c_str(), "rb");
    if (f == nullptr) continue;
    std::string content;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
    std::fclose(f);
    files_["/" + name] = {type->second, std::move(content)};
  }
  if (ec || files_.count("/join.html") == 0) {
    error = "no class pages in " + options_.web_folder + " (the browser build: make web)";
    return false;
  }
  // The class's lesson, the only one the pages list.
  files_["/lesson/" + options_.lesson_leaf] = {"application/octet-stream",
                                               std::string(options_.lesson_bytes.begin(), options_.lesson_bytes.end())};
  files_["/lessons.txt"] = {"text/plain; charset=utf-8", "lesson/" + options_.lesson_leaf + "\n"};
  files_["/class.json"] = {"application/json", json{{"lesson", options_.lesson_leaf},
                                                    {"tasks", options_.task_count},
                                                    {"password", !options_.password_hash.empty()}}
                                                   .dump()};

  http_ = std::make_unique<HttpListener>();
  // Threads enough for every page of a full class to have a request in
  // flight at once (a request holds its thread until its lines are on the
  // disk), and for the teachers' event streams.
  const std::size_t threads = options_.max_pupils + 32;
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http_->set_payload_max_length(kMaxBodyBytes);
  // Every answer closes its connection: the library watches a kept
  // connection by waking every few milliseconds, which for a class of
  // hundreds costs a processor, while a new connection on the school's
  // network costs a fraction of a millisecond.
  http_->set_keep_alive_max_count(1);
  http_->set_read_timeout(10, 0);
  http_->set_write_timeout(10, 0);
  http_->set_tcp_nodelay(true);
  Routes();
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(options_.host);
    if (port_ < 0) port_ = 0;
  } else {
    port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : 0;
  }
  if (port_ == 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  http_->WidenQueue();
  return true;
}

bool ClassServer::Run() { return http_->listen_after_bind(); }

void ClassServer::NotifyTeachers() {
  // Under the streams' lock, so that no stream misses it between its look
  // at the table and its wait.
  std::lock_guard<std::mutex> lock(events_mutex_);
  events_changed_.notify_all();
}

void ClassServer::Stop() {
  stopping_ = true;
  NotifyTeachers();
  if (http_) http_->stop();
}

bool ClassServer::Allow(std::map<std::string, Bucket>& buckets, const std::string& who, double rate, double burst) {
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> lock(limits_mutex_);
  auto [it, fresh] = buckets.try_emplace(who, Bucket{burst, now});
  Bucket& b = it->second;
  b.tokens = std::min(burst, b.tokens + rate * static_cast<double>(now - b.last_ms) / 1000.0);
  b.last_ms = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void ClassServer::Routes() {
  http_->set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "SAMEORIGIN"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-store"}});
  http_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!Allow(address_buckets_, request.remote_addr, kAddressRate, kAddressBurst)) {
      Refuse(response, 429, "too many requests");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    Refuse(response, 500, "the server failed on this request");
  });
  http_->Post("/api/join", [this](const auto& q, auto& r) { Join(q, r); });
  http_->Post("/api/append", [this](const auto& q, auto& r) { Append(q, r); });
  http_->Post("/api/mine", [this](const auto& q, auto& r) { Mine(q, r); });
  http_->Post("/api/teacher/login", [this](const auto& q, auto& r) { Login(q, r); });
  http_->Get("/api/teacher/events", [this](const auto& q, auto& r) { Events(q, r); });
  http_->Post("/api/teacher/answer", [this](const auto& q, auto& r) { Answer(q, r); });
  http_->Get("/api/teacher/file", [this](const auto& q, auto& r) { TeacherFile(q, r); });
  http_->Post("/api/teacher/report", [this](const auto& q, auto& r) { Report(q, r); });
  http_->Get(".*", [this](const auto& q, auto& r) { Static(q, r); });
  http_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      const int status = response.status;
      Refuse(response, status, status == 413 ? "the request is too large" : "refused");
    }
  });
}

void ClassServer::Static(const httplib::Request& request, httplib::Response& response) {
  const std::string path = request.path == "/" ? "/join.html" : request.path;
  const auto file = files_.find(path);
  if (file == files_.end()) {
    Refuse(response, 404, "no such page");
    return;
  }
  response.set_header("Cache-Control", "no-cache");
  response.set_content(file->second.bytes, file->second.type);
}

void ClassServer::Join(const httplib::Request& request, httplib::Response& response) {
  if (!Allow(join_buckets_, request.remote_addr, kJoinRate, kJoinBurst)) {
    Refuse(response, 429, "too many joins from this computer");
    return;
  }
  const auto body = Body(request, response);
  if (!body) return;
  int pupil = -1;
  json answer;
  if (body->contains("token")) {
    // The same pupil again: a reload of the page, or a server started anew.
    if (!IsToken((*body)["token"])) {
      Refuse(response, 400, "a token is 32 hexadecimal digits");
      return;
    }
    const auto found = store_->FindToken((*body)["token"].get<std::string>());
    if (!found) {
      Refuse(response, 403, "unknown token: join with your name");
      return;
    }
    pupil = *found;
    answer["token"] = (*body)["token"];
    answer["renamed"] = false;
  } else {
    const json name = body->value("name", json());
    const json class_name = body->value("class", json(""));
    if (!name.is_string() || !class_name.is_string() || name.get_ref<const std::string&>().size() > 400 ||
        class_name.get_ref<const std::string&>().size() > 100) {
      Refuse(response, 400, "name and class are texts");
      return;
    }
    const auto file_name = PupilFileName(name.get<std::string>(), class_name.get<std::string>());
    if (!file_name) {
      Refuse(response, 400, "the name has no letters that can name a file");
      return;
    }
    std::string error;
    const auto joined = store_->Join(*file_name, error);
    if (!joined) {
      Refuse(response, error.starts_with("the class is full") ? 409 : 500, error);
      return;
    }
    pupil = joined->pupil;
    table_.AddPupil(pupil, joined->name);
    answer["token"] = joined->token;
    answer["renamed"] = joined->renamed;
    NotifyTeachers();
  }
  const std::string name = store_->Name(pupil);
  table_.Seen(pupil, NowMs());
  answer["name"] = name;
  answer["protocol"] = name + kStreamExtensions[0];
  answer["lesson"] = options_.lesson_leaf;
  answer["stored"] = CountsJson(store_->Stored(pupil));
  response.set_content(answer.dump(), "application/json");
}

void ClassServer::Append(const httplib::Request& request, httplib::Response& response) {
  const auto body = Body(request, response);
  if (!body) return;
  if (!body->contains("token")) {
    Refuse(response, 401, "no token: join first");
    return;
  }
  if (!IsToken((*body)["token"])) {
    Refuse(response, 400, "a token is 32 hexadecimal digits");
    return;
  }
  const auto pupil = store_->FindToken((*body)["token"].get<std::string>());
  if (!pupil) {
    Refuse(response, 403, "unknown token");
    return;
  }
  if (!Allow(pupil_buckets_, std::to_string(*pupil), kPupilRate, kPupilBurst)) {
    Refuse(response, 429, "too many requests from this page");
    return;
  }
  std::vector<LineBatch> batches;
  std::size_t line_count = 0;
  for (int s = 0; s < kStreamCount; ++s) {
    const char* key = s == 0 ? "protocol" : "keys";
    if (!body->contains(key)) continue;
    const json& part = (*body)[key];
    if (!part.is_object() || !part.value("first", json()).is_number_unsigned() ||
        !part.value("lines", json()).is_array()) {
      Refuse(response, 400, std::string(key) + " wants {first: a number, lines: [base64...]}");
      return;
    }
    LineBatch batch;
    batch.stream = static_cast<Stream>(s);
    batch.first = part["first"].get<uint64_t>();
    line_count += part["lines"].size();
    if (line_count > kMaxLinesPerRequest) {
      Refuse(response, 413, "too many lines in one request");
      return;
    }
    for (const json& line : part["lines"]) {
      const auto bytes = line.is_string() ? base::DecodeBase64(line.get_ref<const std::string&>()) : std::nullopt;
      if (!bytes) {
        Refuse(response, 400, "a line is not base64");
        return;
      }
      if (bytes->size() > kMaxLineBytes) {
        Refuse(response, 413, "a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        return;
      }
      if (bytes->empty() || bytes->back() != '\n' || bytes->find('\n') != bytes->size() - 1) {
        Refuse(response, 400, "each line is one line, ending with its line feed");
        return;
      }
      batch.lines.push_back(std::move(*bytes));
    }
    batches.push_back(std::move(batch));
  }
  uint64_t done = 0;
  if (body->contains("done")) {
    if (!(*body)["done"].is_number_unsigned()) {
      Refuse(response, 400, "done is a number");
      return;
    }
    done = (*body)["done"].get<uint64_t>();
  }
  table_.Seen(*pupil, NowMs());
  Counts stored{};
  switch (store_->Append(*pupil, batches, stored)) {
    case ClassStore::AppendResult::kGap:
      Refuse(response, 409, "lines are missing before these: send from the stored count",
             {{"stored", CountsJson(stored)}});
      return;
    case ClassStore::AppendResult::kFailed:
      Refuse(response, 507, "the server's disk takes no more lines", {{"stored", CountsJson(stored)}});
      return;
    case ClassStore::AppendResult::kStored: break;
  }
  json commands = json::array();
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    auto& queue = commands_[*pupil];
    while (!queue.empty() && queue.front().id <= done) queue.pop_front();
    for (const Command& c : queue) commands.push_back({{"id", c.id}, {"keys", c.keys}});
  }
  response.set_content(json{{"stored", CountsJson(stored)}, {"commands", commands}}.dump(), "application/json");
}

void ClassServer::Mine(const httplib::Request& request, httplib::Response& response) {
  const auto body = Body(request, response);
  if (!body) return;
  if (!IsToken(body->value("token", json()))) {
    Refuse(response, 401, "no token: join first");
    return;
  }
  const auto pupil = store_->FindToken((*body)["token"].get<std::string>());
  if (!pupil) {
    Refuse(response, 403, "unknown token");
    return;
  }
  if (!Allow(pupil_buckets_, std::to_string(*pupil), kPupilRate, kPupilBurst)) {
    Refuse(response, 429, "too many requests from this page");
    return;
  }
  const json stream = body->value("stream", json());
  if (stream != "protocol" && stream != "keys") {
    Refuse(response, 400, "stream is protocol or keys");
    return;
  }
  response.set_content(store_->ReadStream(*pupil, stream == "protocol" ? Stream::kProtocol : Stream::kKeys),
                       "application/octet-stream");
}

bool ClassServer::TeacherAllowed(const httplib::Request& request, httplib::Response& response) {
  const std::string key = request.get_header_value("X-Teacher-Key");
  if (key.empty()) {
    Refuse(response, 401, "the teacher's key is missing");
    return false;
  }
  if (!EqualInConstantTime(Hex(Sha256(key)), Hex(Sha256(options_.teacher_key)))) {
    // A wrong key counts against the address as a join does, so that keys
    // cannot be tried at speed.
    Allow(join_buckets_, request.remote_addr, kJoinRate, kJoinBurst);
    Refuse(response, 403, "wrong teacher's key");
    return false;
  }
  return true;
}

void ClassServer::Login(const httplib::Request& request, httplib::Response& response) {
  if (options_.password_hash.empty()) {
    Refuse(response, 404, "no teacher's password is set: the key is in the address the server printed");
    return;
  }
  if (!Allow(login_buckets_, request.remote_addr, kLoginRate, kLoginBurst)) {
    Refuse(response, 429, "too many passwords tried: wait a little");
    return;
  }
  const auto body = Body(request, response);
  if (!body) return;
  const json password = body->value("password", json());
  if (!password.is_string() || password.get_ref<const std::string&>().size() > 1000) {
    Refuse(response, 400, "wants {password}");
    return;
  }
  std::string salt;
  for (std::size_t i = 0; i + 1 < options_.password_salt.size(); i += 2)
    salt += static_cast<char>(std::stoi(options_.password_salt.substr(i, 2), nullptr, 16));
  const std::string hash = Hex(Pbkdf2Sha256(password.get<std::string>(), salt, options_.password_iterations));
  if (!EqualInConstantTime(hash, options_.password_hash)) {
    Refuse(response, 403, "wrong password");
    return;
  }
  response.set_content(json{{"key", options_.teacher_key}}.dump(), "application/json");
}

void ClassServer::Events(const httplib::Request& request, httplib::Response& response) {
  if (!TeacherAllowed(request, response)) return;
  response.set_header("Cache-Control", "no-store");
  auto last = std::make_shared<uint64_t>(~uint64_t{0});
  auto sent = std::make_shared<std::chrono::steady_clock::time_point>();
  response.set_chunked_content_provider("text/event-stream", [this, last, sent](std::size_t, httplib::DataSink& sink) {
    // The changes of a busy class go out together, a few times a second.
    std::this_thread::sleep_until(*sent + kEventsInterval);
    {
      std::unique_lock<std::mutex> lock(events_mutex_);
      events_changed_.wait_for(lock, kEventsHeartbeat, [&] { return stopping_ || table_.Version() != *last; });
    }
    if (stopping_) {
      sink.done();
      return false;
    }
    const uint64_t version = table_.Version();
    if (version == *last) return sink.write(": still here\n\n", 14);
    *last = version;
    *sent = std::chrono::steady_clock::now();
    json snapshot = table_.Snapshot();
    snapshot["now_ms"] = NowMs();
    const std::string event = "data: " + snapshot.dump() + "\n\n";
    return sink.write(event.data(), event.size());
  });
}

void ClassServer::Answer(const httplib::Request& request, httplib::Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const auto body = Body(request, response);
  if (!body) return;
  const json pupil = body->value("pupil", json());
  const json choice = body->value("choice", json());
  const json task = body->value("task", json(1));
  if (!pupil.is_number_unsigned() || pupil.get<uint64_t>() >= static_cast<uint64_t>(store_->PupilCount()) ||
      !choice.is_string() || !task.is_number_unsigned() || task.get<uint64_t>() < 1 ||
      task.get<uint64_t>() > static_cast<uint64_t>(options_.task_count)) {
    Refuse(response, 400, "wants {pupil, choice, task}");
    return;
  }
  const int p = pupil.get<int>();
  const auto keys =
      AnswerKeys(choice.get<std::string>(), task.get<int>(), options_.task_count, table_.WaitsForTeacher(p));
  if (!keys) {
    Refuse(response, 400, "no such choice in the menu the pupil is at");
    return;
  }
  std::lock_guard<std::mutex> lock(commands_mutex_);
  const uint64_t id = next_command_++;
  commands_[p].push_back({id, *keys});
  response.set_content(json{{"id", id}, {"keys", *keys}}.dump(), "application/json");
}

void ClassServer::TeacherFile(const httplib::Request& request, httplib::Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const std::string pupil = request.get_param_value("pupil");
  const std::string stream = request.get_param_value("stream");
  const std::string from = request.get_param_value("from");
  int p = -1;
  uint64_t offset = 0;
  try {
    p = std::stoi(pupil);
    if (!from.empty()) offset = std::stoull(from);
  } catch (const std::exception&) {
    p = -1;
  }
  if (p < 0 || p >= store_->PupilCount() || (stream != "protocol" && stream != "keys")) {
    Refuse(response, 400, "wants pupil=N&stream=protocol|keys");
    return;
  }
  std::string bytes = store_->ReadStream(p, stream == "protocol" ? Stream::kProtocol : Stream::kKeys);
  response.set_content(offset < bytes.size() ? bytes.substr(offset) : std::string(), "application/octet-stream");
}

void ClassServer::Report(const httplib::Request& request, httplib::Response& response) {
  if (!TeacherAllowed(request, response)) return;
  std::lock_guard<std::mutex> lock(report_mutex_);
  const std::string out = store_->Folder() + "/.kverti-class/report.html";
  // This program itself, with fixed arguments and no shell between: the
  // names are the pupils' files, made safe when they joined.
  std::vector<std::string> arguments = {options_.kvtool_path, "report", options_.lesson_path};
  for (int p = 0; p < store_->PupilCount(); ++p) {
    if (store_->Stored(p)[0] > 0) arguments.push_back(store_->FilePath(p, Stream::kProtocol));
  }
  if (arguments.size() == 3) {
    Refuse(response, 409, "no protocol has a line yet");
    return;
  }
  // The replays of the pupils' attempts run the program the pupils' pages run.
  arguments.insert(arguments.end(), {"-o", out, "--web", options_.web_folder});
  int status = -1;
#ifdef _WIN32
  std::vector<std::string> quoted;
  for (const std::string& a : arguments) quoted.push_back("\"" + a + "\"");
  std::vector<const char*> argv;
  for (const std::string& a : quoted) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  status = static_cast<int>(_spawnv(_P_WAIT, options_.kvtool_path.c_str(), argv.data()));
#else
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, options_.kvtool_path.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
#endif
  std::FILE* f = status == 0 ? std::fopen(out.c_str(), "rb") : nullptr;
  if (f == nullptr) {
    Refuse(response, 500, "the report could not be made");
    return;
  }
  std::string page;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) page.append(buffer, n);
  std::fclose(f);
  response.set_content(page, "text/html; charset=utf-8");
}

}  // namespace class_server
