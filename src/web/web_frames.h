// The program's 60 Hz frames on the browser's display frames.
//
// The page's animation frames come with the display, at its own rate; the
// program counts frames of 1/60 s. The pacer decides, for each of the
// program's frames, which display frame shows it:
//
// - a display of about 60 Hz (within 5 %) shows one program frame in each
//   of its frames, and the program's clock follows the display's (a fade
//   takes as many display frames as it has steps);
// - at any other rate the program's frames keep their 1/60 s on the
//   display's time: a faster display shows a frame in several of its
//   frames, a slower one leaves out the frames that would never be shown.
//
// A program that comes late by a few frames gets the frames it missed at
// once, without waiting (a fade keeps its length); one that comes much
// later (it waited for a key) starts anew at the next display frame. Times
// are milliseconds on the page's clock, which the display frames' moments
// share.
#pragma once

#include <array>
#include <cstddef>

namespace platform::web_frames {

inline constexpr double kProgramFrameMs = 1000.0 / 60;

class FramePacer {
 public:
  // How many frames a program may come late and still get the frames it
  // missed at once.
  static constexpr int kMaxLateFrames = 4;

  // The program asks at `now` for its next frame. True: the display frame
  // that has begun already shows the frame (the display is slower, or the
  // program late), so the frame ends at once; false: the program waits for
  // display frames and hands each to DisplayFrame.
  bool StartFrame(double now);
  // A display frame began at `moment` while the program waits for its
  // frame: true when it shows the program's frame, which then ends.
  bool DisplayFrame(double moment);

  // The display's frame interval as measured, 1/60 s before any is known.
  double Interval() const;

 private:
  // The display runs at about 60 Hz: one program frame per display frame.
  bool Locked() const;
  // The length of the program's frame on the display's time.
  double Period() const;
  // The moment of the latest display frame that has begun at `now`.
  double LatestDisplay(double now) const;

  static constexpr std::size_t kGaps = 9;
  std::array<double, kGaps> gaps_{};  // the last gaps between display frames
  std::size_t gap_count_ = 0;
  bool seen_display_ = false;
  double last_display_ = 0;
  bool started_ = false;
  // The frame ends at the next display frame, whenever it comes.
  bool at_next_display_ = true;
  double due_ = 0;  // the moment of the program's frame
};

}  // namespace platform::web_frames
