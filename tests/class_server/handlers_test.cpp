// The class server's answers without sockets: plain requests handed to its
// handler, plain answers looked at; and the reading of a request's bytes
// and the writing of an answer's head, which the listener does around it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "class_server/class_server.h"
#include "class_server/class_store.h"
#include "class_server/http_message.h"

namespace {

namespace fs = std::filesystem;
using class_server::Request;
using class_server::Response;
using json = nlohmann::json;

// The server is started with this key, and the teacher's requests carry it in X-Teacher-Key.
// Without the header the events request gets 401, with another value of the same length 403.
const std::string kKey(32, 'k');

// Gives a test its own server on a temporary folder, with class/ for the store and web/ for the
// pages. Open wipes the folder and sets the class list, while Start only builds a new server on
// what is there, so calling Start in a test plays a restart. Requests go straight to Handle
// through Ask.
class Handlers : public ::testing::Test {
 protected:
  void SetUp() override { Open({}); }
  // The server, with a class list when one is given.
  void Open(const std::string& roster) {
    // The old server owns a store in the folder about to be wiped, so it goes first. There is one
    // when a test calls Open again after SetUp.
    server_.reset();
    roster_ = roster;
    // The process id and the test's name keep tests that run side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("kv-handlers-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "web");
    // The temporary stream closes at the end of the statement, so the page is on disk before Start
    // has the server read it.
    std::ofstream(root_ / "web/join.html") << "<p>join</p>";
    std::ofstream(root_ / "web/teacher.js") << "// teacher";
    Start();
  }
  // The server on the class folder, started anew.
  void Start() {
    // Without this the old server would live until the assignment below, and two stores would have
    // the class folder open at once.
    server_.reset();
    std::string error;
    auto store = class_server::ClassStore::Open((root_ / "class").string(), 10, error);
    // ASSERT returns from the function it stands in, which works only in one returning void; Open
    // and Start are void for that reason.
    ASSERT_TRUE(store) << error;
    class_server::ServerOptions options;
    options.folder = (root_ / "class").string();
    options.web_folder = (root_ / "web").string();
    options.lesson_leaf = "demo.kve";
    options.lesson_bytes = {'K', 'V'};
    options.task_count = 3;
    options.teacher_key = kKey;
    // With no list given options.roster stays unset, and pupils may join under names of their own.
    if (!roster_.empty()) {
      options.roster = class_server::ReadRoster(roster_, error);
      ASSERT_TRUE(options.roster) << error;
    }
    server_ = std::make_unique<class_server::ClassServer>(options, std::move(store));
    ASSERT_TRUE(server_->ReadPages(error)) << error;
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }

  static Request Post(const std::string& path, const std::string& body, const std::string& from = "10.0.0.1") {
    Request r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    r.remote_addr = from;
    // The JSON type is part of a valid request: the same join sent as text/plain is refused with
    // 403.
    r.With("Content-Type", "application/json");
    return r;
  }
  static Request Get(const std::string& path, const std::string& from = "10.0.0.1") {
    Request r;
    r.method = "GET";
    r.path = path;
    r.remote_addr = from;
    return r;
  }
  Response Ask(const Request& r) { return server_->Handle(r); }
  json Join(const std::string& name) {
    const Response r = Ask(Post("/api/join", json{{"name", name}}.dump()));
    // EXPECT, since ASSERT cannot be used in a function that returns a value. After a refusal the
    // caller gets the refusal's JSON, which has no token.
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body);
  }
  // The body of an append: first is the number, counted from 0, of the first line sent. The lines
  // go in Base64 because they are raw bytes with their line ends, while a JSON string must be
  // UTF-8.
  static std::string Lines(const std::string& token, uint64_t first, const std::vector<std::string>& lines) {
    json encoded = json::array();
    for (const auto& l : lines) encoded.push_back(base::EncodeBase64(l));
    return json{{"token", token}, {"protocol", {{"first", first}, {"lines", encoded}}}}.dump();
  }

  fs::path root_;
  // Kept from Open so that a restart by Start reads the same class list; empty means none.
  std::string roster_;
  std::unique_ptr<class_server::ClassServer> server_;
};

