// The class server's requests, each checked whole before anything is
// written: a request that breaks a rule gets its 4xx and changes nothing.
#include "class_server/class_server.h"

#include "class_server/http_listener.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/key_table.h"
#include "base/message_catalog.h"
#include "class_server/os_random.h"
#include "class_server/pupil_names.h"
#include "class_server/sha256.h"
#include "platform/files.h"
#include "kvtool/report.h"
#include "kvtool/report_patterns.h"
#include "kvtool/report_recording.h"

namespace class_server {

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
// Passwords tried from one address: a few at once, then one every five
// seconds; from all addresses together, so that many addresses try no
// faster: a few more, then one a second.
constexpr double kLoginRate = 0.2, kLoginBurst = 3;
constexpr double kLoginsRate = 1, kLoginsBurst = 10;
// Wrong teacher's keys, from one address and from all: a page opened with
// an old address tries a few times, nobody tries keys at speed.
constexpr double kWrongKeyRate = 1, kWrongKeyBurst = 20;
constexpr double kWrongKeysRate = 10, kWrongKeysBurst = 100;
// A server-sent event stream is told something at least this often, so
// that a gone teacher's page is noticed.
constexpr auto kEventsHeartbeat = std::chrono::seconds(10);
constexpr auto kEventsInterval = std::chrono::milliseconds(200);
// A pupil's page that has not been heard from for this long is out of reach
// (an idle page asks every two seconds); the teacher's page is sent the
// table again whenever a pupil goes out of reach or comes back, and
// looks at most this often whether one did.
constexpr int64_t kOutOfReachMs = 10000;
constexpr auto kReachCheck = std::chrono::seconds(1);
// The most workers that answer requests at once.
constexpr std::size_t kMaxWorkers = 128;
// The pupils' patterns are found again at most this often.
constexpr auto kPatternsInterval = std::chrono::milliseconds(500);
// The deepest nesting of arrays and objects in a request's body: the
// requests go no deeper than {"protocol": {"lines": [...]}}.
constexpr int kMaxJsonDepth = 8;
// The longest name or class taken from the join form, in characters (the
// file name keeps kMaxNameCharacters of them).
constexpr std::size_t kMaxTypedName = 200;
// A held join whose page has not asked again for this long waits no more.
constexpr int64_t kHeldJoinMs = 60000;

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

void Content(Response& response, std::string body, std::string type) {
  response.body = std::move(body);
  response.type = std::move(type);
}

void Refuse(Response& response, int status, const std::string& message, json extra = json::object()) {
  extra["error"] = message;
  response.status = status;
  Content(response, extra.dump(), "application/json");
}

// Whether the JSON text nests no deeper than `limit` arrays and objects:
// counted over the text before it is parsed, since a parsed value is
// copied and freed by recursion as deep as its nesting.
bool NestedWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<json> Body(const Request& request, Response& response) {
  if (!NestedWithin(request.body, kMaxJsonDepth)) {
    Refuse(response, 400, "the body is nested deeper than any request");
    return std::nullopt;
  }
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Refuse(response, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

// Why a request that would change something is refused as coming from
// another site's page, or nothing. The class's own pages send JSON from
// the server's own origin; a page elsewhere can send a body only as a
// form or plain text without asking the server first (which it never
// allows), and its browser names its origin.
std::string CrossOriginRefusal(const Request& request) {
  std::string type = request.Header("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (type != "application/json") return "a request that changes something is sent as application/json";
  if (request.HasHeader("Origin") &&
      request.Header("Origin") != "http://" + request.Header("Host"))
    return "a request from a page of another site";
  return {};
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
    : options_(std::move(options)),
      store_(std::move(store)),
      table_(options_.task_count, options_.order_of_names),
      address_limits_(kAddressRate, kAddressBurst),
      join_limits_(kJoinRate, kJoinBurst),
      pupil_limits_(kPupilRate, kPupilBurst),
      login_limits_(kLoginRate, kLoginBurst),
      logins_(kLoginsRate, kLoginsBurst),
      wrong_key_limits_(kWrongKeyRate, kWrongKeyBurst),
      wrong_keys_(kWrongKeysRate, kWrongKeysBurst) {
  // Command numbers go on from the clock, so that a page that took answers
  // before a restart takes the new ones too.
  next_command_ = static_cast<uint64_t>(NowMs()) * 1000;
  {
    std::vector<uint8_t> bytes;
    if (platform::files::ReadWholeFile(store_->Folder() + "/.kverti-class/stopped.json", 1u << 20, bytes) ==
        platform::files::ReadResult::kRead) {
      const json stopped = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (stopped.is_array())
        for (const json& p : stopped)
          if (p.is_number_unsigned() && p.get<uint64_t>() < static_cast<uint64_t>(store_->PupilCount()))
            stopped_.insert(p.get<int>());
    }
  }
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
    PatternsDue(pupil);
    NotifyTeachers();
  });
  for (int p = 0; p < count; ++p) PatternsDue(p);
}

ClassServer::~ClassServer() {
  Stop();
  if (patterns_.joinable()) patterns_.join();
  // The store's writer goes first: the lines it hands on reach the table.
  store_.reset();
}

bool ClassServer::ReadPages(std::string& error) {
  // The page's folder, read once: only these files are ever served, so no
  // request can name any other file.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(options_.web_folder), ec)) {
    if (!entry.is_regular_file()) continue;
    const std::u8string leaf = entry.path().filename().u8string();
    const std::string name(leaf.begin(), leaf.end());
    const auto type = kTypes.find(platform::files::NameOf(entry.path().extension()));
    if (type == kTypes.end() || name.starts_with(".")) continue;
    std::vector<uint8_t> bytes;
    std::FILE* f = platform::files::OpenFile(platform::files::NameOf(entry.path()), "rb");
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
  json about = {{"lesson", options_.lesson_leaf},
                {"tasks", options_.task_count},
                {"password", !options_.password_hash.empty()}};
  // The class list's names, for the join page to offer.
  if (options_.roster) {
    json names = json::array();
    for (const RosterEntry& entry : *options_.roster) names.push_back({{"name", entry.name}, {"class", entry.class_name}});
    about["roster"] = names;
  }
  files_["/class.json"] = {"application/json", about.dump()};
  for (const auto& [path, file] : files_) compressed_.Add(path, file.bytes);

  return true;
}

bool ClassServer::Start(std::string& error) {
  if (!ReadPages(error)) return false;
  if (!patterns_.joinable()) patterns_ = std::thread([this] { FindPatterns(); });
  // A bounded pool of workers, whatever the class's size: a request holds
  // its worker only until the writer's next commit makes its lines durable
  // (a few milliseconds), the teachers' event streams have threads of their
  // own, and requests reach the workers whole (http_listener.h), so that a
  // slow client holds none. Every answer closes its connection: a new
  // connection on the school's network costs a fraction of a millisecond,
  // and the gate holds no connection that waits for a next request.
  const std::size_t threads = std::min<std::size_t>(options_.max_pupils + 32, kMaxWorkers);
  http_ = std::make_unique<HttpListener>([this](const Request& request) { return Handle(request); },
                                         std::vector<std::pair<std::string, std::string>>{
                                             {"X-Content-Type-Options", "nosniff"},
                                             {"X-Frame-Options", "SAMEORIGIN"},
                                             {"Referrer-Policy", "no-referrer"},
                                             {"Cache-Control", "no-store"}},
                                         threads, kMaxBodyBytes);
  bool in_use = false;
  port_ = http_->Bind(options_.host, options_.port, in_use);
  if (port_ == 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
            (in_use ? ": the address is in use" : "");
    return false;
  }
  return true;
}

bool ClassServer::Run() { return http_->Serve(); }

void ClassServer::NotifyTeachers() {
  // Under the streams' lock, so that no stream misses it between its look
  // at the table and its wait.
  std::lock_guard<std::mutex> lock(events_mutex_);
  events_changed_.notify_all();
}

void ClassServer::Stop() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(patterns_mutex_);
    patterns_stopping_ = true;
  }
  patterns_wanted_.notify_all();
  NotifyTeachers();
  if (http_) http_->Shutdown();
}

Response ClassServer::Handle(const Request& request) {
  Response response;
  try {
    Route(request, response);
  } catch (const std::exception&) {
    response = Response{};
    Refuse(response, 500, "the server failed on this request");
  }
  return response;
}

void ClassServer::Route(const Request& request, Response& response) {
  if (!address_limits_.Take(request.remote_addr, NowMs())) {
    Refuse(response, 429, "too many requests");
    return;
  }
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (!get && request.method != "POST") {
    Refuse(response, 405, "the server takes GET and POST");
    return;
  }
  if (!get) {
    if (const std::string refusal = CrossOriginRefusal(request); !refusal.empty()) {
      Refuse(response, 403, refusal);
      return;
    }
  }
  using Route = void (ClassServer::*)(const Request&, Response&);
  static const std::map<std::string, std::pair<bool, Route>> kRoutes = {
      {"/api/join", {false, &ClassServer::Join}},
      {"/api/append", {false, &ClassServer::Append}},
      {"/api/mine", {false, &ClassServer::Mine}},
      {"/api/teacher/login", {false, &ClassServer::Login}},
      {"/api/teacher/events", {true, &ClassServer::Events}},
      {"/api/teacher/answer", {false, &ClassServer::Answer}},
      {"/api/teacher/file", {true, &ClassServer::TeacherFile}},
      {"/api/teacher/report", {false, &ClassServer::Report}},
      {"/api/teacher/admit", {false, &ClassServer::Admit}},
      {"/api/teacher/projector", {false, &ClassServer::Projector}},
  };
  const auto route = kRoutes.find(request.path);
  if (route != kRoutes.end()) {
    if (route->second.first != get) {
      Refuse(response, 405, get ? "this is asked with POST" : "this is asked with GET");
      return;
    }
    (this->*route->second.second)(request, response);
    return;
  }
  if (!get) {
    Refuse(response, 404, "no such request");
    return;
  }
  Static(request, response);
}

void ClassServer::TellDiskProblem() {
  const uint64_t version = store_->DiskProblemVersion();
  {
    std::lock_guard<std::mutex> lock(disk_mutex_);
    if (version == told_disk_version_) return;
    told_disk_version_ = version;
    const std::string problem = store_->DiskProblem();
    if (problem.empty()) {
      std::cerr << "kvtool serve: " << base::Tr("the disk takes the pupils' lines again") << std::endl;
    } else {
      std::cerr << "kvtool serve: "
                << base::Tr(
                       "the disk takes no more lines ({0}): the pages keep them and send them again; free some "
                       "space, the server goes on by itself",
                       {problem})
                << std::endl;
    }
  }
  NotifyTeachers();
}

std::string ClassServer::Close() {
  Stop();
  if (patterns_.joinable()) patterns_.join();
  return store_->Close();
}

void ClassServer::Static(const Request& request, Response& response) {
  const std::string path = request.path == "/" ? "/join.html" : request.path;
  const auto file = files_.find(path);
  if (file == files_.end()) {
    Refuse(response, 404, "no such page");
    return;
  }
  response.SetHeader("Cache-Control", "no-cache");
  compressed_.Send(request, response, path, file->second.bytes, file->second.type);
}

void ClassServer::Join(const Request& request, Response& response) {
  if (!join_limits_.Take(request.remote_addr, NowMs())) {
    Refuse(response, 429, "too many joins from this computer");
    return;
  }
  const auto body = Body(request, response);
  if (!body) return;
  int pupil = -1;
  json answer;
  if (body->contains("token")) {
    // The same pupil again: a reload of the page, or a server started anew
    // (its joins already counted against the address's).
    const auto found = PupilOf(*body, nullptr, response);
    if (!found) return;
    pupil = *found;
    answer["token"] = (*body)["token"];
    answer["renamed"] = false;
  } else if (body->contains("held")) {
    // A join held for the teacher, asking again whether it was let in.
    const auto admitted = HeldJoin(*body, response);
    if (!admitted) return;
    pupil = admitted->first;
    answer["token"] = admitted->second;
    answer["renamed"] = false;
  } else {
    const json name = body->value("name", json());
    const json class_name = body->value("class", json(""));
    if (!name.is_string() || !class_name.is_string()) {
      Refuse(response, 400, "name and class are texts");
      return;
    }
    // A name a little long is cut to the longest; one far longer was
    // never a pupil's name.
    const auto characters = [](const std::string& text) {
      return static_cast<std::size_t>(
          std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    const std::size_t name_length = characters(name.get_ref<const std::string&>());
    const std::size_t class_length = characters(class_name.get_ref<const std::string&>());
    if (name_length > kMaxTypedName || class_length > kMaxTypedName) {
      Refuse(response, 400,
             std::string(name_length > kMaxTypedName ? "the name" : "the class") + " is too long: " +
                 std::to_string(std::max(name_length, class_length)) + " characters, where a name has at most " +
                 std::to_string(kMaxNameCharacters));
      return;
    }
    const auto file_name = PupilFileName(name.get<std::string>(), class_name.get<std::string>());
    if (!file_name) {
      Refuse(response, 400, "the name has no letters that can name a file");
      return;
    }
    std::string error;
    std::optional<ClassStore::Joined> joined;
    if (options_.roster) {
      // With a class list: the list's own spelling of a name on it, never
      // a number after a name taken (the same pupil on another computer
      // waits for the teacher instead).
      const RosterEntry* entry =
          FindInRoster(*options_.roster, name.get_ref<const std::string&>(), class_name.get_ref<const std::string&>());
      if (entry == nullptr) {
        Refuse(response, 403, "the name is not on the class list", {{"not_listed", true}});
        return;
      }
      joined = store_->Join(entry->file_name, error, false);
      if (!joined && error == ClassStore::kNameTaken) {
        HoldJoin(entry->file_name, response);
        return;
      }
    } else {
      joined = store_->Join(*file_name, error);
    }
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
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    answer["stopped"] = stopped_.contains(pupil);
  }
  Content(response, answer.dump(), "application/json");
}

void ClassServer::HoldJoin(const std::string& file_name, Response& response) {
  int pupil = -1;
  if (store_->NameInUse(file_name, pupil) != ClassStore::NameUse::kPupil) {
    // A file of the folder that is no pupil's has the name: no pupil can
    // take it without a number, which a class list never gets.
    Refuse(response, 409, "a file of this name is in the class folder already: the teacher moves it away");
    return;
  }
  const std::string secret = RandomHex(16);
  const int64_t now = NowMs();
  {
    std::lock_guard<std::mutex> lock(held_mutex_);
    // One join waits for each pupil, the latest: an earlier one is told so
    // when it asks again.
    held_[pupil] = {Hex(Sha256(secret)), now, now, {}};
  }
  table_.SetHeld(pupil, now);
  NotifyTeachers();
  response.status = 202;
  Content(response, json{{"held", secret}, {"name", store_->Name(pupil)}}.dump(), "application/json");
}

std::optional<std::pair<int, std::string>> ClassServer::HeldJoin(const json& body, Response& response) {
  const json secret = body.value("held", json());
  if (!IsToken(secret)) {
    Refuse(response, 400, "held is 32 hexadecimal digits");
    return std::nullopt;
  }
  const std::string hash = Hex(Sha256(secret.get_ref<const std::string&>()));
  std::lock_guard<std::mutex> lock(held_mutex_);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (!EqualInConstantTime(it->second.secret_hash, hash)) continue;
    if (it->second.token.empty()) {
      it->second.polled_ms = NowMs();
      response.status = 202;
      Content(response, json{{"held", secret}, {"name", store_->Name(it->first)}}.dump(), "application/json");
      return std::nullopt;
    }
    std::pair<int, std::string> admitted = {it->first, it->second.token};
    held_.erase(it);
    return admitted;
  }
  Refuse(response, 404, "no join waits under this number: join again");
  return std::nullopt;
}

void ClassServer::Admit(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const auto body = Body(request, response);
  if (!body) return;
  const json pupil = body->value("pupil", json());
  if (!pupil.is_number_unsigned() || pupil.get<uint64_t>() >= static_cast<uint64_t>(store_->PupilCount())) {
    Refuse(response, 400, "wants {pupil}");
    return;
  }
  const int p = pupil.get<int>();
  std::lock_guard<std::mutex> lock(held_mutex_);
  const auto it = held_.find(p);
  if (it == held_.end() || !it->second.token.empty()) {
    Refuse(response, 404, "no join of this pupil waits");
    return;
  }
  if (NowMs() - it->second.polled_ms > kHeldJoinMs) {
    held_.erase(it);
    table_.SetHeld(p, 0);
    NotifyTeachers();
    Refuse(response, 410, "the page that asked to join waits no more");
    return;
  }
  // The pupil goes on in the page that waited: its token is new, the one
  // of the computer before is no longer taken.
  std::string error;
  const auto token = store_->NewToken(p, error);
  if (!token) {
    Refuse(response, 500, error);
    return;
  }
  it->second.token = *token;
  table_.SetHeld(p, 0);
  NotifyTeachers();
  Content(response, json{{"admitted", p}}.dump(), "application/json");
}

std::optional<int> ClassServer::PupilOf(const json& body, RateLimits* limits, Response& response) {
  if (!body.contains("token")) {
    Refuse(response, 401, "no token: join first");
    return std::nullopt;
  }
  if (!IsToken(body["token"])) {
    Refuse(response, 400, "a token is 32 hexadecimal digits");
    return std::nullopt;
  }
  const auto pupil = store_->FindToken(body["token"].get_ref<const std::string&>());
  if (!pupil) {
    Refuse(response, 403, "unknown token: join with your name");
    return std::nullopt;
  }
  if (limits != nullptr && !limits->Take(std::to_string(*pupil), NowMs())) {
    Refuse(response, 429, "too many requests from this page");
    return std::nullopt;
  }
  return pupil;
}

void ClassServer::Append(const Request& request, Response& response) {
  const auto body = Body(request, response);
  if (!body) return;
  const auto pupil = PupilOf(*body, &pupil_limits_, response);
  if (!pupil) return;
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
  std::array<bool, kStreamCount> full{};
  switch (store_->Append(*pupil, batches, stored, full)) {
    case ClassStore::AppendResult::kGap:
      Refuse(response, 409, "lines are missing before these: send from the stored count",
             {{"stored", CountsJson(stored)}});
      return;
    case ClassStore::AppendResult::kFailed:
      TellDiskProblem();
      Refuse(response, 507, "the server's disk takes no more lines", {{"stored", CountsJson(stored)}});
      return;
    case ClassStore::AppendResult::kStored: break;
  }
  TellDiskProblem();
  json commands = json::array();
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    auto& queue = commands_[*pupil];
    while (!queue.empty() && queue.front().id <= done) queue.pop_front();
    for (const Command& c : queue) commands.push_back({{"id", c.id}, {"keys", c.keys}});
  }
  json answer = {{"stored", CountsJson(stored)}, {"commands", commands}};
  // A file that holds all it may: its lines are not taken, the other file's are.
  if (full[0] || full[1]) {
    answer["full"] = json::array();
    for (int s = 0; s < kStreamCount; ++s)
      if (full[s]) answer["full"].push_back(s == 0 ? "protocol" : "keys");
    answer["error"] =
        "a pupil's file holds at most " + std::to_string(kMaxFileBytes >> 20) + " MB: no more of its lines are taken";
  }
  Content(response, answer.dump(), "application/json");
}

void ClassServer::Mine(const Request& request, Response& response) {
  const auto body = Body(request, response);
  if (!body) return;
  const auto pupil = PupilOf(*body, &pupil_limits_, response);
  if (!pupil) return;
  const json stream = body->value("stream", json());
  if (stream != "protocol" && stream != "keys") {
    Refuse(response, 400, "stream is protocol or keys");
    return;
  }
  Content(response, store_->ReadStream(*pupil, stream == "protocol" ? Stream::kProtocol : Stream::kKeys),
                       "application/octet-stream");
}

bool ClassServer::TeacherAllowed(const Request& request, Response& response) {
  const std::string key = request.Header("X-Teacher-Key");
  if (key.empty()) {
    Refuse(response, 401, "the teacher's key is missing");
    return false;
  }
  // Keys cannot be tried at speed: after a few wrong ones from the address,
  // or many from all, no key is even compared for a while.
  const int64_t now = NowMs();
  if (!wrong_key_limits_.Has(request.remote_addr, now) || !wrong_keys_.Has("", now)) {
    Refuse(response, 429, "too many wrong teacher's keys: wait a little");
    return false;
  }
  if (!EqualInConstantTime(Hex(Sha256(key)), Hex(Sha256(options_.teacher_key)))) {
    wrong_key_limits_.Take(request.remote_addr, now);
    wrong_keys_.Take("", now);
    Refuse(response, 403, "wrong teacher's key");
    return false;
  }
  return true;
}

void ClassServer::Login(const Request& request, Response& response) {
  if (options_.password_hash.empty()) {
    Refuse(response, 404, "no teacher's password is set: the key is in the address the server printed");
    return;
  }
  // Each try is taken before the slow hash is made, so that tries at once
  // count too; the right password gives its try back.
  const int64_t now = NowMs();
  if (!login_limits_.Take(request.remote_addr, now)) {
    Refuse(response, 429, "too many passwords tried: wait a little");
    return;
  }
  if (!logins_.Take("", now)) {
    login_limits_.GiveBack(request.remote_addr, now);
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
  login_limits_.GiveBack(request.remote_addr, NowMs());
  logins_.GiveBack("", NowMs());
  Content(response, json{{"key", options_.teacher_key}}.dump(), "application/json");
}

void ClassServer::Events(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  response.SetHeader("Cache-Control", "no-store");
  response.type = "text/event-stream";
  auto last = std::make_shared<uint64_t>(~uint64_t{0});
  auto sent = std::make_shared<std::chrono::steady_clock::time_point>();
  auto told = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  auto out_of_reach = std::make_shared<std::vector<bool>>();
  response.stream = [this, last, sent, told, out_of_reach](std::string& piece) {
    // The changes of a busy class go out together, a few times a second.
    std::this_thread::sleep_until(*sent + kEventsInterval);
    json snapshot;
    std::vector<bool> reach;
    int64_t now = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(events_mutex_);
        events_changed_.wait_for(lock, kReachCheck, [&] { return stopping_ || Version() != *last; });
      }
      if (stopping_) return false;
      // Who is out of reach now, as the table's seen times say.
      now = NowMs();
      snapshot = table_.Snapshot();
      reach.clear();
      for (const json& p : snapshot["pupils"]) reach.push_back(now - p.value("seen_ms", int64_t{0}) > kOutOfReachMs);
      if (Version() != *last || reach != *out_of_reach) break;
      if (std::chrono::steady_clock::now() - *told >= kEventsHeartbeat) {
        *told = std::chrono::steady_clock::now();
        piece = ": still here\n\n";
        return true;
      }
    }
    *last = Version();
    *out_of_reach = std::move(reach);
    {
      std::lock_guard<std::mutex> lock(commands_mutex_);
      for (json& p : snapshot["pupils"]) p["stopped"] = stopped_.contains(p.value("id", -1));
    }
    *sent = *told = std::chrono::steady_clock::now();
    snapshot["now_ms"] = now;
    // Empty, or why the pupils' lines are not being stored.
    snapshot["disk_problem"] = store_->DiskProblem();
    piece = "data: " + snapshot.dump() + "\n\n";
    return true;
  };
}

