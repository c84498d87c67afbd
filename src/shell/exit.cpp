// The single exit: the normal end, every fatal message, the low-memory end
// and the run-time I/O error end of the protocol.
//
// Each end closes the protocol, gives the screen back to text mode and the
// keyboard back to the system, and throws ProgramExit, which only main()
// catches. The ends are safe against being entered again while they run (a
// write failure while the protocol is closed, an allocation failure while the
// message is printed): a second entry leaves at once.
#include "shell/exit.h"

#include <iostream>
#include <string>

#include "platform/crt.h"
#include "shell/protocol.h"
#include "shell/recording.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "support/keyboard_driver.h"

namespace shell {

using namespace base::literals;

namespace {

std::ostream* g_console = nullptr;
bool g_exiting = false;     // an end through AbortWithMessage is under way
bool g_io_exiting = false;  // the I/O error end is under way

// Marks an end in progress for as long as it runs and then puts the mark back
// as it was: when the ProgramExit leaves, a program (or a test) that catches
// it and runs again starts with a clean exit.
class EndInProgress {
 public:
  explicit EndInProgress(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~EndInProgress() { flag_ = previous_; }
  EndInProgress(const EndInProgress&) = delete;
  EndInProgress& operator=(const EndInProgress&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

void LeaveScreenAndKeyboard() {
  platform::crt::SetTextMode();
  support::RemoveKeyboard();
}

}  // namespace

std::ostream& Console() { return g_console != nullptr ? *g_console : std::cout; }
void SetConsole(std::ostream* console) { g_console = console; }

void AbortWithMessage(std::string_view message) {
  if (g_exiting) throw ProgramExit{1};
  EndInProgress guard(g_exiting);
  // A write failure here leaves through ExitWithIoError, which gives the
  // screen and the keyboard back itself.
  CloseProtocol();
  // After the protocol: the reading of its last time stamp is recorded.
  CloseRecording();
  LeaveScreenAndKeyboard();
  // The message in the run's language; the program's messages are marked
  // for the screens' catalog where they are made.
  Console() << base::ToUtf8(base::OnScreen(message)) << '\n';
  if (message.substr(0, 7) == "Внутрен"_cp)
    Console() << base::ToUtf8(base::OnScreen("Запишите номер ошибки и свяжитесь с разработчиками."_cp)) << '\n';
  Console().flush();
  throw ProgramExit{1};
}

void ExitWithIoError(int code) {
  // The protocol is dropped first, so that nothing on the way out tries to
  // write to it again.
  DropProtocol();
  CloseRecording();
  if (g_io_exiting) throw ProgramExit{code};
  EndInProgress io_guard(g_io_exiting);
  // An end asked for on the way out (a closed window) does not start over.
  EndInProgress guard(g_exiting);
  LeaveScreenAndKeyboard();
  // The program has no message of its own for this end; the line on the
  // error stream tells the teacher which file failed.
  std::cerr << "Runtime error " << code << ": " << ProtocolName() << std::endl;
  throw ProgramExit{code};
}

void EndWithoutUnwinding() {
  // An end already under way has written what it could; a second one here
  // would write the closing lines twice.
  if (g_exiting) return;
  g_exiting = true;
  try {
    CloseProtocol();
    CloseRecording();
  } catch (const ProgramExit&) {
    // The protocol could not be closed: its I/O error is on the error stream.
    return;
  }
  Console() << base::ToUtf8("Ok."_cp) << '\n';
  Console().flush();
}

void LowMemoryExit() { AbortWithMessage(base::ScreenN_("Мало памяти для работы программы"_cp)); }

}  // namespace shell
