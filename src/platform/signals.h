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
//
// A program's own main takes the signals until the process exits
// (TakeUntilExit): a request that comes while the work is being closed, the
// window torn down or the process ends then only marks the end, as during the
// work, and the process leaves with the single exit's code, never by the
// signal.
#pragma once

namespace platform::signals {

class EndSignalGuard {
 public:
  // Takes the signals and forgets any mark of an earlier guard. Once they are
  // taken until the exit, a guard changes nothing: neither the signals nor
  // the mark of one that came before it.
  EndSignalGuard();
  // Gives the signals back as they were before.
  ~EndSignalGuard();
  EndSignalGuard(const EndSignalGuard&) = delete;
  EndSignalGuard& operator=(const EndSignalGuard&) = delete;

  // What stood before the signals were taken.
  struct Saved;

 private:
  Saved* saved_;  // none when the guard changed nothing
};

// Takes the signals as a guard does, for the rest of the process: they are
// never given back. For the main of a program whose end is the single exit
// (MAIN, kvtool play and replay, the class server), first thing, so that a
// signal that comes before the work begins ends it at its first wait.
void TakeUntilExit();
// Whether TakeUntilExit has been called: the hosts then leave the ends they
// take themselves (the Windows console's) in place as well.
bool TakenUntilExit();

// The number of the first signal that asked for the end since the guard was
// put in place; 0 when none has.
int EndSignal();

// Marks the end as an end signal does, for the ends that come otherwise
// (the Windows console's Ctrl+C, Ctrl+Break and close); only the first mark
// counts.
void MarkEnd(int signal_number);

}  // namespace platform::signals