TEST_F(Handlers, APupilJoinsSendsAndReadsBack) {
  const json pupil = Join("Иванов Петя");
  const std::string token = pupil["token"];
  EXPECT_EQ(pupil["name"], "Иванов Петя");
  EXPECT_EQ(pupil["stored"]["protocol"], 0);
  Response r = Ask(Post("/api/append", Lines(token, 0, {"one\r\n", "two\r\n"})));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body)["stored"]["protocol"], 2);
  // Sent again from the start: nothing new, the counts as they are.
  r = Ask(Post("/api/append", Lines(token, 1, {"two\r\n", "three\r\n"})));
  EXPECT_EQ(json::parse(r.body)["stored"]["protocol"], 3);
  r = Ask(Post("/api/mine", json{{"token", token}, {"stream", "protocol"}}.dump()));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.type, "application/octet-stream");
  EXPECT_EQ(r.body, "one\r\ntwo\r\nthree\r\n");
  // The teacher reads it from a byte on.
  Request file = Get("/api/teacher/file");
  // "one\r\n" is 5 bytes long, so byte 5 is the start of "two".
  file.params = {{"pupil", "0"}, {"stream", "protocol"}, {"from", "5"}};
  file.With("X-Teacher-Key", kKey);
  r = Ask(file);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "two\r\nthree\r\n");
  // A teacher's answer comes with the pupil's next lines.
  Request answer = Post("/api/teacher/answer", json{{"pupil", 0u}, {"choice", "next"}}.dump());
  answer.With("X-Teacher-Key", kKey);
  r = Ask(answer);
  ASSERT_EQ(r.status, 200) << r.body;
  r = Ask(Post("/api/append", Lines(token, 3, {"four\r\n"})));
  ASSERT_EQ(json::parse(r.body)["commands"].size(), 1u);
  // The answer is posted a second time only to learn its keys from the reply. The body in r was
  // taken before that, so it still shows the one command of the first post.
  EXPECT_EQ(json::parse(r.body)["commands"][0]["keys"], json::parse(Ask(answer).body)["keys"]);
}

