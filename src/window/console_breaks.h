// The ends of the work that the Windows console brings: Ctrl+C, Ctrl+Break
// and the console window closed (or the user logging off, the machine
// shutting down). On Windows these are not signals but calls that the system
// makes on a thread of its own; the window host takes them as it takes
// SIGINT on Linux, so that the protocol gets its closing lines.
#pragma once

#include <csignal>

#ifdef _WIN32
namespace platform::console_breaks {

// From now on an end from the console marks the end as a signal does
// (SIGINT for Ctrl+C, SIGBREAK for Ctrl+Break, SIGTERM for the others) and
// the program ends at its next wait. A later Ctrl+C while the work is ending
// changes nothing, as a later signal does: the program still leaves through
// the single exit.
void Take();
// Back to the system's handling; nothing when the end signals are taken
// until the exit, whose ends these are as well.
void GiveBack();

}  // namespace platform::console_breaks
#endif
