// kvtool serve, run as the teacher runs it, on 127.0.0.1: hostile requests
// each get their 4xx and change no file; a server stopped, or killed, and
// started again on its folder keeps every acknowledged line once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "base/base64.h"
#include "class_server/compressed_files.h"
#include "class_server/pupil_names.h"
#include "class_server/rate_limits.h"
#include "class_server/sha256.h"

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

// Every file below the folder with its bytes (the server's own state too).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  return files;
}

bool OnlyOwnerMayRead(const fs::path& path) {
  return (fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
}

// A connection of its own to the server, from any address of 127.0.0.0/8
// (each reaches the server as another computer would), for requests that
// no library client sends: made by hand, sent slowly or in pieces.
class RawConnection {
 public:
  // `receive_buffer`: the bytes the connection takes before it is read, when not the system's own.
  RawConnection(int port, const std::string& from = "127.0.0.1", int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &address.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind " << from;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool Connected() const { return connected_; }
  // False once the server no longer takes what is sent.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // What the server answers until it closes the connection, or until the
  // seconds have passed; `closed` tells which.
  std::string Answer(double seconds, bool* closed = nullptr) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (closed) *closed = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The number of an answer's status line, 0 for none.
  static int Status(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A whole request by hand, and its answer's status (0 for none).
int RawRequest(int port, const std::string& from, const std::string& head, const std::string& body = "") {
  RawConnection c(port, from);
  if (!c.Connected() || !c.Send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body))
    return 0;
  return RawConnection::Status(c.Answer(30));
}

// kvtool serve as a child process, its address and key read from what it prints.
class Server {
 public:
  // `input`: what the server reads from its standard input.
  // `program`: the kvtool to run.
  explicit Server(const fs::path& folder, const std::vector<std::string>& extra = {}, const std::string& input = "",
                  const std::string& program = kKvtool) {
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
          program,       "serve",         std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve",
          "--class",     folder.string(), "--listen",
          "127.0.0.1:0", "--web",         std::string(KV_SOURCE_DIR) + "/tools/class_server/web"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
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
  int Port() const { return port_; }
  const std::string& Printed() const { return printed_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string key_;
  std::string printed_;
};

// kvtool with the arguments, what it printed on both outputs and its exit
// status; ended after the seconds (status -1) when it runs on.
int RunKvtool(const std::vector<std::string>& arguments, std::string& printed, int seconds) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> args = {kKvtool};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kKvtool.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
      {"nul.txt", "", "nul_.txt"},
      {"Con. Петя", "", "Con_. Петя"},
      {"com1.txt", "", "com1_.txt"},
      {"LPT9 . x", "", "LPT9_ . x"},
      {"aux." + std::string(50, 'x'), "", "aux_." + std::string(43, 'x')},
      {". . .", "", std::nullopt},
      {"\xff\xfe", "", std::nullopt},
      {"\xc0\xaf", "", std::nullopt},  // an overlong "/"
      {std::string(60, 'x'), "9А", std::string(48, 'x')},
      // Windows takes these for devices too.
      {"COM¹", "", "COM¹_"},
      {"lpt³.txt", "", "lpt³_.txt"},
      // A letter with a combining mark is stored composed.
      {"E\u0301le\u0300ve", "", "\u00c9l\u00e8ve"},
      {"e\u200b\u0301", "", "\u00e9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PupilFileName(c.name, c.class_name), c.file) << c.name;
    // The rule is made once: what it gave, it gives back.
    if (c.file) {
      EXPECT_EQ(PupilFileName(*c.file, ""), c.file) << c.name;
    }
  }
  // A number after a name within the longest name, the name cut before it.
  const std::string long_name = PupilFileName(std::string(60, 'x'), "").value();
  const std::string second = class_server::NumberedFileName(long_name, 2);
  EXPECT_EQ(second, std::string(44, 'x') + " (2)");
  EXPECT_EQ(PupilFileName(second, ""), second);
  EXPECT_EQ(class_server::NumberedFileName("Петя", 12), "Петя (12)");
  EXPECT_EQ(class_server::NameKey("ИВАНОВ Ёжик Ab"), class_server::NameKey("иванов ёжик aB"));
  EXPECT_EQ(class_server::NameKey("ÉLÈVE Σίσυφος"), class_server::NameKey("élève ΣΊΣΥΦΟΣ"));
  EXPECT_EQ(class_server::NameKey("Straße"), class_server::NameKey("STRASSE"));
  EXPECT_NE(class_server::NameKey("Иванов"), class_server::NameKey("Иванова"));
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
  // So is it in any script, and with its accents spelt as combining marks.
  EXPECT_EQ(Join(c, {{"name", "élève"}})["name"], "élève");
  EXPECT_EQ(Join(c, {{"name", "ÉLÈVE"}})["name"], "ÉLÈVE (2)");
  EXPECT_EQ(Join(c, {{"name", "e\u0301le\u0300ve"}})["name"], "élève (3)");
  EXPECT_EQ(Join(c, {{"name", "Strasse"}})["name"], "Strasse");
  EXPECT_EQ(Join(c, {{"name", "STRAßE"}})["name"], "STRAßE (2)");
  // A name far too long is told so.
  const auto too_long = c.Post("/api/join", json{{"name", std::string(100000, 'x')}}.dump(), "application/json");
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->status, 400);
  EXPECT_NE(too_long->body.find("too long: 100000 characters"), std::string::npos) << too_long->body;
  // The class's own page names its origin.
  const auto own = c.Post("/api/join", {{"Origin", "http://127.0.0.1:" + std::to_string(server.Port())}},
                          json{{"name", "Сидоров"}}.dump(), "application/json; charset=utf-8");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
  const auto before = Snapshot(folder_);

  const std::string other_token(32, 'a');
  const std::string huge = EncodeBase64(std::string(10u << 20, 'x') + "\n");
  const json line = json::array({EncodeBase64("second\r\n")});
  // 200,000 arrays in one another: a parser or a copy that recursed as deep
  // would end the server.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const httplib::Headers teacher = {{"X-Teacher-Key", server.Key()}};
  struct Case {
    const char* what;
    std::string path, body;
    int status;
    httplib::Headers headers = {};
    std::string type = "application/json";
  };
  const std::string new_pupil = json{{"name", "Чужой"}}.dump();
  const Case cases[] = {
      // Another site's page: a form or plain text that needs no asking
      // first, or JSON in the name of its own origin.
      {"a join as plain text", "/api/join", new_pupil, 403, {}, "text/plain;charset=UTF-8"},
      {"a join as a form", "/api/join", new_pupil, 403, {}, "application/x-www-form-urlencoded"},
      {"a join without a type", "/api/join", new_pupil, 403, {}, ""},
      {"a join from another site", "/api/join", new_pupil, 403, {{"Origin", "http://evil.example"}}},
      {"a join from an opaque origin", "/api/join", new_pupil, 403, {{"Origin", "null"}}},
      {"lines from another site", "/api/append",
       json{{"token", token}, {"protocol", {{"first", 1}, {"lines", line}}}}.dump(), 403,
       {{"Origin", "http://127.0.0.1.evil.example"}}},
      {"a teacher's answer from another site", "/api/teacher/answer", json{{"pupil", 0}, {"choice", "next"}}.dump(),
       403, {{"X-Teacher-Key", server.Key()}, {"Origin", "http://evil.example"}}},
      {"the report as plain text", "/api/teacher/report", "{}", 403, teacher, "text/plain"},
      {"a name nested deep", "/api/join", "{\"name\": " + deep + "}", 400},
      {"a body nested deep", "/api/join", deep, 400},
      {"lines nested deep", "/api/append",
       "{\"token\":\"" + token + "\",\"protocol\":{\"first\":1,\"lines\":" + deep + "}}", 400},
      {"a stream nested deep", "/api/mine", "{\"token\":\"" + token + "\",\"stream\":" + deep + "}", 400},
      {"a teacher's answer nested deep", "/api/teacher/answer", "{\"choice\":" + deep + "}", 400, teacher},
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
    const auto r = k.type.empty() ? c.Post(k.path, k.headers) : c.Post(k.path, k.headers, k.body, k.type);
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
  // Requests that no library client sends: heads and bodies past every
  // limit, in any transfer, sent as they come; each is answered before the
  // server has read it whole, and whatever still comes is thrown away.
  const int port = server.Port();
  const std::string join_head = "POST /api/join HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const std::string chunked_head = join_head + "Transfer-Encoding: chunked\r\n\r\n";
  struct Streamed {
    const char* what;
    std::string head, piece;
    std::size_t total;  // bytes of pieces sent, at most
    int status;
  };
  const Streamed streamed[] = {
      {"40 MB announced", join_head + "Content-Length: 40000000\r\n\r\n", "", 0, 413},
      {"a chunked body past the limit", chunked_head, "10000\r\n" + std::string(0x10000, ' ') + "\r\n", 4u << 20,
       413},
      {"a chunked body of tiny chunks", chunked_head, "1\r\n \r\n", 3u << 20, 413},
      {"a chunk larger than any body", chunked_head, "7fffffff\r\n", 1, 413},
      {"header lines past the limit", "GET / HTTP/1.1\r\nHost: x\r\n", "X-Filler: " + std::string(1000, 'x') + "\r\n",
       4u << 20, 431},
      {"one header line past the limit", "GET / HTTP/1.1\r\nX-Filler: ", std::string(65536, 'x'), 4u << 20, 431},
      {"a compressed body", join_head + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n",
       std::string(20, 'x'), 20, 415},
  };
  for (const Streamed& k : streamed) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.Connected() && raw.Send(k.head)) << k.what;
    for (std::size_t sent = 0; sent < k.total && raw.Send(k.piece); sent += std::max<std::size_t>(k.piece.size(), 1)) {
    }
    EXPECT_EQ(RawConnection::Status(raw.Answer(15)), k.status) << k.what;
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

TEST(CompressedFiles, AcceptEncodingSaysWhetherGzipGoes) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},          {"gzip", true},           {"GZip", true},         {"deflate, gzip;q=0.8", true},
      {"gzip;q=0", false},  {"gzip ; q=0.000", false}, {"*", true},            {"*;q=0", false},
      {"br", false},        {"identity", false},      {"gzip;q=0, *", false}, {"br;q=1, *;q=0.1", true},
      {"x-gzip", true},     {"gzipped", false},       {"gzip;q=x", false},
  };
  for (const auto& [header, accepts] : cases) EXPECT_EQ(class_server::AcceptsGzip(header), accepts) << header;
}

// The bytes of one gzip member, or "(not gzip)".
std::string Gunzipped(const std::string& bytes) {
  z_stream z{};
  if (inflateInit2(&z, 16 + 15) != Z_OK) return "(not gzip)";
  std::string out(1 << 22, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "(not gzip)";
}

// The page's files go gzip'd, once, to a browser that accepts it, as they
// are to one that does not; a cache is told that the answer depends on it.
TEST_F(ServeTest, PageFilesGoGzippedToBrowsersThatAcceptIt) {
  Server server(folder_);
  httplib::Client c = server.Client();
  c.set_decompress(false);
  for (const char* file : {"join.js", "join.html"}) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tools/class_server/web/" + file, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 1000u) << file;
    const std::string path = std::string("/") + file;
    for (const char* accepts : {"gzip, deflate, br", "gzip", "*"}) {
      const auto r = c.Get(path, {{"Accept-Encoding", accepts}});
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip") << path << " " << accepts;
      EXPECT_EQ(r->get_header_value_count("Content-Encoding"), 1u);
      EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
      EXPECT_LT(r->body.size(), original.size());
      EXPECT_TRUE(Gunzipped(r->body) == original) << path << " " << accepts;
    }
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"Accept-Encoding", "gzip;q=0"}},
          httplib::Headers{{"Accept-Encoding", "identity"}}}) {
      const auto r = c.Get(path, headers);
      ASSERT_TRUE(r) << path;
      EXPECT_FALSE(r->has_header("Content-Encoding")) << path;
      EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
      EXPECT_TRUE(r->body == original) << path;
    }
  }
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
  EXPECT_TRUE(OnlyOwnerMayRead(folder_ / ".kverti-class/pupils.json"));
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
  // The teacher's table comes as a stream of events, at once.
  RawConnection events(server.Port());
  events.Send("GET /api/teacher/events HTTP/1.1\r\nHost: x\r\nX-Teacher-Key: " + server.Key() + "\r\n\r\n");
  std::string stream;
  for (int i = 0; i < 50 && stream.find("data: ") == std::string::npos; ++i) stream += events.Answer(0.2);
  EXPECT_NE(stream.find("Петров Вася"), std::string::npos) << stream;
  // The report of the class, made by kvtool report from the collected files.
  const auto report = c.Post("/api/teacher/report", {{"X-Teacher-Key", server.Key()}}, "{}", "application/json");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_NE(report->body.find("Петров Вася"), std::string::npos);
}