TEST_F(Handlers, RoutesAndFiles) {
  struct Case {
    const char* what;
    Request request;
    int status;
    // Looked for anywhere in the body; for a refusal that is a piece of the reason in its JSON.
    std::string body_part;
  };
  Request head = Get("/");
  // Handle gives HEAD the same body as GET, so the case below expects the page's text and not an
  // empty body.
  head.method = "HEAD";
  Request put = Post("/api/join", "{}");
  put.method = "PUT";
  Request other_site = Post("/api/join", json{{"name", "Чужой"}}.dump());
  // An Origin that does not agree with Host is refused; this request has no Host at all. The next
  // one names the same host and port in both and passes, as do requests without an Origin, such as
  // those of Join.
  other_site.With("Origin", "http://evil.example");
  Request own_site = Post("/api/join", json{{"name", "Свой"}}.dump());
  own_site.With("Host", "127.0.0.1:8080").With("Origin", "http://127.0.0.1:8080");
  Request plain_text = Post("/api/join", json{{"name", "Чужой"}}.dump());
  // The whole list is replaced, so the JSON type set by Post is gone.
  plain_text.headers = {{"content-type", "text/plain"}};
  const Case cases[] = {
      {"the join page at the root", Get("/"), 200, "<p>join</p>"},
      {"its head", head, 200, "<p>join</p>"},
      {"a page of the folder", Get("/teacher.js"), 200, "// teacher"},
      {"the lesson", Get("/lesson/demo.kve"), 200, "KV"},
      {"the lesson list", Get("/lessons.txt"), 200, "lesson/demo.kve\n"},
      {"a page not there", Get("/nothing.html"), 404, "no such page"},
      {"the class folder", Get("/.kverti-class/pupils.json"), 404, "no such page"},
      {"a request not there", Post("/api/nothing", "{}"), 404, "no such request"},
      {"a request asked with GET", Get("/api/join"), 405, "POST"},
      {"events asked with POST", Post("/api/teacher/events", "{}"), 405, "GET"},
      {"a method not taken", put, 405, "GET and POST"},
      {"another site's page", other_site, 403, "another site"},
      {"plain text", plain_text, 403, "application/json"},
      {"the class's own page", own_site, 200, "Свой"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Response r = Ask(k.request);
    EXPECT_EQ(r.status, k.status);
    EXPECT_NE(r.body.find(k.body_part), std::string::npos) << r.body;
  }
  const Response page = Ask(Get("/"));
  EXPECT_EQ(page.type, "text/html; charset=utf-8");
  // With no-cache a browser may keep the page but must ask the server again before using it.
  EXPECT_EQ(page.Header("Cache-Control"), "no-cache");
  // A refusal is JSON with its reason.
  const Response refused = Ask(Get("/nothing.html"));
  EXPECT_EQ(refused.type, "application/json");
  EXPECT_EQ(json::parse(refused.body)["error"], "no such page");
}

// Every request a pupil's page makes with its token is checked in one way:
// no token, one of another form, one nobody was given.
TEST_F(Handlers, OneTokenCheckForEveryPupilRequest) {
  const std::string token = Join("Петров")["token"];
  // Has the form of a token but was given to nobody, hence 403 below, where a token of another
  // form gets 400.
  const std::string unknown(32, 'a');
  struct Route {
    const char* path;
    // Takes JSON rather than a string so that a token of the wrong type, the number 5, can be sent
    // too.
    std::function<json(const json& token)> body;
  };
  const Route routes[] = {
      {"/api/append",
       [](const json& t) {
         // Lines takes only a string token, so its body is parsed back and the token put in
         // afterwards as JSON.
         json body = json::parse(Lines("", 0, {"x\n"}));
         body["token"] = t;
         return body;
       }},
      {"/api/mine", [](const json& t) { return json{{"token", t}, {"stream", "keys"}}; }},
      {"/api/join", [](const json& t) { return json{{"token", t}}; }},
  };
  const std::pair<json, int> tokens[] = {{json(unknown), 403}, {json("../x"), 400}, {json(5), 400}, {json(token), 200}};
  for (const Route& route : routes) {
    for (const auto& [t, status] : tokens) {
      SCOPED_TRACE(std::string(route.path) + " " + t.dump());
      const Response r = Ask(Post(route.path, route.body(t).dump()));
      EXPECT_EQ(r.status, status) << r.body;
    }
    // A join without a token is no error of this kind: it is how a new pupil comes, by name. The
    // other two requests must have one.
    if (std::string(route.path) != "/api/join") {
      json body = route.body(json(token));
      body.erase("token");
      EXPECT_EQ(Ask(Post(route.path, body.dump())).status, 401) << route.path;
    }
  }
  // The pupil's allowance is one, whichever request spends it; another
  // pupil's is its own.
  const std::string other = Join("Сидоров")["token"];
  int taken = 0;
  for (int i = 0; i < 200; ++i) {
    const Response r = Ask(Post(i % 2 == 0 ? "/api/append" : "/api/mine",
                                i % 2 == 0 ? Lines(token, 0, {"x\n"}) : json{{"token", token}, {"stream", "keys"}}.dump()));
    if (r.status == 429) break;
    ASSERT_EQ(r.status, 200) << r.body;
    ++taken;
  }
  // The bounds are loose because requests made with this token above may have spent part of the
  // allowance. The 200 tries are enough to meet any limit under 100.
  EXPECT_GE(taken, 50);
  EXPECT_LT(taken, 100);
  EXPECT_EQ(Ask(Post("/api/mine", json{{"token", token}, {"stream", "keys"}}.dump())).status, 429);
  EXPECT_EQ(Ask(Post("/api/append", Lines(token, 0, {"x\n"}))).status, 429);
  // This pupil asks from the same address as the first, so the allowance goes by token and not by
  // address.
  EXPECT_EQ(Ask(Post("/api/mine", json{{"token", other}, {"stream", "keys"}}.dump())).status, 200);
}

// The teacher's end of a pupil's work holds for the lesson: the pupil's
// page is told so when it joins again, also after a restart, until the
// teacher allows a new start; the teacher's table says which pupils it holds.
TEST_F(Handlers, TheTeachersEndHoldsUntilTheTeacherAllowsANewStart) {
  const std::string token = Join("Иванов Петя")["token"];
  // Joins again by token alone. A stopped pupil is still answered 200; only the flag in the answer
  // differs.
  const auto again = [&] {
    const Response r = Ask(Post("/api/join", json{{"token", token}}.dump()));
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["stopped"];
  };
  const auto teacher = [&](const std::string& choice) {
    Request answer = Post("/api/teacher/answer", json{{"pupil", 0u}, {"choice", choice}}.dump());
    answer.With("X-Teacher-Key", kKey);
    return Ask(answer);
  };
  const auto stopped_in_table = [&] {
    Request events = Get("/api/teacher/events");
    events.With("X-Teacher-Key", kKey);
    std::string piece;
    EXPECT_TRUE(Ask(events).stream(piece));
    // The piece is an event of the form "data: {...}"; substr(6) cuts the 6 characters of "data: "
    // and leaves the JSON.
    return json::parse(piece.substr(6))["pupils"][0]["stopped"];
  };
  EXPECT_EQ(again(), false);
  ASSERT_EQ(teacher("next").status, 200);
  EXPECT_EQ(again(), false);
  ASSERT_EQ(teacher("end").status, 200);
  EXPECT_EQ(again(), true);
  EXPECT_EQ(stopped_in_table(), true);
  // The new server has only the class folder to go by, so both the token and the teacher's end
  // must have been stored there. The second restart below checks the same of the leave to start
  // anew.
  Start();
  EXPECT_EQ(again(), true);
  ASSERT_EQ(teacher("allow").status, 200);
  EXPECT_EQ(again(), false);
  EXPECT_EQ(stopped_in_table(), false);
  Start();
  EXPECT_EQ(again(), false);
}

TEST_F(Handlers, TeacherEventsStreamTheTable) {
  Request events = Get("/api/teacher/events");
  EXPECT_EQ(Ask(events).status, 401);
  events.With("X-Teacher-Key", std::string(32, '0'));
  EXPECT_EQ(Ask(events).status, 403);
  // The header list is replaced so that the wrong key is not left beside the right one. The small
  // letters check that the header's name is found in any case.
  events.headers = {{"x-teacher-key", kKey}};
  Response r = Ask(events);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(r.stream);
  EXPECT_EQ(r.type, "text/event-stream");
  std::string piece;
  // The first call gives the table at once, though it is still empty; the call after the join
  // gives the changed one.
  ASSERT_TRUE(r.stream(piece));
  ASSERT_TRUE(piece.starts_with("data: ")) << piece;
  EXPECT_TRUE(json::parse(piece.substr(6))["pupils"].empty()) << piece;
  Join("Иванов");
  piece.clear();
  ASSERT_TRUE(r.stream(piece));
  const json table = json::parse(piece.substr(6));
  ASSERT_EQ(table["pupils"].size(), 1u) << piece;
  EXPECT_EQ(table["pupils"][0]["name"], "Иванов");
  // The server's stop ends the stream.
  server_->Stop();
  // False from the stream function means that no more pieces will come.
  EXPECT_FALSE(r.stream(piece));
}

// With a class list: its names offered, no other taken, and a second join
// under a name that works waits until the teacher lets it in, then goes on
// as the same pupil, the first computer shut out.
TEST_F(Handlers, ClassListJoinsAndHeldJoins) {
  // The list begins with a UTF-8 byte order mark, which must not become part of the first name,
  // and its lines end in CR LF. In the literal \xBF ends only because the next character is no hex
  // digit; a name beginning with a Latin A to F would be read into the escape.
  Open("\xEF\xBB\xBFИванов Петя;7Б\r\nПетрова Анна;7Б\r\n");
  const json about = json::parse(Ask(Get("/class.json")).body);
  EXPECT_EQ(about["roster"], json::parse(R"([{"name": "Иванов Петя", "class": "7Б"}, {"name": "Петрова Анна", "class": "7Б"}])"));
  auto join = [&](const std::string& name, const std::string& class_name) {
    return Ask(Post("/api/join", json{{"name", name}, {"class", class_name}}.dump()));
  };
  Response r = join("Сидоров Ваня", "7Б");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(json::parse(r.body)["not_listed"], true);
  // The name and class are matched without regard to case, and the answer has the list's own
  // spelling with the class after the name.
  r = join("иванов петя", "7б");
  ASSERT_EQ(r.status, 200) << r.body;
  const json first = json::parse(r.body);
  EXPECT_EQ(first["name"], "Иванов Петя 7Б");
  EXPECT_EQ(first["renamed"], false);
  const std::string old_token = first["token"];

  // The same name again: held, never a second file.
  r = join("Иванов Петя", "7Б");
  ASSERT_EQ(r.status, 202) << r.body;
  const std::string held = json::parse(r.body)["held"];
  EXPECT_EQ(json::parse(r.body)["name"], "Иванов Петя 7Б");
  // Asks by the held number alone. It gives 202 while the join waits, 404 for a number that holds
  // nothing and 400 for one of another form.
  auto ask_again = [&](const std::string& number) { return Ask(Post("/api/join", json{{"held", number}}.dump())); };
  EXPECT_EQ(ask_again(held).status, 202);
  EXPECT_EQ(ask_again(std::string(32, 'b')).status, 404);
  EXPECT_EQ(ask_again("x").status, 400);
  // With no name, token or held number there is nothing to join by.
  EXPECT_EQ(server_->Handle(Post("/api/join", "{}")).status, 400);
  EXPECT_FALSE(fs::exists(root_ / "class/Иванов Петя 7Б (2).txt"));

  // The teacher's table says it waits; the teacher lets it in.
  Request events = Get("/api/teacher/events");
  events.With("X-Teacher-Key", kKey);
  Response stream = Ask(events);
  std::string piece;
  ASSERT_TRUE(stream.stream(piece));
  EXPECT_GT(json::parse(piece.substr(6))["pupils"][0]["held_ms"].get<int64_t>(), 0) << piece;
  auto admit = [&](unsigned pupil) {
    Request a = Post("/api/teacher/admit", json{{"pupil", pupil}}.dump());
    a.With("X-Teacher-Key", kKey);
    return Ask(a);
  };
  EXPECT_EQ(admit(1u).status, 400);  // no such pupil yet
  Request unkeyed = Post("/api/teacher/admit", json{{"pupil", 0u}}.dump());
  EXPECT_EQ(Ask(unkeyed).status, 401);
  ASSERT_EQ(admit(0u).status, 200);
  EXPECT_EQ(admit(0u).status, 404);  // nothing waits any more
  r = ask_again(held);
  ASSERT_EQ(r.status, 200) << r.body;
  const json again = json::parse(r.body);
  EXPECT_EQ(again["name"], "Иванов Петя 7Б");
  // Letting the join in gives the pupil a new token. The old one is then refused with 403, like a
  // token nobody was given, which shuts the first computer out.
  EXPECT_NE(again["token"], old_token);
  EXPECT_EQ(ask_again(held).status, 404);  // taken once
  EXPECT_EQ(Ask(Post("/api/append", Lines(old_token, 0, {"x\n"}))).status, 403);
  EXPECT_EQ(Ask(Post("/api/append", Lines(again["token"], 0, {"x\n"}))).status, 200);
  piece.clear();
  // The stream opened before the admission goes on, and its next piece shows that nothing waits:
  // held_ms is back at 0.
  ASSERT_TRUE(stream.stream(piece));
  EXPECT_EQ(json::parse(piece.substr(6))["pupils"][0]["held_ms"], 0) << piece;

  // A later join under the name replaces an earlier one that waits.
  const std::string earlier = json::parse(join("Иванов Петя", "7Б").body)["held"];
  // The pupil is at work again, so both joins are held, but a pupil has one waiting place: the
  // later number takes it and the earlier one gets 404.
  const std::string later = json::parse(join("Иванов Петя", "7Б").body)["held"];
  EXPECT_EQ(ask_again(earlier).status, 404);
  EXPECT_EQ(ask_again(later).status, 202);
  // The other pupil of the list joins as usual.
  EXPECT_EQ(join("Петрова Анна", "7Б").status, 200);
}

TEST(HttpMessage, RequestsReadFromTheirBytes) {
  using class_server::ParseRequest;
  auto r = ParseRequest(
      "GET /api/teacher/file?pupil=1&stream=pro%74ocol&x=a+b&flag HTTP/1.1\r\nHost: h\r\nX-Teacher-Key:  k \r\n\r\n",
      "10.0.0.2");
  ASSERT_TRUE(r);
  // The values show the decoding: %74 is "t", so the stream is "protocol"; "+" in the query is a
  // space; a name without "=" has an empty value; the blanks around the header's value are cut.
  EXPECT_EQ(r->method, "GET");
  EXPECT_EQ(r->path, "/api/teacher/file");
  EXPECT_EQ(r->Param("pupil"), "1");
  EXPECT_EQ(r->Param("stream"), "protocol");
  EXPECT_EQ(r->Param("x"), "a b");
  EXPECT_EQ(r->Param("flag"), "");
  EXPECT_EQ(r->Header("x-teacher-KEY"), "k");
  EXPECT_EQ(r->remote_addr, "10.0.0.2");
  // The path decoded, so that an escaped climb is seen as one.
  r = ParseRequest("GET /%2e%2e/etc HTTP/1.0\r\n\r\n", "");
  ASSERT_TRUE(r);
  // %2e is a dot. The path is decoded but not folded, so the ".." stays for whoever checks it.
  EXPECT_EQ(r->path, "/../etc");
  // A body by its length, or in chunks.
  r = ParseRequest("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "hello");
  // Each chunk has its size in hex, then its bytes: 5 gives "hello", 1 gives "!", and 0 ends the
  // body. The extension ";x=y" after a size is skipped.
  r = ParseRequest("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\n\r\n", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "hello!");
  // In turn: no version, a version not taken, a target without its slash, an empty target, a
  // method with a character not allowed, a header without a colon, three broken escapes, and a
  // chunk size that is not hex.
  for (const char* bad : {"GET /\r\n\r\n", "GET / HTTP/2\r\n\r\n", "GET x HTTP/1.1\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n",
                          "G(T / HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nno colon\r\n\r\n", "GET /%zz HTTP/1.1\r\n\r\n",
                          "GET /%2 HTTP/1.1\r\n\r\n", "GET /?a=%4 HTTP/1.1\r\n\r\n",
                          "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nz\r\n"}) {
    EXPECT_FALSE(ParseRequest(bad, "")) << bad;
  }
}

TEST(HttpMessage, AnswersHeads) {
  Response r;
  r.status = 409;
  r.type = "application/json";
  r.body = "{}";
  r.SetHeader("Cache-Control", "no-cache");
  // The line break inside the value is dropped, so the head below has one line "X-Injected:
  // aSet-Cookie: b" and no second header.
  r.SetHeader("X-Injected", "a\r\nSet-Cookie: b");
  // The second argument holds defaults. Cache-Control gives way to the answer's own no-cache,
  // while X-Frame-Options, which the answer does not set, is sent.
  const std::string head = class_server::ResponseHead(r, {{"Cache-Control", "no-store"}, {"X-Frame-Options", "DENY"}});
  EXPECT_EQ(head,
            "HTTP/1.1 409 Conflict\r\nX-Frame-Options: DENY\r\nCache-Control: no-cache\r\nX-Injected: aSet-Cookie: "
            "b\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
  // A streamed body has no length known beforehand, so the head announces chunks.
  r.stream = [](std::string&) { return false; };
  EXPECT_NE(class_server::ResponseHead(r, {}).find("Transfer-Encoding: chunked\r\n"), std::string::npos);
}

}  // namespace
