// kvtool serve, run as the teacher runs it, on 127.0.0.1: hostile requests
// each get their 4xx and change no file; a server stopped, or killed, and
// started again on its folder keeps every acknowledged line once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "class_server/pupil_names.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

using base::EncodeBase64;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// kvtool run to its end with these arguments: what it printed on both
// streams, and its exit status.
std::pair<std::string, int> RunKvtool(std::vector<std::string> args) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    args.insert(args.begin(), kKvtool);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kKvtool.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Every file below the folder with its bytes (the server's own state too).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  return files;
}

// kvtool serve as a child process, its address and key read from what it prints.
class Server {
 public:
  // `input`: what the server reads from its standard input.
  explicit Server(const fs::path& folder, const std::vector<std::string>& extra = {}, const std::string& input = "") {
    int out[2], in[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(in), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(in[0], 0);
      close(out[0]);
      close(out[1]);
      close(in[0]);
      close(in[1]);
      std::vector<std::string> args = {
          kKvtool,       "serve",         std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve",
          "--class",     folder.string(), "--listen",
          "127.0.0.1:0", "--web",         std::string(KV_SOURCE_DIR) + "/tools/class_server/web"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kKvtool.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    std::string text;
    char buffer[4096];
    while (text.find("Ctrl+C") == std::string::npos) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    out_ = out[0];
    // The first address printed is the pupils'.
    const std::size_t at = text.find("http://127.0.0.1:");
    if (at == std::string::npos) {
      ADD_FAILURE() << "kvtool serve printed: " << text;
      return;
    }
    port_ = std::stoi(text.substr(at + 17));
    printed_ = text;
    const std::size_t key = text.find("#key=");
    if (key != std::string::npos) key_ = text.substr(key + 5, 32);
  }
  ~Server() {
    if (pid_ > 0) Stop(SIGTERM);
    if (out_ >= 0) close(out_);
  }
  // Ends the server with the signal; its exit status.
  int Stop(int signal_number) {
    kill(pid_, signal_number);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  const std::string& Key() const { return key_; }
  const std::string& Printed() const { return printed_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string key_;
  std::string printed_;
};

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / ("kv-serve-" + std::to_string(getpid()) + "-" + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static json Join(httplib::Client& c, const json& body) {
    const auto r = c.Post("/api/join", body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return r ? json::parse(r->body) : json();
  }
  static json LinesOf(const std::vector<std::string>& lines) {
    json out = json::array();
    for (const auto& l : lines) out.push_back(EncodeBase64(l));
    return out;
  }
  static int Append(httplib::Client& c, const std::string& token, uint64_t first, const std::vector<std::string>& lines,
                    json* answer = nullptr) {
    const json body = {{"token", token}, {"protocol", {{"first", first}, {"lines", LinesOf(lines)}}}};
    const auto r = c.Post("/api/append", body.dump(), "application/json");
    if (!r) return 0;
    if (answer) *answer = json::parse(r->body, nullptr, false);
    return r->status;
  }

  fs::path folder_;
};

TEST(PupilNames, MadeSafeFileNames) {
  using class_server::PupilFileName;
  struct Case {
    std::string name, class_name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"Иванов Петя", "7Б", "Иванов Петя 7Б"},
      {"  Петров \t  Вася ", "", "Петров Вася"},
      {"../../etc/x", "", "etc x"},
      {"..\\..\\boot.ini", "", "boot.ini"},
      {"a\x01"
       "b\x7f"
       "c\u202e"
       "d\u200b"
       "e",
       "", "abcde"},
      {"Who? <me>: \"|*\"", "", "Who me"},
      {"CON", "", "CON_"},
      {"nul.txt", "", "nul.txt_"},
      {". . .", "", std::nullopt},
      {"\xff\xfe", "", std::nullopt},
      {"\xc0\xaf", "", std::nullopt},  // an overlong "/"
      {std::string(60, 'x'), "9А", std::string(48, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(PupilFileName(c.name, c.class_name), c.file) << c.name;
  EXPECT_EQ(class_server::NameKey("ИВАНОВ Ёжик Ab"), class_server::NameKey("иванов ёжик aB"));
}

TEST_F(ServeTest, HostileRequestsAreRefusedAndChangeNoFile) {
  Server server(folder_);
  auto c = server.Client();
  const json pupil = Join(c, {{"name", "Иванов Петя"}, {"class", "7Б"}});
  const std::string token = pupil["token"];
  ASSERT_EQ(Append(c, token, 0, {"first\r\n"}), 200);
  // A name that tries to leave the folder is a name within it.
  const json climber = Join(c, {{"name", "../../etc/x"}});
  EXPECT_EQ(climber["name"], "etc x");
  EXPECT_TRUE(fs::exists(folder_ / "etc x.txt"));
  // The same name in other letters' case is a second pupil, told so.
  const json twin = Join(c, {{"name", "ИВАНОВ ПЕТЯ"}, {"class", "7б"}});
  EXPECT_EQ(twin["name"], "ИВАНОВ ПЕТЯ 7б (2)");
  EXPECT_EQ(twin["renamed"], true);
  const auto before = Snapshot(folder_);

  const std::string other_token(32, 'a');
  const std::string huge = EncodeBase64(std::string(10u << 20, 'x') + "\n");
  const json line = json::array({EncodeBase64("second\r\n")});
  struct Case {
    const char* what;
    std::string path, body;
    int status;
  };
  const Case cases[] = {
      {"a 10 MB line", "/api/append",
       "{\"token\":\"" + token + "\",\"protocol\":{\"first\":1,\"lines\":[\"" + huge + "\"]}}", 413},
      {"a line over the line limit", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 1}, {"lines", {EncodeBase64(std::string(5000, 'x') + "\n")}}}}}.dump(),
       413},
      {"an unknown pupil's token", "/api/append",
       json{{"token", other_token}, {"protocol", {{"first", 1}, {"lines", line}}}}.dump(), 403},
      {"no token", "/api/append", json{{"protocol", {{"first", 1}, {"lines", line}}}}.dump(), 401},
      {"a token of another form", "/api/append",
       json{{"token", "../x"}, {"protocol", {{"first", 1}, {"lines", line}}}}.dump(), 400},
      {"malformed JSON", "/api/append", "{\"token\": \"" + token + "\", \"protocol\": {", 400},
      {"JSON that is no object", "/api/join", "[1,2]", 400},
      {"a gap in the numbers", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 5}, {"lines", line}}}}.dump(), 409},
      {"a negative first line", "/api/append",
       json{{"token", token}, {"protocol", {{"first", -1}, {"lines", line}}}}.dump(), 400},
      {"not base64", "/api/append", json{{"token", token}, {"protocol", {{"first", 1}, {"lines", {"!!!!"}}}}}.dump(),
       400},
      {"a line without its end", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 1}, {"lines", {EncodeBase64("no end")}}}}}.dump(), 400},
      {"two lines as one", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 1}, {"lines", {EncodeBase64("a\nb\n")}}}}}.dump(), 400},
      {"a good line beside a bad one", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 1}, {"lines", line}}}, {"keys", {{"first", 0}, {"lines", {"?"}}}}}
           .dump(),
       400},
      {"a name of no letters", "/api/join", json{{"name", "/// ..."}}.dump(), 400},
      {"a name that is no text", "/api/join", json{{"name", 5}}.dump(), 400},
      {"a rejoin with an unknown token", "/api/join", json{{"token", other_token}}.dump(), 403},
      {"the teacher's answer without the key", "/api/teacher/answer", json{{"pupil", 0}, {"choice", "next"}}.dump(),
       401},
      {"the report without the key", "/api/teacher/report", "{}", 401},
  };
  for (const Case& k : cases) {
    const auto r = c.Post(k.path, k.body, "application/json");
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body.substr(0, 200);
  }
  const std::pair<std::string, int> gets[] = {
      {"/api/teacher/events", 401},
      {"/teacher.html/../.kverti-class/pupils.json", 404},
      {"/.kverti-class/pupils.json", 404},
      {"/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/" + pupil["protocol"].get<std::string>(), 404},
      {"/lesson/", 404},
  };
  for (const auto& [path, status] : gets) {
    const auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, status) << path;
  }
  httplib::Headers wrong = {{"X-Teacher-Key", std::string(32, '0')}};
  EXPECT_EQ(c.Get("/api/teacher/events", wrong)->status, 403);
  EXPECT_EQ(c.Get("/api/teacher/file?pupil=0&stream=protocol", wrong)->status, 403);

  // A flood from one page: the first requests are taken (they bring
  // nothing new), the rest refused, and nothing is written.
  std::atomic<int> refused{0}, taken{0};
  std::vector<std::thread> threads;
  const auto flood_start = std::chrono::steady_clock::now();
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      auto client = server.Client();
      for (int i = 0; i < 1250; ++i) {
        const int status = Append(client, token, 0, {"first\r\n"});
        (status == 429 ? refused : taken)++;
      }
    });
  }
  for (auto& t : threads) t.join();
  std::cout << "10^4 requests from one page in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start).count() << " s\n";
  EXPECT_GT(refused, 9000);
  EXPECT_GT(taken, 0);
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(ServeTest, StoppedAndStartedAgainThePageCarriesOn) {
  std::string token;
  {
    Server server(folder_);
    auto c = server.Client();
    token = Join(c, {{"name", "Петров Вася"}})["token"];
    ASSERT_EQ(Append(c, token, 0, {"one\r\n", "two\r\n"}), 200);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  EXPECT_EQ(ReadFile(folder_ / ".kverti-class/pupils.json").find(token), std::string::npos)
      << "the token is stored in the clear";
  Server server(folder_);
  auto c = server.Client();
  const json again = Join(c, {{"token", token}});
  EXPECT_EQ(again["name"], "Петров Вася");
  EXPECT_EQ(again["stored"]["protocol"], 2);
  json answer;
  // The page resends what it could not know was stored, and goes on.
  ASSERT_EQ(Append(c, token, 1, {"two\r\n", "three\r\n"}, &answer), 200);
  EXPECT_EQ(answer["stored"]["protocol"], 3);
  EXPECT_EQ(ReadFile(folder_ / "Петров Вася.txt"), "one\r\ntwo\r\nthree\r\n");
  const auto mine = c.Post("/api/mine", json{{"token", token}, {"stream", "protocol"}}.dump(), "application/json");
  EXPECT_EQ(mine->body, "one\r\ntwo\r\nthree\r\n");
  // The report of the class, made by kvtool report from the collected files.
  const auto report = c.Post("/api/teacher/report", {{"X-Teacher-Key", server.Key()}}, "{}", "application/json");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_NE(report->body.find("Петров Вася"), std::string::npos);
}

// The teacher's password: kept only as its hash, it opens the page's key,
// a wrong one is refused, and passwords cannot be tried at speed.
TEST_F(ServeTest, TeacherPasswordIsKeptHashedAndOpensThePage) {
  const std::string password = "Морской бой 7";
  std::string key;
  {
    Server server(folder_, {"--password"}, password + "\n");
    EXPECT_EQ(server.Printed().find("#key="), std::string::npos) << "the key is printed although a password is set";
    auto c = server.Client();
    EXPECT_EQ(c.Post("/api/teacher/login", json{{"password", "wrong one"}}.dump(), "application/json")->status, 403);
    const auto r = c.Post("/api/teacher/login", json{{"password", password}}.dump(), "application/json");
    ASSERT_EQ(r->status, 200);
    key = json::parse(r->body)["key"];
    EXPECT_EQ(c.Get("/api/teacher/file?pupil=0&stream=protocol", {{"X-Teacher-Key", key}})->status,
              400);  // no pupil yet
    // Tries at once from one computer: no more than a few are even looked at.
    std::atomic<int> refused{0};
    std::vector<std::thread> tries;
    for (int i = 0; i < 6; ++i) {
      tries.emplace_back([&] {
        auto client = server.Client();
        const auto t = client.Post("/api/teacher/login", json{{"password", "guess"}}.dump(), "application/json");
        if (t && t->status == 429) ++refused;
      });
    }
    for (auto& t : tries) t.join();
    EXPECT_GE(refused, 3);
  }
  const std::string kept = ReadFile(folder_ / ".kverti-class/teacher.json");
  EXPECT_EQ(kept.find(password), std::string::npos);
  EXPECT_NE(kept.find("pbkdf2_sha256"), std::string::npos);
  // The next start keeps the password, and the key, which a page that
  // logged in before holds.
  Server server(folder_);
  auto c = server.Client();
  const auto r = c.Post("/api/teacher/login", json{{"password", password}}.dump(), "application/json");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["key"], key);
}