// The report is the server's own work, byte for byte what kvtool report
// makes of the same files, the recordings replayed: it needs no program to
// be found, so it is made even when the file the server was started from is
// gone (a package upgraded under a running server).
TEST_F(ServeTest, ReportIsMadeInTheServersOwnProcess) {
  const fs::path bin = folder_ / "bin", play = folder_ / "play", class_folder = folder_ / "class";
  for (const fs::path& f : {bin, play, class_folder}) fs::create_directories(f);
  fs::copy_file(kKvtool, bin / "kvtool");
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", bin / "KVERTI.PCD");
  fs::copy(fs::path(KV_BINARY_DIR) / "bin/locale", bin / "locale", fs::copy_options::recursive);
  const std::string lesson = fs::canonical(fs::path(KV_BINARY_DIR) / "bin/lessons/demo.kve").string();
  std::string printed;
  RunKvtool({"play", "--start", "2026-01-02 10:00:00", "--keys-text",
             "Space Esc A A A ' Space Esc Z Z Z Z ' Space Esc A ' ' Space Esc", lesson, (play / "P.txt").string()},
            printed, 120);
  const std::string protocol = ReadFile(play / "P.txt"), keys = ReadFile(play / "P.keys");
  ASSERT_FALSE(protocol.empty()) << printed;
  ASSERT_FALSE(keys.empty()) << printed;
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end + 1 - at));
      at = end + 1;
    }
    return out;
  };

  Server server(class_folder, {}, "", (bin / "kvtool").string());
  fs::remove(bin / "kvtool");
  auto c = server.Client();
  const std::string token = Join(c, {{"name", "Петров Вася"}})["token"];
  const json body = {{"token", token},
                     {"protocol", {{"first", 0}, {"lines", LinesOf(lines(protocol))}}},
                     {"keys", {{"first", 0}, {"lines", LinesOf(lines(keys))}}}};
  ASSERT_EQ(c.Post("/api/append", body.dump(), "application/json")->status, 200);
  const auto report = c.Post("/api/teacher/report", {{"X-Teacher-Key", server.Key()}}, "{}", "application/json");
  ASSERT_TRUE(report);
  ASSERT_EQ(report->status, 200) << report->body;

  const fs::path direct = folder_ / "direct.html";
  printed.clear();
  ASSERT_EQ(RunKvtool({"report", lesson, (class_folder / "Петров Вася.txt").string(), "-o", direct.string(), "--web",
                       std::string(KV_SOURCE_DIR) + "/tools/class_server/web"},
                      printed, 120),
            0)
      << printed;
  EXPECT_TRUE(report->body == ReadFile(direct)) << "the server's report differs from kvtool report's";
  EXPECT_NE(report->body.find("Петров Вася"), std::string::npos);
}

