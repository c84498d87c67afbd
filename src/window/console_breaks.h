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
// the program ends at its next wait. A second Ctrl+C once the end is marked
// is left to the system, which ends the program at once, so that a hung
// program can still be stopped.
void Take();
// Back to the system's handling.
void GiveBack();

}  // namespace platform::console_breaks
#endif