// The teacher's key is the class folder's: a page open across a restart
// carries on with it; the teacher may ask for a new one, which shuts out
// the pages opened with the old; a damaged key file stops the start with a
// message and is left as it is.
TEST_F(ServeTest, TeacherKeyIsKeptAcrossRestartsUntilANewOneIsAsked) {
  std::string key;
  {
    Server server(folder_);
    key = server.Key();
    ASSERT_EQ(key.size(), 32u);
  }
  const fs::path kept = folder_ / ".kverti-class/teacher-key";
  EXPECT_EQ(ReadFile(kept), key + "\n");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  {
    Server server(folder_);
    EXPECT_EQ(server.Key(), key);
    auto c = server.Client();
    EXPECT_EQ(c.Post("/api/teacher/answer", {{"X-Teacher-Key", key}}, json{{"pupil", 0}, {"choice", "end"}}.dump(),
                     "application/json")
                  ->status,
              400);  // the key is taken; there is no pupil 0
  }
  {
    Server server(folder_, {"--new-key"});
    EXPECT_EQ(server.Key().size(), 32u);
    EXPECT_NE(server.Key(), key);
    auto c = server.Client();
    EXPECT_EQ(c.Post("/api/teacher/report", {{"X-Teacher-Key", key}}, "{}", "application/json")->status, 403);
    key = server.Key();
  }
  EXPECT_EQ(ReadFile(kept), key + "\n");
  std::ofstream(kept, std::ios::trunc) << "not a key\n";
  const auto [printed, code] = RunKvtool({"serve", std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve", "--class",
                                          folder_.string(), "--listen", "127.0.0.1:0"});
  EXPECT_EQ(code, 1) << printed;
  EXPECT_NE(printed.find("teacher-key"), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(kept), "not a key\n");
}