// The class folder keeps the lesson it served where the pupils' files name
// it: the report and the replay of its files need not be told the lesson,
// from anywhere. A class list that cannot be read stops the start, saying why.
TEST_F(ServeTest, ClassFolderKeepsItsLesson) {
  const fs::path play = folder_ / "play", class_folder = folder_ / "class", elsewhere = folder_ / "elsewhere";
  for (const fs::path& f : {play / "lesson", class_folder, elsewhere}) fs::create_directories(f);
  const fs::path lesson = fs::path(KV_BINARY_DIR) / "bin/lessons/demo.kve";
  fs::copy_file(lesson, play / "lesson/demo.kve");
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", play / "KVERTI.PCD");
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", elsewhere / "KVERTI.PCD");
  // A session as a pupil's page records it: the lesson named lesson/demo.kve.
  const fs::path here = fs::current_path();
  fs::current_path(play);
  std::string printed;
  RunKvtool({"play", "--start", "2026-01-02 10:00:00", "--keys-text", "Space Esc A A A ' Space Esc", "lesson/demo.kve",
             "P.txt"},
            printed, 120);
  fs::current_path(here);
  ASSERT_FALSE(ReadFile(play / "P.keys").empty()) << printed;

  Server server(class_folder);
  EXPECT_EQ(ReadFile(class_folder / "lesson/demo.kve"), ReadFile(lesson));
  auto c = server.Client();
  const std::string token = Join(c, {{"name", "Петров Вася"}})["token"];
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) out.push_back(text.substr(at, text.find('\n', at) + 1 - at));
    return out;
  };
  const json body = {{"token", token},
                     {"protocol", {{"first", 0}, {"lines", LinesOf(lines(ReadFile(play / "P.txt")))}}},
                     {"keys", {{"first", 0}, {"lines", LinesOf(lines(ReadFile(play / "P.keys")))}}}};
  ASSERT_EQ(c.Post("/api/append", body.dump(), "application/json")->status, 200);

  const std::string protocol = (class_folder / "Петров Вася.txt").string();
  fs::current_path(elsewhere);
  printed.clear();
  const int without = RunKvtool({"report", protocol, "-o", "without.html", "--no-replay"}, printed, 120);
  const int with = RunKvtool({"report", (class_folder / "lesson/demo.kve").string(), protocol, "-o", "with.html",
                              "--no-replay"},
                             printed, 120);
  const int replayed = RunKvtool({"replay", (class_folder / "Петров Вася.keys").string(), "--protocol", "again.txt"},
                                 printed, 120);
  fs::current_path(here);
  EXPECT_EQ(without, 0) << printed;
  EXPECT_EQ(with, 0) << printed;
  EXPECT_EQ(ReadFile(elsewhere / "without.html"), ReadFile(elsewhere / "with.html"));
  EXPECT_NE(ReadFile(elsewhere / "without.html").find("Петров Вася"), std::string::npos);
  EXPECT_EQ(replayed, 0) << printed;
  EXPECT_EQ(ReadFile(elsewhere / "again.txt"), ReadFile(class_folder / "Петров Вася.txt"));
  server.Stop(SIGTERM);

  // A protocol whose lesson is nowhere: told so.
  fs::remove_all(class_folder / "lesson");
  printed.clear();
  fs::current_path(elsewhere);
  EXPECT_EQ(RunKvtool({"report", protocol, "-o", "none.html"}, printed, 60), 1);
  fs::current_path(here);
  EXPECT_NE(printed.find("no lesson given"), std::string::npos) << printed;

  // Class lists that cannot be used.
  const std::pair<std::string, std::string> rosters[] = {
      {"", "names no pupil"}, {"Иванов;7\nИванов;7\n", "line 2: the same pupil as on line 1"}};
  for (const auto& [text, fault] : rosters) {
    std::ofstream(folder_ / "list.csv", std::ios::binary | std::ios::trunc) << text;
    printed.clear();
    EXPECT_EQ(RunKvtool({"serve", lesson.string(), "--class", class_folder.string(), "--listen", "127.0.0.1:0",
                         "--roster", (folder_ / "list.csv").string()},
                        printed, 30),
              1);
    EXPECT_NE(printed.find(fault), std::string::npos) << printed;
  }
  printed.clear();
  EXPECT_EQ(RunKvtool({"serve", lesson.string(), "--class", class_folder.string(), "--roster",
                       (folder_ / "nothing.csv").string()},
                      printed, 30),
            1);
  EXPECT_NE(printed.find("is not there"), std::string::npos) << printed;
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
    const std::string deep = "{\"password\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(c.Post("/api/teacher/login", deep, "application/json")->status, 400);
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
  EXPECT_TRUE(OnlyOwnerMayRead(folder_ / ".kverti-class/teacher.json"));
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
  std::string printed;
  const int code = RunKvtool({"serve", std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve", "--class",
                              folder_.string(), "--listen", "127.0.0.1:0"},
                             printed, 20);
  EXPECT_EQ(code, 1) << printed;
  EXPECT_NE(printed.find("teacher-key"), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(kept), "not a key\n");
}

