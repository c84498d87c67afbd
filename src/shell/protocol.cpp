// The protocol file: its opening with the run's first line, the time-stamped
// event lines and the closing lines.
#include "shell/protocol.h"

#include <cerrno>

#include "base/cp866.h"
#include "base/screen_texts.h"
#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "lesson/task.h"
#include "shell/exit.h"
#include "shell/program_resources.h"

namespace shell {

using namespace base::literals;

namespace {

platform::files::AppendFile g_file;
bool g_open = false;
// The name as opened, for the I/O error line.
std::string g_name;

// Writes one line with its CR LF; it is on the disk when this returns.
// The lesson's name for the first line: a control character (a line feed
// from a script) would break the line, so each shows as "?".
std::string PrintableName(const std::string& cp866) {
  std::string out = cp866;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void WriteLine(std::string_view line) {
  if (!g_open) return;
  std::string bytes(line);
  bytes += "\r\n";
  if (!g_file.Write(bytes)) ExitWithIoError(platform::files::kDiskWriteError);
}

}  // namespace

bool ProtocolOpen() { return g_open; }

const std::string& ProtocolName() { return g_name; }

void OpenProtocol(const std::string& lesson, const std::string& protocol) {
  // The name is used as the system gives it, not cut: a long path of today
  // must open the file it names.
  g_name = platform::files::ResolveName(protocol);
  // A device name opens no file (its lines would be lost), and appending to
  // the lesson or the resource file (the same file under a second name)
  // would destroy it: such a protocol cannot be made.
  if (platform::files::IsDeviceName(protocol) || platform::files::SameFile(g_name, lesson::LessonFileName(lesson)) ||
      platform::files::SameFile(g_name, ProgramResourceName()))
    AbortWithMessage(base::ScreenN_("Невозможно создать файл протокола"_cp));
  const bool existed = platform::files::FileExists(g_name);
  // A file that nobody may write stays so, whoever runs the program.
  if (existed && platform::files::IsReadOnlyFile(g_name)) ExitWithIoError(platform::files::IoErrorCode(EACCES, 5));
  if (const std::optional<int> error = g_file.Open(g_name)) {
    if (existed) ExitWithIoError(*error);
    AbortWithMessage(base::ScreenN_("Невозможно создать файл протокола"_cp));
  }
  // One session at a time: a protocol that another program is writing is
  // left to it, before a line of this run is written.
  if (!g_file.LockExclusively()) {
    g_file.Close();
    AbortWithMessage(base::ScreenN_("Невозможно создать файл протокола"_cp));
  }
  g_open = true;
  // An earlier run whose last line was cut off gets its line end first, so
  // that this run's first line stands on a line of its own.
  if (platform::files::EndsWithinLine(g_name)) WriteLine("");
  // The lesson is named as it was given on the command line, converted from
  // the system's UTF-8 to the protocol's code page.
  WriteLine(std::string(line::kRunStarted) + ProtocolDate() + std::string(line::kRunStartedAt) + ProtocolTime() +
            std::string(line::kRunStartedLesson) + PrintableName(base::FromUtf8(lesson)));
}

void WriteProtocolLine(std::string_view text) {
  if (!g_open) return;
  WriteLine(ProtocolTime() + " - " + std::string(text));
}

std::string TwoDigits(unsigned n) {
  // The numbers are clock fields of at most three digits; a longer one keeps
  // its first three, so that the field keeps its width.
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

void WaitProtocolOnDisk() {
  if (g_open && !g_file.WaitDurable()) ExitWithIoError(platform::files::kDiskWriteError);
}

void CloseProtocol() {
  if (!g_open) return;
  WriteProtocolLine(line::kWorkEnded);
  WriteLine(line::kClosing);
  g_open = false;
  if (!g_file.Close()) ExitWithIoError(platform::files::kDiskWriteError);
}

void DropProtocol() {
  g_file.Close();
  g_open = false;
}

}  // namespace shell