void ClassServer::Answer(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const auto body = Body(request, response);
  if (!body) return;
  const json pupil = body->value("pupil", json());
  const json choice = body->value("choice", json());
  const json task = body->value("task", json(1u));
  if (!pupil.is_number_unsigned() || pupil.get<uint64_t>() >= static_cast<uint64_t>(store_->PupilCount()) ||
      !choice.is_string() || !task.is_number_unsigned() || task.get<uint64_t>() < 1 ||
      task.get<uint64_t>() > static_cast<uint64_t>(options_.task_count)) {
    Refuse(response, 400, "wants {pupil, choice, task}");
    return;
  }
  const int p = pupil.get<int>();
  // The teacher lets a pupil whose work was ended start again.
  if (choice.get<std::string>() == "allow") {
    {
      std::lock_guard<std::mutex> lock(commands_mutex_);
      stopped_.erase(p);
      KeepStopped();
    }
    NotifyTeachers();
    Content(response, json{{"allowed", true}}.dump(), "application/json");
    return;
  }
  const auto keys =
      AnswerKeys(choice.get<std::string>(), task.get<int>(), options_.task_count, table_.WaitsForTeacher(p));
  if (!keys) {
    Refuse(response, 400, "no such choice in the menu the pupil is at");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(commands_mutex_);
    const uint64_t id = next_command_++;
    commands_[p].push_back({id, *keys});
    // The end of the work holds for the lesson.
    if (choice.get<std::string>() == "end" && stopped_.insert(p).second) KeepStopped();
    Content(response, json{{"id", id}, {"keys", *keys}}.dump(), "application/json");
  }
  NotifyTeachers();
}

