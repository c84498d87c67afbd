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

// What the program's shell installs in the platform layer for a run (at its
// start-up), all at once; each may be none.
struct ProgramHooks {
  // Called when the user ends the program from outside (closing the window,
  // a signal, the end of a key script): it ends the program through the
  // single exit and does not return.
  void (*quit)() = nullptr;
  // Called for an end that cannot wait for the program's next step: the
  // window system has lost its display and will not let the program go on,
  // so the program must end from where it stands, without returning there.
  // It writes the protocol's closing lines and the normal end's message.
  void (*immediate_end)() = nullptr;
  // Hears every key that the program takes, as the key services read it
  // (scan code x 256 + character, or the extended code x 256), once per key
  // (an extended key's two ReadKey halves are one key). `tests` is 0 for a
  // key the program waited for, and otherwise the number of key tests
  // (KeyPressed) since the previous key taken, the last of which found this
  // one: a key found while the program looked without waiting (the opening
  // screen cut short). Keys dropped unread are not taken.
  void (*key_taken)(uint16_t value, unsigned tests) = nullptr;
  // Hears every reading of the clock that the date and time services make
  // (the recording keeps them: the clock is the program's one input besides
  // the keys).
  void (*clock_read)(const DateTime& reading) = nullptr;
};
void SetProgramHooks(const ProgramHooks& hooks);
const ProgramHooks& Hooks();

// Calls the quit hook and, should it return or be missing, ends the process
// with code 1.
[[noreturn]] void RequestQuit();
// Calls the immediate end's hook and ends the process with code 1.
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
