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
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "class_server/class_server.h"
#include "class_server/os_random.h"
#include "class_server/terminal_qr.h"
#include "command.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
constexpr const char* kName = "serve";
constexpr int kUsageError = 2;

void PrintHelp() {
  std::cout << "Usage: kvtool serve LESSON --class FOLDER [--listen ADDR:PORT] [--web DIR] [--max-pupils N]\n\n"
               "Serves the lesson to the pupils' browsers and collects their work: each\n"
               "pupil joins by name on the page and works in the browser; every line of the\n"
               "protocol (FOLDER/NAME.txt) and of the recorded keys (FOLDER/NAME.keys) is on\n"
               "the server's disk when the page is told it is stored. The teacher's page (its\n"
               "address with a key new at every start is printed) shows the class as it\n"
               "works, answers a pupil who calls the teacher, and makes the report.\n\n"
               "  --class FOLDER      where the pupils' files go (made when missing); a server\n"
               "                      started again on it carries on where it stopped\n"
               "  --listen ADDR:PORT  the address to listen on: 127.0.0.1:8080 unless given;\n"
               "                      the school network's address of this computer lets the\n"
               "                      class in (port 0: any free port)\n"
               "  --web DIR           the browser build (the folder beside bin/ by default)\n"
               "  --max-pupils N      the most pupils that may join (100)\n\n"
               "Ctrl+C stops it; the pages keep what they could not send and send it when\n"
               "the server runs again.\n";
}

int UsageError(const std::string& message) {
  std::cerr << "kvtool serve: " << message << " (see kvtool serve --help)\n";
  return kUsageError;
}

std::string ExecutablePath() {
#ifdef _WIN32
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  const std::u8string u8 = fs::path(path).u8string();
  return std::string(u8.begin(), u8.end());
#else
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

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
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
#endif
}

int Serve(const std::vector<std::string>& arguments) {
  std::optional<std::string> folder, listen, web, max_pupils_text;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
    if (a == "--class" || a == "--listen" || a == "--web" || a == "--max-pupils") {
      if (i + 1 >= arguments.size()) return UsageError(a + " needs a value");
      std::optional<std::string>& slot =
          a == "--class" ? folder : a == "--listen" ? listen : a == "--web" ? web : max_pupils_text;
      if (slot) return UsageError(a + " given twice");
      slot = arguments[++i];
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return UsageError("unknown option " + a);
    rest.push_back(a);
  }
  if (rest.size() != 1) return UsageError(rest.empty() ? "no lesson given" : "one lesson only");
  if (!folder) return UsageError("--class FOLDER is needed: where the pupils' files go");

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
    if (port < 0 || port > 65535 || colon == 0) return UsageError("--listen wants ADDR:PORT, e.g. 192.168.1.10:8080");
    options.host = listen->substr(0, colon);
    options.port = port;
  }
  if (max_pupils_text) {
    try {
      const int n = std::stoi(*max_pupils_text);
      if (n < 1 || n > 5000) throw std::out_of_range("");
      options.max_pupils = static_cast<std::size_t>(n);
    } catch (const std::exception&) {
      return UsageError("--max-pupils wants a number from 1 to 5000");
    }
  }
  options.kvtool_path = ExecutablePath();
  options.web_folder =
      web ? *web : (fs::path(options.kvtool_path).parent_path().parent_path() / "web").string();

  // The lesson, compiled when it is a text, as the pages are to load it.
  const std::string& lesson = rest[0];
  std::vector<uint8_t> bytes;
  fs::path leaf = fs::path(lesson).filename();
  if (leaf.extension() == ".toml" || leaf.extension() == ".TOML") {
    std::string error;
    if (!CompileLessonFile(lesson, bytes, error, kName)) return error.empty() ? 1 : Fail(kName, error);
    options.lesson_path = lesson;
  } else {
    options.lesson_path = platform::files::ResolveName(lesson::LessonFileName(lesson));
    if (platform::files::ReadWholeFile(options.lesson_path, 1u << 20, bytes) != platform::files::ReadResult::kRead)
      return Fail(kName, "cannot read the lesson " + options.lesson_path);
    leaf = fs::path(options.lesson_path).filename();
  }
  if (lesson::ParseLesson(bytes.data(), bytes.size()) != lesson::LessonError::kNone || lesson::TaskCount() == 0)
    return Fail(kName, options.lesson_path + " is no lesson file");
  options.task_count = lesson::TaskCount();
  lesson::ResetLesson();
  options.lesson_leaf = leaf.stem().string() + ".kve";
  options.lesson_bytes = std::move(bytes);

  RaiseFileLimit();
  std::string error;
  std::unique_ptr<class_server::ClassStore> store;
  try {
    options.teacher_key = class_server::RandomHex(16);
    store = class_server::ClassStore::Open(options.folder, options.max_pupils, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!store) return Fail(kName, error);

  const platform::signals::EndSignalGuard guard;
  class_server::ClassServer server(options, std::move(store));
  if (!server.Start(error)) return Fail(kName, error);

  const std::string address = "http://" + options.host + ":" + std::to_string(server.Port()) + "/";
  std::cout << "The lesson " << options.lesson_leaf << " (" << options.task_count << " tasks), the pupils' files in "
            << options.folder << "\n\nPupils open:  " << address << "\n\n"
            << class_server::TerminalQr(address, IsTerminal()) << "\nTeacher's page: " << address
            << "teacher.html#key=" << options.teacher_key << "\n\nCtrl+C stops the server.\n"
            << std::flush;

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
  if (failed || !ran) return Fail(kName, "the server stopped: " + address);
  std::cout << "Stopped; every stored line is on the disk.\n";
  return 0;
}

}  // namespace

KVTOOL_COMMAND("serve", "serve a lesson to the class's browsers and collect every pupil's protocol", Serve);

}  // namespace kvtool