void ClassServer::KeepStopped() {
  ++stopped_version_;
  const std::string text = json(stopped_).dump();
  const std::string error = platform::files::WriteFileSafely(store_->Folder() + "/.kverti-class/stopped.json",
                                                             std::vector<uint8_t>(text.begin(), text.end()),
                                                             platform::files::Access::kPrivate);
  if (!error.empty()) std::cerr << "kvtool serve: " << error << std::endl;
}

void ClassServer::TeacherFile(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const std::string pupil = request.Param("pupil");
  const std::string stream = request.Param("stream");
  const std::string from = request.Param("from");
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
  Content(response, offset < bytes.size() ? bytes.substr(offset) : std::string(), "application/octet-stream");
}

void ClassServer::PatternsDue(int pupil) {
  {
    std::lock_guard<std::mutex> lock(patterns_mutex_);
    patterns_due_.insert(pupil);
  }
  patterns_wanted_.notify_one();
}

void ClassServer::FindPatterns() {
  for (;;) {
    std::set<int> due;
    {
      std::unique_lock<std::mutex> lock(patterns_mutex_);
      patterns_wanted_.wait(lock, [&] { return patterns_stopping_ || !patterns_due_.empty(); });
      // The lines of a launch come over a moment: they are waited for, and
      // a pupil who sends on is looked at once a round.
      patterns_wanted_.wait_for(lock, kPatternsInterval, [&] { return patterns_stopping_; });
      if (patterns_stopping_) return;
      due.swap(patterns_due_);
    }
    for (const int pupil : due) {
      {
        std::lock_guard<std::mutex> lock(patterns_mutex_);
        if (patterns_stopping_) return;
      }
      table_.SetPattern(pupil, PatternOf(pupil));
      NotifyTeachers();
    }
  }
}

