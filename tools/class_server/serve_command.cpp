// kvtool serve: the class server on the teacher's computer. It serves the
// program's browser build with the lesson to every pupil's browser,
// collects each pupil's protocol and keys into the class folder, and gives
// the teacher a page of the class.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "class_server/class_server.h"
#include "base/digest.h"
#include "class_server/os_random.h"
#include "class_server/roster.h"
#include "class_server/sha256.h"
#include "class_server/terminal_qr.h"
#include "command.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "options.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "translate.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
constexpr const char* kName = "serve";
constexpr int kUsageError = 2;
// The cost of one try of the teacher's password.
constexpr uint32_t kPasswordIterations = 100000;
// Applied only when --password sets a new password; one kept from an earlier start is known by its
// hash alone, so its length cannot be tested.
constexpr std::size_t kMinPasswordLength = 6;

void PrintHelp() {
  std::cout << Tr(
      "Usage: kvtool serve LESSON --class FOLDER [--listen ADDR:PORT] [--password] [--web DIR]\n"
      "                   [--max-pupils N] [--new-key] [--roster FILE]\n\n"
      "Serves the lesson to the pupils' browsers and collects their work: each\n"
      "pupil joins by name on the page and works in the browser; every line of the\n"
      "protocol (FOLDER/NAME.txt) and of the recorded keys (FOLDER/NAME.keys) is on\n"
      "the server's disk when the page is told it is stored. The teacher's page (its\n"
      "address with the class folder's key is printed) shows the class as it\n"
      "works, answers a pupil who calls the teacher, and makes the report.\n\n"
      "  --class FOLDER      where the pupils' files go (made when missing); a server\n"
      "                      started again on it carries on where it stopped\n"
      "  --listen ADDR:PORT  the address to listen on: 127.0.0.1:8080 unless given;\n"
      "                      the school network's address of this computer lets the\n"
      "                      class in (port 0: any free port)\n"
      "  --password          asks for a password for the teacher's page (typed unseen, or\n"
      "                      a line of the standard input) and keeps it, hashed, in\n"
      "                      FOLDER/.kverti-class/teacher.json for the next starts too;\n"
      "                      the page then asks for it, and the key is not printed\n"
      "  --web DIR           the browser build (web/ beside bin/, or beside kvtool.exe)\n"
      "  --max-pupils N      the most pupils that may join (100)\n"
      "  --new-key           a new key for the teacher's page, instead of the one kept\n"
      "                      in FOLDER/.kverti-class/teacher-key since the first start:\n"
      "                      the pages opened with the old one are shut out\n"
      "  --roster FILE       the class list (UTF-8, a pupil a line: Surname Name;class):\n"
      "                      the join page offers its names, takes no other, and a\n"
      "                      second join under a name taken waits until the teacher\n"
      "                      lets it in from the teacher's page\n\n"
      "The class folder keeps a copy of the lesson served (FOLDER/lesson/NAME.kve),\n"
      "where the report and the replay find it.\n\n"
      "Ctrl+C stops it; the pages keep what they could not send and send it when\n"
      "the server runs again.\n");
}

int UsageError(const std::string& message) { return UsageFault(kName, message, kUsageError); }

// Asks about the standard output because the QR code is printed there: sent to a file or a pipe,
// it is drawn without colour escapes.
bool IsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

// Room for a descriptor per pupil's file and connection.
void RaiseFileLimit() {
#ifndef _WIN32
  // Lifts the soft limit to the hard one, which a process may do without privileges. A refusal is
  // ignored, and the server goes on with the limit it had.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
#endif
}

// A line of the standard input, not echoed when it is a terminal.
std::optional<std::string> ReadPassword() {
  // The prompt goes to the standard error, which keeps it out of a redirected standard output.
  std::cerr << Tr("The teacher's password (not shown): ") << std::flush;
#ifdef _WIN32
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = GetConsoleMode(input, &mode) != 0;
  if (console) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
  termios saved{};
  // Echo is switched off only when the present settings could be read, since those are what is put
  // back after the line.
  const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
#endif
  std::string line;
  // The result is kept and looked at only after the echo is restored; returning here at end of
  // input would leave the terminal silent.
  const bool read = static_cast<bool>(std::getline(std::cin, line));
#ifdef _WIN32
  if (console) SetConsoleMode(input, mode);
#else
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
  std::cerr << "\n";
  // Input with Windows line ends leaves a carriage return, which would otherwise become part of
  // the password and change its hash.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!read) return std::nullopt;
  return line;
}