// Names that the rule for file names changes on a second look, or that a
// number makes longer than the longest, once stopped every restart.
TEST_F(ServeTest, NoNameTheServerStoredStopsARestart) {
  auto letters = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "я";
    return text;
  };
  const std::string long_name = letters(48);
  const std::vector<std::pair<std::string, std::string>> joins = {
      {"Con. Петя", "Con_. Петя"},
      {"com1.txt", "com1_.txt"},
      {long_name, long_name},
      {long_name, letters(44) + " (2)"},
  };
  std::vector<std::string> tokens;
  {
    Server server(folder_);
    auto c = server.Client();
    for (const auto& [name, file] : joins) {
      const json joined = Join(c, {{"name", name}});
      EXPECT_EQ(joined["name"], file);
      tokens.push_back(joined["token"]);
    }
  }
  {
    Server server(folder_);
    auto c = server.Client();
    for (std::size_t i = 0; i < joins.size(); ++i) EXPECT_EQ(Join(c, {{"token", tokens[i]}})["name"], joins[i].second);
  }
  // The list as an earlier rule wrote it: a "_" after a device name, a
  // number past the longest name.
  const std::vector<std::string> earlier = {"Con. Петя_", "com1.txt_", long_name + " (2)"};
  fs::remove_all(folder_);
  fs::create_directories(folder_ / ".kverti-class");
  json list = json::array();
  for (std::size_t i = 0; i < earlier.size(); ++i)
    list.push_back({{"name", earlier[i]}, {"token_sha256", class_server::Hex(class_server::Sha256(tokens[i]))}});
  std::ofstream(folder_ / ".kverti-class/pupils.json") << json{{"version", 1}, {"pupils", list}}.dump();
  {
    Server server(folder_);
    auto c = server.Client();
    for (std::size_t i = 0; i < earlier.size(); ++i) EXPECT_EQ(Join(c, {{"token", tokens[i]}})["name"], earlier[i]);
  }
  // A list that names a file elsewhere is none the server wrote.
  for (const std::string bad : {"../x", "a/b", ".kverti-class", "x\x01y"}) {
    std::ofstream(folder_ / ".kverti-class/pupils.json")
        << json{{"version", 1}, {"pupils", {{{"name", bad}, {"token_sha256", std::string(64, '0')}}}}}.dump();
    std::string printed;
    EXPECT_EQ(RunKvtool({"serve", std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve", "--class", folder_.string(),
                         "--listen", "127.0.0.1:0", "--web", std::string(KV_SOURCE_DIR) + "/tools/class_server/web"},
                        printed, 20),
              1)
        << bad << ": " << printed;
    EXPECT_NE(printed.find("no pupil's name"), std::string::npos) << printed;
  }
}