// The pupil's latest pattern, found as the report finds it: the pupil's
// recording replayed by the program, each launch's findings from the task
// model, counted per task.
std::string ClassServer::PatternOf(int pupil) {
  if (store_->Stored(pupil)[static_cast<int>(Stream::kKeys)] == 0) return {};
  const std::string protocol = store_->ReadStream(pupil, Stream::kProtocol);
  int budget = kvtool::report::kMaxReplayedSessions;
  std::lock_guard<std::mutex> lock(program_mutex_);
  kvtool::report::Recordings recordings =
      kvtool::report::ReadRecordingBeside(store_->FilePath(pupil, Stream::kProtocol), options_.lesson_bytes, budget);
  return kvtool::report::PatternsWords(kvtool::report::LatestPatternsOf(protocol, recordings).patterns);
}

std::optional<kvtool::report::ReportOptions> ClassServer::ReportOfTheClass(Response& response) {
  kvtool::report::ReportOptions report;
  report.lesson = options_.lesson_path;
  for (int p = 0; p < store_->PupilCount(); ++p) {
    if (store_->Stored(p)[0] > 0) report.protocols.push_back(store_->FilePath(p, Stream::kProtocol));
  }
  if (report.protocols.empty()) {
    Refuse(response, 409, "no protocol has a line yet");
    return std::nullopt;
  }
  return report;
}

