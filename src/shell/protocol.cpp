// The protocol file: its opening with the run's first line, the time-stamped
// event lines, the flush after each task and the closing lines.
#include "shell/protocol.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/dos.h"
#include "platform/files.h"
#include "shell/exit.h"
#include "shell/startup.h"
#include "base/cp866.h"

namespace shell {

using namespace base::literals;

namespace {

constexpr int kWriteFailed = 101;

std::FILE* g_file = nullptr;
bool g_open = false;
// The name as opened, for the I/O error line.
std::string g_name;

// Asks the system to put what it holds of the file on the disk itself, so
// that a power cut loses no line that has been written. A protocol that
// cannot be put on a disk (a pipe, a terminal, a null device) has nothing to
// lose and is not an error.
bool SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  if (_commit(_fileno(file)) == 0) return true;
  return errno == EBADF || errno == EINVAL;
#else
  if (fsync(fileno(file)) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
#endif
}

// Writes one line with its CR LF and puts it on the disk at once.
void WriteLine(std::string_view line) {
  if (!g_open) return;
  std::string bytes(line);
  bytes += "\r\n";
  if (std::fwrite(bytes.data(), 1, bytes.size(), g_file) != bytes.size() || std::fflush(g_file) != 0 ||
      !SyncToDisk(g_file))
    ExitWithIoError(kWriteFailed);
}

}  // namespace

bool ProtocolOpen() { return g_open; }

const std::string& ProtocolName() { return g_name; }

int IoErrorCode(int error_number, int fallback) {
  switch (error_number) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case EROFS: return 5;
    default: return fallback;
  }
}

void OpenProtocol() {
  const std::vector<std::string>& arguments = Arguments();
  if (arguments.size() < 2) return;
  // The name is used as the system gives it, not cut: a long path of today
  // must open the file it names.
  g_name = platform::files::ResolveName(arguments[1]);
  if (platform::files::FileExists(g_name)) {
    errno = 0;
    g_file = std::fopen(g_name.c_str(), "ab");
    if (g_file == nullptr) ExitWithIoError(IoErrorCode(errno, 5));
  } else {
    g_file = std::fopen(g_name.c_str(), "ab");
    if (g_file == nullptr) AbortWithMessage("Невозможно создать файл протокола"_cp);
  }
  g_open = true;
  // The lesson is named as it was given on the command line, converted from
  // the system's UTF-8 to the protocol's code page.
  WriteLine("Сеанс работы начался "_cp.str() + ProtocolDate() + " в "_cp.str() + ProtocolTime() +
            " с уроком "_cp.str() + base::FromUtf8(arguments[0]));
}

void WriteProtocolLine(std::string_view text) {
  if (!g_open) return;
  WriteLine(ProtocolTime() + " - " + std::string(text));
}

std::string TwoDigits(unsigned n) {
  // The numbers are clock fields of at most three digits; a longer one keeps
  // its first three, as the three-character text of the old program did.
  std::string text = std::to_string(n).substr(0, 3);
  return n < 10 ? "0" + text : text;
}

std::string ProtocolTime() {
  const platform::dos::Time time = platform::dos::GetTime();
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

std::string ProtocolDate() {
  const platform::dos::Date date = platform::dos::GetDate();
  return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + std::to_string(date.year);
}

void FlushProtocol() {
  if (g_open && std::fflush(g_file) != 0) ExitWithIoError(kWriteFailed);
}

void CloseProtocol() {
  if (!g_open) return;
  WriteProtocolLine("Закончили работу"_cp);
  WriteLine("---------------------------------");
  std::FILE* file = g_file;
  g_file = nullptr;
  g_open = false;
  if (std::fclose(file) != 0) ExitWithIoError(kWriteFailed);
}

void DropProtocol() {
  if (g_file != nullptr) std::fclose(g_file);
  g_file = nullptr;
  g_open = false;
}

}  // namespace shell
