// The browser host: the program in a web page, compiled to WebAssembly.
//
// The picture of the video adapter goes into a canvas of 640 x 480, which
// the page scales by a whole factor; the vertical retrace is the browser's
// display frame (its animation frame), paced to the program's 60 Hz
// (web_frames.h); the page's key events reach the keyboard driver as the
// scan codes of a PC keyboard. The program keeps its single blocking
// thread: every wait hands control back to the browser (ASYNCIFY) and
// resumes when its moment or a key comes, so an idle lesson costs the
// machine nothing. The page's "end the work" ends the program
// through the single exit, as closing the window does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "web/web_frames.h"
#include "web/web_keys.h"

namespace platform {

class WebHost : public Host {
 public:
  WebHost();

  bool DisplayPresent() override { return true; }
  bool OpenGraphics() override;
  void CloseGraphics() override;
  // Shows the picture if it changed, then sleeps until the display frame
  // that shows the program's next frame.
  void WaitFrame() override;
  // Shows the picture if it changed, tells the page that the program waits
  // for a key, then sleeps until a key event comes.
  void WaitForInput() override;
  void Poll() override;
  void Delay(unsigned milliseconds) override;
  DateTime Now() override;
  DateTime ProgramClock() override;
  // To the page, which plays them through the browser's audio.
  void PlaySamples(const std::vector<int16_t>& samples) override;

 private:
  // Takes the page's pending events; true when keyboard bytes went to the driver.
  bool TakeEvents();
  void ShowIfNeeded();
  void CheckQuit();
  // Sleeps until the microsecond counter reaches `deadline`, taking the
  // events that came meanwhile.
  void WaitUntil(uint64_t deadline);

  bool graphics_open_ = false;
  bool quit_requested_ = false;
  uint64_t shown_change_count_ = 0;
  bool shown_once_ = false;
  uint64_t key_waits_ = 0;
  std::vector<uint32_t> picture_;
  web_frames::FramePacer pacer_;
  web_keys::KeyRouter keys_;
};

// The program has ended with this exit code: the page shows what it printed
// and offers the protocol.
void TellPageTheWorkEnded(int code);
// The chart's description goes to the page: each text (UTF-8) into its
// live log, a message box's text into its alert too, the conditions into
// the page; `where` is the state that the page's repeat key says again.
// kind: 0 the chart's state, 1 a message box, 2 the task's conditions.
// The spoken forms go with them, for the page's speech.
void DescribeToPage(int kind, const char* text, const char* where, const char* spoken, const char* spoken_where);

// For a page that follows the pupil's attempts (the launch page of a
// learning platform's package): an attempt at the task began, it ended with
// that outcome (the task loop's), and the work ended, before the page is
// told so as above.
void TellPageAttemptStarted(int task);
void TellPageAttemptEnded(int task, int outcome);
void TellPageAttemptsTheWorkEnded(int code);

}  // namespace platform
