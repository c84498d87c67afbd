// Fuzz target for the class server's requests: a real server runs in this
// process on 127.0.0.1, and each input is a request to it, the path chosen
// by its first byte and the rest its body (a query for the teacher's file),
// with TOKEN standing for a joined pupil's token. Pupils' names are made
// file names directly as well. Any answer is an expected one; anything the
// sanitizers see (in the server's threads too), a server that stops
// answering, or a file name that breaks the rules of names, is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "class_server/class_server.h"
#include "class_server/pupil_names.h"

namespace fs = std::filesystem;

namespace {

struct Running {
  std::unique_ptr<class_server::ClassServer> server;
  std::thread thread;
  std::string token;
  std::string key;
  int port = 0;
};

Running& Server() {
  static Running* running = [] {
    auto* r = new Running;
    std::string name = (fs::temp_directory_path() / "kv-serve-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    const fs::path root(name);
    // Gone with the fuzzer (a plain buffer, which outlives every static).
    static char kept[4096];
    std::snprintf(kept, sizeof kept, "%s", name.c_str());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::path(kept), ec);
    });
    fs::create_directories(root / "web");
    std::ofstream(root / "web" / "join.html") << "<!doctype html>";
    class_server::ServerOptions options;
    options.folder = (root / "class").string();
    options.web_folder = (root / "web").string();
    options.lesson_leaf = "fuzz.kve";
    options.task_count = 3;
    options.port = 0;
    options.max_pupils = 1000;
    options.teacher_key = std::string(32, 'k');
    options.password_salt = "00";
    options.password_hash = std::string(64, '0');
    options.password_iterations = 1;
    options.kvtool_path = "/nonexistent";
    std::string error;
    auto store = class_server::ClassStore::Open(options.folder, options.max_pupils, error);
    if (store == nullptr) std::abort();
    r->key = options.teacher_key;
    r->server = std::make_unique<class_server::ClassServer>(options, std::move(store));
    if (!r->server->Start(error)) std::abort();
    r->port = r->server->Port();
    r->thread = std::thread([r] { r->server->Run(); });
    httplib::Client c("127.0.0.1", r->port);
    for (int i = 0; i < 100; ++i) {
      const auto joined = c.Post("/api/join", "{\"name\":\"Петров Вася\"}", "application/json");
      if (joined && joined->status == 200) {
        r->token = joined->body.substr(joined->body.find("\"token\":\"") + 9, 32);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r->token.size() != 32) std::abort();
    return r;
  }();
  return *running;
}

// The rules every file name keeps.
void CheckName(std::string_view name, std::string_view class_name) {
  const std::optional<std::string> file = class_server::PupilFileName(name, class_name);
  if (!file) return;
  if (file->empty() || file->front() == ' ' || file->front() == '.' || file->back() == ' ') __builtin_trap();
  for (unsigned char c : *file)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      __builtin_trap();
  if (class_server::NameKey(*file).empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Running& r = Server();
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t half = body.find('\0');
  CheckName(std::string_view(body).substr(0, half),
            half == std::string::npos ? std::string_view() : std::string_view(body).substr(half + 1));
  for (std::size_t at = body.find("TOKEN"); at != std::string::npos; at = body.find("TOKEN", at + 32))
    body.replace(at, 5, r.token);
  httplib::Client c("127.0.0.1", r.port);
  c.set_read_timeout(20, 0);
  const httplib::Headers teacher = {{"X-Teacher-Key", r.key}};
  const auto ask = [&]() -> httplib::Result {
    switch (data[0] % 6) {
      case 0: return c.Post("/api/join", body, "application/json");
      case 1: return c.Post("/api/append", body, "application/json");
      case 2: return c.Post("/api/mine", body, "application/json");
      case 3: return c.Post("/api/teacher/login", body, "application/json");
      case 4: return c.Post("/api/teacher/answer", teacher, body, "application/json");
      default: return c.Get("/api/teacher/file?" + httplib::detail::encode_query_param(body), teacher);
    }
  };
  if (!ask()) __builtin_trap();
  return 0;
}
