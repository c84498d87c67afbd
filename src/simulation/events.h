// Where the events of a task go: the shell installs the writer of the
// protocol, so that every move, leg, base and submarine is recorded for the
// teacher; without one (a test, a tool) the events go nowhere.
#pragma once

#include <string_view>

namespace simulation {

using EventWriter = void (*)(std::string_view text);
void SetEventWriter(EventWriter writer);
// One event line (code page 866, without the time, which the writer adds).
void WriteEvent(std::string_view text);

}  // namespace simulation