// The teacher's password: a new one, hashed and kept in the folder, or the
// one kept there by an earlier start. Empty when it worked.
std::string TeacherPassword(const std::string& folder, bool ask, class_server::ServerOptions& options) {
  const std::string path = folder + "/.kverti-class/teacher.json";
  using json = nlohmann::json;
  if (ask) {
    const auto password = ReadPassword();
    if (!password || password->size() < kMinPasswordLength)
      return Tr("the password wants at least {0} characters", {std::to_string(kMinPasswordLength)});
    options.password_salt = class_server::RandomHex(16);
    std::string salt;
    for (std::size_t i = 0; i < options.password_salt.size(); i += 2)
      salt += static_cast<char>(std::stoi(options.password_salt.substr(i, 2), nullptr, 16));
    options.password_iterations = kPasswordIterations;
    options.password_hash = class_server::Hex(class_server::Pbkdf2Sha256(*password, salt, kPasswordIterations));
    const std::string text = json{{"pbkdf2_sha256",
                                   {{"salt", options.password_salt},
                                    {"iterations", options.password_iterations},
                                    {"hash", options.password_hash}}}}
                                 .dump(1) +
                             "\n";
    return platform::files::WriteFileSafely(path, std::vector<uint8_t>(text.begin(), text.end()),
                                            platform::files::Access::kPrivate);
  }
  std::vector<uint8_t> bytes;
  const auto read = platform::files::ReadWholeFile(path, 1u << 16, bytes);
  if (read == platform::files::ReadResult::kNotFound) return {};
  const json kept = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  const json p = kept.is_object() ? kept.value("pbkdf2_sha256", json()) : json();
  if (read != platform::files::ReadResult::kRead || !p.is_object() || !p.value("salt", json()).is_string() ||
      !p.value("hash", json()).is_string() || !p.value("iterations", json()).is_number_unsigned())
    return Tr("{0} is damaged: remove it, or set the password anew with --password", {path});
  options.password_salt = p["salt"];
  options.password_hash = p["hash"];
  options.password_iterations = p["iterations"];
  return {};
}

// The key of the teacher's page: the one kept in the class folder, so that
// a page open across a restart carries on, or a new one, made at the first
// start or when the teacher asks for it, and kept for the next starts.
// Empty when it worked.
std::string TeacherKey(const std::string& folder, bool make_new, class_server::ServerOptions& options) {
  const std::string path = folder + "/.kverti-class/teacher-key";
  if (!make_new) {
    std::vector<uint8_t> bytes;
    const auto read = platform::files::ReadWholeFile(path, 1u << 10, bytes);
    if (read == platform::files::ReadResult::kRead) {
      std::string key(bytes.begin(), bytes.end());
      while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
      if (key.size() != 32 || key.find_first_not_of("0123456789abcdef") != std::string::npos)
        return Tr("{0} is damaged: remove it, or start with --new-key", {path});
      options.teacher_key = key;
      return {};
    }
    if (read != platform::files::ReadResult::kNotFound) return Tr("{0}: cannot be read", {path});
  }
  options.teacher_key = class_server::RandomHex(16);
  const std::string text = options.teacher_key + "\n";
  // Whoever reads it opens the teacher's page: the teacher's alone, from
  // its first byte.
  return platform::files::WriteFileSafely(path, std::vector<uint8_t>(text.begin(), text.end()),
                                          platform::files::Access::kPrivate);
}