// Clients that send their requests slowly, or nothing, hold no worker: a
// pupil gets through while they wait; the server ends them when their time
// is out, and takes only so many from one computer.
TEST_F(ServeTest, SlowClientsHoldNoWorker) {
  // Workers for 2 pupils and the teachers' pages: 34.
  Server server(folder_, {"--max-pupils", "2"});
  const int port = server.Port();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 180; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(50 + i % 3)));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("POST /api/append HTTP/1.1\r\nHost: x\r\n");
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : slow) c->Send("X-Slow: 1\r\n");
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto c = server.Client();
  const json pupil = Join(c, {{"name", "Петров Вася"}});
  EXPECT_EQ(Append(c, pupil.value("token", ""), 0, {"one\r\n"}), 200);
  // Idle connections of one more computer: those past its share are
  // refused at once.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawConnection>(port, "127.0.0.60"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int refused = 0;
  for (auto& i : idle) refused += RawConnection::Status(i->Answer(0.01)) == 503;
  EXPECT_GE(refused, 30);
  // Bodies all but whole, each within the limit, from 80 computers: the
  // server holds only so much of such requests together.
  std::vector<std::unique_ptr<RawConnection>> large;
  for (int i = 0; i < 80; ++i) {
    large.push_back(std::make_unique<RawConnection>(port, "127.0.2." + std::to_string(10 + i)));
    large.back()->Send(
        "POST /api/join HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n" +
        std::string(999999, ' '));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int busy = 0;
  for (auto& l : large) busy += RawConnection::Status(l->Answer(0.01)) == 503;
  EXPECT_GE(busy, 10);
  EXPECT_EQ(Append(c, pupil.value("token", ""), 1, {"two\r\n"}), 200);
  // Their time out, the slow ones are told and closed.
  bool closed = false;
  const std::string answer = slow.front()->Answer(30, &closed);
  stop = true;
  trickle.join();
  EXPECT_TRUE(closed) << "a slow client is still connected";
  EXPECT_EQ(RawConnection::Status(answer), 408);
  EXPECT_EQ(ReadFile(folder_ / "Петров Вася.txt"), "one\r\ntwo\r\n");
}