// Pupils send all the time; the server is killed in the middle. Every line
// it acknowledged is in its file once, in order, after the restart, even
// when the pupils' files lost what the system had not yet written out
// (as a power cut would): the journal brings it back.
TEST_F(ServeTest, KilledServerLosesNoAcknowledgedLine) {
  constexpr int kPupils = 8;
  std::vector<std::string> tokens;
  std::vector<std::atomic<uint64_t>> acknowledged(kPupils);
  auto line = [](int p, uint64_t i) { return "pupil " + std::to_string(p) + " line " + std::to_string(i) + "\r\n"; };
  {
    Server server(folder_);
    auto c = server.Client();
    for (int p = 0; p < kPupils; ++p) tokens.push_back(Join(c, {{"name", "Ученик " + std::to_string(p)}})["token"]);
    std::atomic<bool> stop{false};
    std::vector<std::thread> pupils;
    for (int p = 0; p < kPupils; ++p) {
      pupils.emplace_back([&, p] {
        auto client = server.Client();
        uint64_t next = 0;
        while (!stop) {
          json answer;
          if (Append(client, tokens[p], next, {line(p, next), line(p, next + 1)}, &answer) != 200) continue;
          next = answer["stored"]["protocol"];
          acknowledged[p] = next;
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Stop(SIGKILL);
    stop = true;
    for (auto& t : pupils) t.join();
  }
  // What the system had not written out is lost with a power cut: here,
  // the last lines of the first pupil's file, and half a line.
  const fs::path first = folder_ / "Ученик 0.txt";
  const std::string kept = ReadFile(first);
  ASSERT_GT(acknowledged[0], 4u);
  fs::resize_file(first, kept.find("line 2\r\n") + 3);

  Server server(folder_);
  auto c = server.Client();
  for (int p = 0; p < kPupils; ++p) {
    const json again = Join(c, {{"token", tokens[p]}});
    const uint64_t stored = again["stored"]["protocol"];
    EXPECT_GE(stored, acknowledged[p]) << "pupil " << p;
    std::string expected;
    for (uint64_t i = 0; i < stored; ++i) expected += line(p, i);
    EXPECT_EQ(ReadFile(folder_ / ("Ученик " + std::to_string(p) + ".txt")), expected) << "pupil " << p;
  }
}

}  // namespace
