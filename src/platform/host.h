// The host: the one door through which the platform layer reaches the world.
//
// Everything the program asks of the machine (showing video memory, waiting for
// the next frame, waiting for a key, a delay, the clock, the graphics and text
// modes) ends here. There are three hosts: the window host (SDL2, the program
// MAIN), the headless host (kvtool play, the tests) and the browser host (the
// program in a web page, built with emscripten). Nothing above platform/
// knows which one runs it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // True when a 640 x 480 colour screen can be shown; the display check of the
  // start-up reports a VGA colour display exactly then.
  virtual bool DisplayPresent() = 0;
  // The graphics mode is set: the window opens (headless: nothing to show).
  // False when it cannot be done.
  virtual bool OpenGraphics() = 0;
  // Back to text mode: the window closes.
  virtual void CloseGraphics() = 0;

  // Waits for the next 60 Hz frame (the vertical retrace), showing the
  // picture as it stands.
  virtual void WaitFrame() = 0;
  // The program has no key and wants one: blocks until the host has delivered
  // keyboard bytes through the keyboard port (or ends the program as a closed
  // window does).
  virtual void WaitForInput() = 0;
  // Lets the host deliver what it has pending (keys, window events) without
  // waiting; called when the program tests for a key.
  virtual void Poll() = 0;
  // Waits the given milliseconds, showing the picture and taking keys meanwhile.
  virtual void Delay(unsigned milliseconds) = 0;
  // The date and time of the machine's clock.
  virtual DateTime Now() = 0;
  // The clock as the program reads it (the date and time services): Now(),
  // except on a host that replays a recording, which gives back the readings
  // the recording holds.
  virtual DateTime ProgramClock() { return Now(); }
  // Plays 16-bit mono samples at base::kSoundRate after those still playing,
  // without waiting for them (the sounds for a pupil who asked for them); a
  // host without sound plays nothing.
  virtual void PlaySamples(const std::vector<int16_t>& /*samples*/) {}
};

// The machine's local date and time, to the hundredth; the window host's
// clock, and the headless host's default start.
DateTime SystemNow();

// The host in use; set once by the program's main() before anything runs.
void SetHost(Host* host);
Host& CurrentHost();

// The handler the host calls when the user ends the program from outside
// (closing the window, a signal, the end of a key script). The program's shell
// installs it; it ends the program through the single exit and does not return.
using QuitHandler = void (*)();
void SetQuitHandler(QuitHandler handler);
[[noreturn]] void RequestQuit();

// The handler for an end that cannot wait for the program's next step: the
// window system has lost its display and will not let the program go on, so
// the program must end from where it stands, without returning there. The
// shell installs it: it writes the protocol's closing lines and the normal
// end's message. EndImmediately calls it and ends the process with code 1.
using ImmediateEndHandler = void (*)();
void SetImmediateEndHandler(ImmediateEndHandler handler);
[[noreturn]] void EndImmediately();

// The key that a host takes for itself to repeat the chart's description
// (where the ship is, what it is to reach next), for a pupil who cannot see
// the chart: F9, which the program does not use. While a handler is set, the
// window host and the headless host hand that key (F9 alone, no Shift, Ctrl
// or Alt) to it instead of the keyboard; without one the key is the
// program's as before.
using RepeatHandler = void (*)();
void SetRepeatHandler(RepeatHandler handler);
bool HasRepeatHandler();
// Calls the handler; false when none is set.
bool RepeatDescription();

}  // namespace platform