// Clients that ask for large answers and read none of them hold no worker
// either; one that reads slowly gets its answer whole.
TEST_F(ServeTest, SlowReadersHoldNoWorker) {
  Server server(folder_, {"--max-pupils", "2"});
  const int port = server.Port();
  auto c = server.Client();
  const std::string token = Join(c, {{"name", "Петров Вася"}}).value("token", "");
  const std::vector<std::string> lines(180, std::string(4000, 'x') + "\r\n");
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Append(c, token, 180 * i, lines), 200);
  const std::size_t size = fs::file_size(folder_ / "Петров Вася.txt");
  const std::string request =
      "GET /api/teacher/file?pupil=0&stream=protocol HTTP/1.1\r\nHost: x\r\nX-Teacher-Key: " + server.Key() + "\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> readers;
  for (int i = 0; i < 120; ++i) {
    readers.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(80 + i % 3), 4096));
    ASSERT_TRUE(readers.back()->Connected());
    readers.back()->Send(request);
  }
  RawConnection slow(port, "127.0.0.90", 4096);
  slow.Send(request);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Append(c, token, 1080, {"one more\r\n"}), 200);
  EXPECT_EQ(Join(c, {{"name", "Сидоров Петя"}})["name"], "Сидоров Петя");
  const std::string answer = slow.Answer(60);
  const std::size_t body = answer.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(answer.size() - body - 4, size);
}

