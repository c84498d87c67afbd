// Speech for the desktop program: the chart's description said aloud through
// espeak-ng's library, in Russian, when the pupil asks for it (--speak or the
// setting). A build without the library has no speech and says so.
#pragma once

#include <string>
#include <string_view>

namespace platform::speech {

// Whether this build speaks at all.
bool Built();
// Starts the synthesizer with its Russian voice; false with the reason when
// it cannot.
bool Start(std::string* error);
// Says the text (UTF-8) after what is being said, or instead of it when
// `interrupt`.
void Say(std::string_view text, bool interrupt);
// Waits until everything is said, then lets the synthesizer go.
void Stop();

}  // namespace platform::speech