void ClassServer::Report(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  std::optional<kvtool::report::ReportOptions> class_report = ReportOfTheClass(response);
  if (!class_report) return;
  kvtool::report::ReportOptions& report = *class_report;
  report.out = store_->Folder() + "/.kverti-class/report.html";
  // The replays of the pupils' attempts run the program the pupils' pages run.
  report.web_folder = options_.web_folder;
  // The same report as kvtool report makes, made here: the program runs in
  // this process, one run at a time.
  std::lock_guard<std::mutex> lock(program_mutex_);
  std::vector<uint8_t> page;
  if (kvtool::MakeReport(report) != 0 ||
      platform::files::ReadWholeFile(report.out, 1u << 30, page) != platform::files::ReadResult::kRead) {
    Refuse(response, 500, "the report could not be made");
    return;
  }
  Content(response, std::string(page.begin(), page.end()), "text/html; charset=utf-8");
}

// The projector's chart: one task with every pupil's latest attempt at it,
// drawn as kvtool report --tracks draws it, in this process as the report.
void ClassServer::Projector(const Request& request, Response& response) {
  if (!TeacherAllowed(request, response)) return;
  const auto body = Body(request, response);
  if (!body) return;
  const json task = body->value("task", json());
  if (!task.is_number_unsigned() || task.get<uint64_t>() < 1 ||
      task.get<uint64_t>() > static_cast<uint64_t>(options_.task_count)) {
    Refuse(response, 400, "wants {task}");
    return;
  }
  std::optional<kvtool::report::ReportOptions> class_report = ReportOfTheClass(response);
  if (!class_report) return;
  kvtool::report::ReportOptions& report = *class_report;
  report.tracks = store_->Folder() + "/.kverti-class/projector.png";
  report.tracks_task = task.get<int>();
  std::lock_guard<std::mutex> lock(program_mutex_);
  std::vector<uint8_t> png;
  if (kvtool::MakeReport(report) != 0 ||
      platform::files::ReadWholeFile(report.tracks, 64u << 20, png) != platform::files::ReadResult::kRead) {
    Refuse(response, 500, "the chart could not be drawn");
    return;
  }
  Content(response, std::string(png.begin(), png.end()), "image/png");
}

}  // namespace class_server