// A second server on the address of one that runs: it says so and ends
// before it tells the class any address, and the first goes on alone.
TEST_F(ServeTest, SecondServerOnTheAddressRefuses) {
  Server first(folder_ / "first");
  const std::string address = "127.0.0.1:" + std::to_string(first.Port());
  std::string printed;
  const int status = RunKvtool({"serve", std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve", "--class",
                                (folder_ / "second").string(), "--listen", address, "--web",
                                std::string(KV_SOURCE_DIR) + "/tools/class_server/web"},
                               printed, 10);
  EXPECT_NE(status, 0) << printed;
  EXPECT_NE(status, -1) << "the second server runs: " << printed;
  EXPECT_NE(printed.find("the address is in use"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("http://"), std::string::npos) << printed;
  auto c = first.Client();
  for (int i = 0; i < 20; ++i) {
    const auto r = c.Get("/class.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
}

// Wrong teacher's keys and passwords are tried no faster from many
// computers than from one, and not at speed from one.
TEST_F(ServeTest, WrongKeysAndPasswordsAreThrottled) {
  Server server(folder_, {"--password"}, "Морской бой 7\n");
  const int port = server.Port();
  auto c = server.Client();
  const httplib::Headers wrong = {{"X-Teacher-Key", std::string(32, '0')}};
  int refused = 0;
  for (int i = 0; i < 40; ++i) refused += c.Get("/api/teacher/events", wrong)->status == 429;
  EXPECT_GE(refused, 15) << "wrong keys from one computer";
  refused = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string from = "127.0.0." + std::to_string(10 + i);
    refused += RawRequest(port, from,
                          "GET /api/teacher/events HTTP/1.1\r\nHost: x\r\nX-Teacher-Key: " + std::string(32, '1') +
                              "\r\n") == 429;
  }
  EXPECT_GE(refused, 50) << "wrong keys from 150 computers";
  // Guesses at once from 40 computers, each within what one may try.
  std::atomic<int> guesses_refused{0};
  const std::string guess = json{{"password", "guess"}}.dump();
  std::vector<std::thread> guesses;
  for (int i = 0; i < 40; ++i) {
    guesses.emplace_back([&, i] {
      const std::string from = "127.0.1." + std::to_string(10 + i);
      guesses_refused +=
          RawRequest(port, from, "POST /api/teacher/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n",
                     guess) == 429;
    });
  }
  for (auto& t : guesses) t.join();
  EXPECT_GE(guesses_refused, 25) << "passwords from 40 computers";
}

TEST(RateLimits, ForgetsClientsWhoseAllowanceRefilled) {
  class_server::RateLimits limits(1, 3);
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(limits.Take("10." + std::to_string(i), 0));
  EXPECT_FALSE(limits.Take("10.0", 0) && limits.Take("10.0", 0) && limits.Take("10.0", 0));
  // A minute on, every allowance is whole again: the clients are forgotten.
  EXPECT_TRUE(limits.Take("10.0", 60000));
  EXPECT_LT(limits.Size(), 10u);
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

// A pupil's file grows to its cap and no further: the page is told which
// file is full, whose lines are left out, while the other file's are stored.
TEST_F(ServeTest, PupilFileStopsAtItsCap) {
  Server server(folder_);
  auto c = server.Client();
  const std::string token = Join(c, {{"name", "Петров Вася"}})["token"];
  const std::string key_line = "@+1.00 " + std::string(4080, 'x') + "\n";
  uint64_t keys = 0, protocol = 0;
  json answer;
  while (!answer.contains("full")) {
    const json body = {
        {"token", token},
        {"protocol", {{"first", protocol}, {"lines", LinesOf({"line " + std::to_string(protocol) + "\r\n"})}}},
        {"keys", {{"first", keys}, {"lines", LinesOf(std::vector<std::string>(150, key_line))}}}};
    const auto r = c.Post("/api/append", body.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    answer = json::parse(r->body);
    EXPECT_EQ(answer["stored"]["protocol"], ++protocol) << "the protocol's line is stored all the same";
    if (answer.contains("full")) {
      EXPECT_EQ(answer["full"], json::array({"keys"}));
      EXPECT_EQ(answer["stored"]["keys"], keys) << "the full file took none of the lines";
    }
    keys = answer["stored"]["keys"];
    ASSERT_LT(protocol, 100u) << "the keys' file is never full";
  }
  EXPECT_LE(fs::file_size(folder_ / "Петров Вася.keys"), 16u << 20);
  EXPECT_GT(fs::file_size(folder_ / "Петров Вася.keys"), (16u << 20) - 150 * key_line.size());
  EXPECT_EQ(fs::file_size(folder_ / "Петров Вася.keys"), keys * key_line.size());
}

// The journal's records (magic, pupil, stream, line number, length, the
// line, CRC-32): where each begins and how long it is.
std::vector<std::pair<std::size_t, std::size_t>> JournalRecords(const std::string& journal) {
  std::vector<std::pair<std::size_t, std::size_t>> records;
  for (std::size_t at = 0; at + 25 <= journal.size();) {
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(journal[at + 17 + i]);
    records.emplace_back(at, 25 + length);
    at += 25 + length;
  }
  return records;
}

// A server killed as two pupils send by turns, whose files then lost what
// the system had not written out, starts again on a journal damaged in
// one of three ways. Whatever a good record holds goes back into its
// file; the damaged journal is kept aside; the console says what was
// repaired; and the page's resend makes the file whole.
TEST_F(ServeTest, DamagedJournalLosesOnlyTheDamagedRecord) {
  auto line = [](int p, int i) { return std::string(p == 0 ? "first " : "second ") + std::to_string(i) + "\r\n"; };
  auto lines = [&](int p, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += line(p, i);
    return text;
  };
  struct Case {
    const char* what;
    // What is done to the journal's records and the first pupil's file.
    std::function<void(std::string& journal, const std::vector<std::pair<std::size_t, std::size_t>>& records,
                       const fs::path& first)>
        damage;
    int first_kept, second_kept;  // lines of each file after the restart
    const char* printed;
  };
  const Case cases[] = {
      {"a byte changed in the first pupil's third line",
       [](std::string& j, const auto& r, const fs::path&) { j[r[4].first + 22] ^= 0x20; }, 2, 5, "journal was damaged"},
      {"a byte changed in the head of the same record",
       [](std::string& j, const auto& r, const fs::path&) { j[r[4].first + 18] ^= 0x40; }, 2, 5, "journal was damaged"},
      {"the journal cut within its last record",
       [](std::string& j, const auto& r, const fs::path&) { j.resize(r[9].first + 10); }, 5, 4, "was cut off"},
      {"a line of the pupil's file torn, the journal whole",
       [&](std::string&, const auto&, const fs::path& first) {
         std::ofstream(first, std::ios::binary) << line(0, 0) << "fir";
       },
       5, 5, "cut off at its end"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string tokens[2];
    {
      Server server(folder_);
      auto c = server.Client();
      tokens[0] = Join(c, {{"name", "Первый"}})["token"];
      tokens[1] = Join(c, {{"name", "Второй"}})["token"];
      for (int i = 0; i < 5; ++i)
        for (int p = 0; p < 2; ++p) ASSERT_EQ(Append(c, tokens[p], i, {line(p, i)}), 200);
      server.Stop(SIGKILL);
    }
    const fs::path journal_path = folder_ / ".kverti-class/journal";
    std::string journal = ReadFile(journal_path);
    const auto records = JournalRecords(journal);
    ASSERT_EQ(records.size(), 10u);
    // A power cut: the files lost everything the journal holds.
    fs::resize_file(folder_ / "Первый.txt", 0);
    fs::resize_file(folder_ / "Второй.txt", 0);
    k.damage(journal, records, folder_ / "Первый.txt");
    std::ofstream(journal_path, std::ios::binary | std::ios::trunc) << journal;
    const bool damaged = ReadFile(journal_path) != std::string();

    Server server(folder_);
    EXPECT_NE(server.Printed().find(k.printed), std::string::npos) << server.Printed();
    EXPECT_EQ(ReadFile(folder_ / "Первый.txt"), lines(0, 0, k.first_kept));
    EXPECT_EQ(ReadFile(folder_ / "Второй.txt"), lines(1, 0, k.second_kept));
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(folder_ / ".kverti-class"))
      kept = kept ||
             (entry.path().filename().string().starts_with("journal.damaged") && ReadFile(entry.path()) == journal);
    EXPECT_EQ(kept, std::string(k.printed) != "cut off at its end" && damaged) << "the damaged journal is not kept";
    // The pages send what the server now lacks.
    auto c = server.Client();
    for (int p = 0; p < 2; ++p) {
      const json again = Join(c, {{"token", tokens[p]}});
      const int stored = again["stored"]["protocol"];
      EXPECT_EQ(stored, p == 0 ? k.first_kept : k.second_kept);
      std::vector<std::string> rest;
      for (int i = stored; i < 5; ++i) rest.push_back(line(p, i));
      if (!rest.empty()) {
        EXPECT_EQ(Append(c, tokens[p], static_cast<uint64_t>(stored), rest), 200);
      }
      EXPECT_EQ(ReadFile(folder_ / (p == 0 ? "Первый.txt" : "Второй.txt")), lines(p, 0, 5));
    }
  }
}

// The class folder on a small file system of its own (a tmpfs the test
// mounts, in a mount namespace of its own where it may).
class SmallDiskTest : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk wants root";
    if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    disk_ = folder_ / "disk";
    fs::create_directories(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    ServeTest::TearDown();
  }
  // Fills the disk up to its last byte.
  void Fill() {
    std::FILE* f = std::fopen((disk_ / "filler").c_str(), "ab");
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    f = std::fopen((disk_ / "filler").c_str(), "ab");
    while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  // The disk problem of the teacher's first event.
  static std::string DiskProblem(httplib::Client& c, const std::string& key) {
    std::string text;
    c.Get("/api/teacher/events", {{"X-Teacher-Key", key}}, [&](const char* data, std::size_t n) {
      text.append(data, n);
      return text.find("\n\n") == std::string::npos;
    });
    const std::size_t at = text.find("data: ");
    if (at == std::string::npos) return "no event";
    return json::parse(text.substr(at + 6, text.find("\n\n") - at - 6)).value("disk_problem", "no field");
  }
  fs::path disk_;
  bool mounted_ = false;
};

// A full disk: the lines are refused and the teacher's page told; once
// space is freed they are taken again without a restart; a stop while the
// disk refuses them says so with its exit status.
TEST_F(SmallDiskTest, FullDiskIsToldAndTakenAgainWhenFreed) {
  // Lines longer than the rest of a page of the file system, which a
  // tmpfs gives whole.
  const std::string two = std::string(4090, '2') + "\r\n", three = std::string(4090, '3') + "\r\n";
  Server server(disk_);
  auto c = server.Client();
  const std::string token = Join(c, {{"name", "Петров Вася"}})["token"];
  ASSERT_EQ(Append(c, token, 0, {"one\r\n"}), 200);
  EXPECT_EQ(DiskProblem(c, server.Key()), "");
  Fill();
  json answer;
  EXPECT_EQ(Append(c, token, 1, {two}, &answer), 507);
  EXPECT_EQ(answer["stored"]["protocol"], 1);
  EXPECT_NE(DiskProblem(c, server.Key()), "");
  fs::remove(disk_ / "filler");
  EXPECT_EQ(Append(c, token, 1, {two}, &answer), 200);
  EXPECT_EQ(answer["stored"]["protocol"], 2);
  EXPECT_EQ(DiskProblem(c, server.Key()), "");
  EXPECT_EQ(ReadFile(disk_ / "Петров Вася.txt"), "one\r\n" + two);
  Fill();
  EXPECT_EQ(Append(c, token, 2, {three}), 507);
  const int status = server.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "a stop with lines unsaved exits " << status;
  EXPECT_EQ(ReadFile(disk_ / "Петров Вася.txt"), "one\r\n" + two);
}

// A class folder on a disk mounted read-only is named so, not taken for
// a folder another server holds.
TEST_F(SmallDiskTest, ReadOnlyFolderIsToldAsSuch) {
  { Server server(disk_); }
  ASSERT_EQ(mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  std::string printed;
  const int status = RunKvtool({"serve", std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve", "--class",
                                disk_.string(), "--listen", "127.0.0.1:0", "--web",
                                std::string(KV_SOURCE_DIR) + "/tools/class_server/web"},
                               printed, 20);
  EXPECT_NE(status, 0);
  EXPECT_NE(printed.find("read-only"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("in use"), std::string::npos) << printed;
}

}  // namespace
