// The signals that end the work from outside: the terminal's interrupt, a
// request to terminate, and the terminal or session going away.
//
// While a guard is in place, the first of these signals only marks that the
// work is to end; the hosts look at the mark whenever the program waits and
// then end the work through the single exit, so that the protocol gets its
// closing lines. Signals that arrive after the first change nothing: the end
// is written once, however many follow. A signal that the program was started
// with ignored (nohup, a batch job) stays ignored. A broken pipe and a file
// grown past its size limit are no reason to die: those signals are ignored,
// so that the write that met them fails and ends the work with the run-time
// I/O error instead.
#pragma once

namespace platform::signals {

class EndSignalGuard {
 public:
  // Takes the signals and forgets any mark of an earlier guard.
  EndSignalGuard();
  // Gives the signals back as they were before.
  ~EndSignalGuard();
  EndSignalGuard(const EndSignalGuard&) = delete;
  EndSignalGuard& operator=(const EndSignalGuard&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// The number of the first signal that asked for the end since the guard was
// put in place; 0 when none has.
int EndSignal();

// Marks the end as an end signal does, for the ends that come otherwise
// (the Windows console's Ctrl+C, Ctrl+Break and close); only the first mark
// counts.
void MarkEnd(int signal_number);

}  // namespace platform::signals