// The class list of --roster: UTF-8 text, a pupil a line. Empty when it was read.
std::string ReadClassList(const std::string& path, class_server::ServerOptions& options, std::vector<uint8_t>& bytes) {
  switch (platform::files::ReadWholeFile(path, 4u << 20, bytes)) {
    case platform::files::ReadResult::kRead: break;
    case platform::files::ReadResult::kNotFound: return Tr("the class list {0} is not there", {path});
    case platform::files::ReadResult::kFailed: return Tr("the class list {0} cannot be read", {path});
  }
  std::string error;
  options.roster = class_server::ReadRoster(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
  if (!options.roster) return Tr("the class list {0}: {1}", {path, error});
  return {};
}

// A copy of the lesson served, in the class folder where the pupils'
// recordings name it (lesson/NAME.kve beside them), so that the report and
// the replay find it without being told. A different lesson of the same
// name there before is kept beside it under its digest. Empty when it is there.
std::string KeepLesson(const class_server::ServerOptions& options) {
  const fs::path folder = platform::files::PathOf(options.folder) / "lesson";
  const std::string path = platform::files::NameOf(folder / platform::files::PathOf(options.lesson_leaf));
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<uint8_t> before;
  const auto read = platform::files::ReadWholeFile(path, 1u << 20, before);
  if (read == platform::files::ReadResult::kRead && before == options.lesson_bytes) return {};
  if (read == platform::files::ReadResult::kRead) {
    const std::string aside = platform::files::NameOf(
        folder / platform::files::PathOf(platform::files::NameOf(platform::files::PathOf(options.lesson_leaf).stem()) +
                                         " (fnv1a64 " + base::DigestText(base::Fnv1a64(before)) + ").kve"));
    const std::string problem = platform::files::WriteFileSafely(aside, before);
    if (!problem.empty()) return problem;
    std::cout << Tr("The class folder's lesson {0} was another: it is kept as {1}", {path, aside}) << "\n";
  }
  return platform::files::WriteFileSafely(path, options.lesson_bytes);
}

int Serve(const std::vector<std::string>& arguments) {
  std::optional<std::string> folder, listen, web, max_pupils_text, roster;
  bool ask_password = false;
  bool new_key = false;
  Options parser;
  parser.Value("--class", &folder, N_("a folder"))
      .Value("--listen", &listen, N_("ADDR:PORT"))
      .Value("--web", &web, N_("a folder"))
      .Value("--max-pupils", &max_pupils_text, N_("a number"))
      .Value("--roster", &roster, N_("a file"))
      .Flag("--password", &ask_password)
      .Flag("--new-key", &new_key);
  if (const auto code = ReadOptions(parser, arguments, kName, PrintHelp, kUsageError)) return *code;
  const std::vector<std::string>& rest = parser.Plain();
  if (rest.size() != 1) return UsageError(rest.empty() ? Tr("no lesson given") : Tr("one lesson only"));
  if (!folder) return UsageError(Tr("--class FOLDER is needed: where the pupils' files go"));

  class_server::ServerOptions options;
  options.folder = *folder;
  if (listen) {
    const std::size_t colon = listen->rfind(':');
    int port = -1;
    try {
      std::size_t used = 0;
      if (colon != std::string::npos) port = std::stoi(listen->substr(colon + 1), &used);
      if (colon == std::string::npos || used != listen->size() - colon - 1) port = -1;
    } catch (const std::exception&) {
      port = -1;
    }
    if (port < 0 || port > 65535 || colon == 0)
      return UsageError(Tr("--listen wants ADDR:PORT, e.g. 192.168.1.10:8080"));
    options.host = listen->substr(0, colon);
    options.port = port;
  }
  if (max_pupils_text) {
    try {
      const int n = std::stoi(*max_pupils_text);
      if (n < 1 || n > 10000) throw std::out_of_range("");
      options.max_pupils = static_cast<std::size_t>(n);
    } catch (const std::exception&) {
      return UsageError(Tr("--max-pupils wants a number from 1 to 10000"));
    }
  }
  options.web_folder = web ? *web : BrowserBuildFolder();
  std::vector<uint8_t> roster_bytes;
  if (roster) {
    if (const std::string error = ReadClassList(*roster, options, roster_bytes); !error.empty())
      return Fail(kName, error);
  }

  // The lesson, compiled when it is a text, as the pages are to load it.
  const std::string& lesson = rest[0];
  std::vector<uint8_t> bytes;
  fs::path leaf = platform::files::PathOf(lesson).filename();
  if (leaf.extension() == ".toml" || leaf.extension() == ".TOML") {
    std::string error;
    if (!CompileLessonFile(lesson, bytes, error, kName)) return error.empty() ? 1 : Fail(kName, error);
    options.lesson_path = lesson;
  } else {
    options.lesson_path = platform::files::ResolveName(lesson::LessonFileName(lesson));
    if (platform::files::ReadWholeFile(options.lesson_path, 1u << 20, bytes) != platform::files::ReadResult::kRead)
      return Fail(kName, Tr("cannot read the lesson {0}", {options.lesson_path}));
    leaf = platform::files::PathOf(options.lesson_path).filename();
  }
  const lesson::Lesson parsed = lesson::ParseLesson(bytes);
  if (!parsed.ok() || parsed.TaskCount() == 0) return Fail(kName, Tr("{0} is no lesson file", {options.lesson_path}));
  options.task_count = parsed.TaskCount();
  options.order_of_names = Language() == "en" ? collation::Order::kEnglish : collation::Order::kRussian;
  options.lesson_leaf = platform::files::NameOf(leaf.stem()) + ".kve";
  options.lesson_bytes = std::move(bytes);

  RaiseFileLimit();
#if defined(__GLIBC__)
  // The workers' short requests share a few heaps: the C library's own
  // choice, a heap for every thread that allocates, keeps what each freed
  // (hundreds of megabytes for a large class) where no other thread reuses it.
  mallopt(M_ARENA_MAX, 2);
#endif
  std::string error;
  std::unique_ptr<class_server::ClassStore> store;
  try {
    store = class_server::ClassStore::Open(options.folder, options.max_pupils, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!store) return Fail(kName, error);
  // What the start had to mend after a crash or damage, for the teacher.
  for (const std::string& repair : store->Repairs()) std::cout << Tr("Repaired: {0}", {repair}) << "\n";
  try {
    error = TeacherKey(options.folder, new_key, options);
    if (error.empty()) error = TeacherPassword(options.folder, ask_password, options);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) error = KeepLesson(options);
  // The class list goes with the class folder too, for kvtool progress.
  if (error.empty() && roster)
    error = platform::files::WriteFileSafely(options.folder + "/.kverti-class/roster.txt", roster_bytes);
  if (!error.empty()) return Fail(kName, error);

  // Ctrl+C stops the server; one that comes while it stops changes nothing.
  platform::signals::TakeUntilExit();
  class_server::ClassServer server(options, std::move(store));
  if (!server.Start(error)) return Fail(kName, error);

  if (!fs::exists(platform::files::PathOf(options.web_folder) / "kverti.wasm"))
    std::cerr << "kvtool serve: "
              << Tr("no browser build in {0} (make web): the pupils' pages will not load the program",
                    {options.web_folder})
              << "\n";
  const std::string address = "http://" + options.host + ":" + std::to_string(server.Port()) + "/";
  std::cout << base::TrN("The lesson {0} ({1} task), the pupils' files in {2}",
                         "The lesson {0} ({1} tasks), the pupils' files in {2}",
                         static_cast<unsigned long>(options.task_count), {options.lesson_leaf, std::to_string(options.task_count), options.folder})
            << "\n\n"
            << Tr("Pupils open:") << "  " << address << "\n\n"
            << class_server::TerminalQr(address, IsTerminal()) << "\n"
            << Tr("Teacher's page:") << " " << address << "teacher.html";
  if (options.password_hash.empty()) {
    std::cout << "#key=" << options.teacher_key;
  } else {
    std::cout << " " << Tr("(the teacher's password opens it)");
  }
  std::cout << "\n\n" << Tr("Ctrl+C stops the server.") << "\n" << std::flush;

  std::atomic<bool> finished{false};
  bool ran = true;
  std::thread http([&] {
    ran = server.Run();
    finished = true;
  });
  while (platform::signals::EndSignal() == 0 && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool failed = finished && platform::signals::EndSignal() == 0;
  server.Stop();
  http.join();
  const std::string unsaved = server.Close();
  if (!unsaved.empty()) return Fail(kName, Tr("stopped, but not everything is on the disk: {0}", {unsaved}));
  if (failed || !ran) return Fail(kName, Tr("the server stopped: {0}", {address}));
  std::cout << Tr("Stopped; every stored line is on the disk.") << "\n";
  return 0;
}

}  // namespace

// Has to stay in this file, as Serve is in the unnamed namespace and cannot be named from another.
KVTOOL_COMMAND("serve", N_("serve a lesson to the class's browsers and collect every pupil's protocol"), Serve);

}  // namespace kvtool
