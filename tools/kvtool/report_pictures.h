// An attempt's picture in the report: the task's chart as the program draws
// it, with the pupil's track over it and the ship where the attempt ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/png.h"

#include "lesson/task.h"
#include "report_page.h"
#include "shell/protocol_replay.h"

namespace kvtool::report {

// The task's screen at its start, as kvtool preview draws it, with the
// attempt's track and the ship where it ended; one view per part of the
// field the track needs. The views come without their PNG: their screens
// are in `screens`, one a view, for a ViewEncoder.
Picture DrawAttempt(const lesson::Lesson& lesson, int task, const shell::AttemptReplay& replay,
                    std::vector<base::IndexedImage>& screens);
// The task's screen with the tracks of several attempts drawn over it alike,
// as each attempt's own picture draws it, and the ship at the start where
// they all begin: the whole class's ways through one task.
Picture DrawTracks(const lesson::Lesson& lesson, int task, const std::vector<shell::AttemptReplay>& replays);

// Compresses the views' screens into their PNG on threads of its own while
// the attempts go on being drawn (the drawing has the one screen and stays
// on the report's thread): the compression is most of a report's work, and
// each picture's bytes are exactly what one thread would have made. At most
// a few screens wait at a time, so that the memory stays small.
class ViewEncoder {
 public:
  ViewEncoder();
  ~ViewEncoder();
  ViewEncoder(const ViewEncoder&) = delete;
  ViewEncoder& operator=(const ViewEncoder&) = delete;

  // The screen of view `view` of picture `picture` of the page.
  void Encode(std::size_t picture, std::size_t view, base::IndexedImage screen);
  // Puts every PNG in its place in the page; throws std::runtime_error with
  // the first view's error that could not be compressed.
  void Finish(Page& page);

 private:
  struct Job {
    std::size_t picture = 0, view = 0;
    base::IndexedImage screen;
    std::vector<uint8_t> png;
    std::string error;
    bool ok = false;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;       // a job waits, or the encoder stops
  std::condition_variable finished_;   // a job is done
  std::deque<Job> jobs_;               // in the order given; a deque keeps them in place
  std::size_t next_ = 0;               // the first job no thread has taken
  std::size_t done_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// What makes two attempts' pictures the same: the task and the whole track,
// as two independent 64-bit hashes.
using PictureKey = std::pair<uint64_t, uint64_t>;
PictureKey KeyOf(int task, const shell::AttemptReplay& replay);

}  // namespace kvtool::report
