// The pictures of the report's attempts: the task's screen at its start with
// the pupil's track drawn over it, moves and refused moves, in as many views
// as the track's rows need.
#include "report_pictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/colours.h"
#include "base/message_catalog.h"
#include "base/png.h"
#include "dialogs/message_box.h"
#include "lesson/task.h"
#include "platform/screenshot.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/prepare_task.h"

namespace kvtool::report {
namespace {

// The scroll positions whose views show every chart row from top to bottom:
// one view when it holds them all (the one nearest the middle of the field),
// otherwise views one under the other from the top row down.
std::vector<int> ViewsFor(int top, int bottom) {
  top = std::clamp(top, int{seaview::kFieldTop}, int{seaview::kFieldBottom});
  bottom = std::clamp(bottom, int{seaview::kFieldTop}, int{seaview::kFieldBottom});
  auto view_top = [](int s) { return 80 * s - 160; };
  for (int distance = 0; distance <= seaview::kMaxScrollStep; ++distance) {
    for (const int s : {-distance, distance}) {
      if (view_top(s) <= top && bottom <= view_top(s) + seaview::kViewHeight - 1) return {s};
    }
  }
  std::vector<int> views;
  for (int row = top; row <= bottom;) {
    const int s = std::clamp(static_cast<int>(std::floor((row + 160) / 80.0)), int{seaview::kMinScrollStep},
                             int{seaview::kMaxScrollStep});
    views.push_back(s);
    row = view_top(s) + seaview::kViewHeight;
  }
  return views;
}

// How far the mark of a refused move points towards where the ship was sent.
constexpr long double kRefusalPointer = 24;

// The track of an attempt as the program draws a ship's track (each move a
// thick line with a diamond at its start), and each refused move as a
// diamond where the ship stood with a dashed line pointing where it was sent.
void DrawTrack(const simulation::Task& model, const shell::AttemptReplay& replay) {
  const lesson::TaskModes& modes = model.Modes();
  const bool right_colour = (model.Data().record.TrackFlags() & lesson::flag::kRightPupilColour) != 0;
  for (const shell::TrackMove& m : replay.Moves) {
    const uint8_t colour =
        modes.PupilStepMode && right_colour && m.RightPupilStep ? base::colour::kOrange : base::colour::kRed;
    const seaview::ChartPoint from = seaview::WorldToChart(m.From.X, m.From.Y);
    const seaview::ChartPoint to = seaview::WorldToChart(m.To.X, m.To.Y);
    seaview::AddSegment(from.x, from.y, to.x, to.y, colour, seaview::kThick, seaview::kSolid, seaview::kTrackGroup, 0);
    seaview::AddPoint(from.x, from.y, colour, seaview::kTrackGroup, 3);
  }
  for (const shell::RefusedMove& r : replay.Refused) {
    const seaview::ChartPoint at = seaview::WorldToChart(r.At.X, r.At.Y);
    const seaview::ChartPoint towards = seaview::WorldToChart(r.Towards.X, r.Towards.Y);
    const long double dx = towards.x - at.x, dy = towards.y - at.y;
    const long double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
      const auto px = static_cast<int16_t>(std::lround(at.x + dx / length * kRefusalPointer));
      const auto py = static_cast<int16_t>(std::lround(at.y + dy / length * kRefusalPointer));
      seaview::AddSegment(at.x, at.y, px, py, base::colour::kYellow, seaview::kThin, seaview::kDashed,
                          seaview::kGuideGroup, 0);
    }
    seaview::AddPoint(at.x, at.y, base::colour::kYellow, seaview::kGuideGroup, 2);
  }
}

// The chart rows the attempt's track touches.
void TrackRows(const shell::AttemptReplay& replay, int& top, int& bottom) {
  top = 0;
  bottom = 0;  // the ship starts on the world origin
  auto take = [&](const shell::TrackPoint& p) {
    const int y = seaview::WorldToChart(p.X, p.Y).y;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  };
  for (const shell::TrackMove& m : replay.Moves) take(m.To);
  for (const shell::RefusedMove& r : replay.Refused) take(r.At);
}

// The names of the views of one track, from the top down.
std::vector<std::string> ViewNames(std::size_t count) {
  if (count < 2) return std::vector<std::string>(count);
  std::vector<std::string> names;
  for (std::size_t v = 0; v < count; ++v) {
    if (v == 0)
      names.push_back(base::Tr("the top of the field"));
    else if (v + 1 == count)
      names.push_back(base::Tr("the bottom of the field"));
    else if (count == 3)
      names.push_back(base::Tr("the middle of the field"));
    else
      names.push_back(base::Tr("part {0} of the field from the top", {std::to_string(v + 1)}));
  }
  return names;
}

}  // namespace

namespace {

// The task's screen with the tracks over it, and the ship where `ship_at`
// says (without it, where the task's screen put it: at the start), in as
// many views as the tracks' rows need. The views come without their PNG:
// their screens are in `screens`, one a view.
Picture DrawTracksOnChart(const lesson::Lesson& lesson, int task,
                          const std::vector<const shell::AttemptReplay*>& replays, const shell::TrackPoint* ship_at,
                          std::vector<base::IndexedImage>& screens) {
  screens.clear();
  const simulation::Task model = shell::StartTaskScreen(lesson, static_cast<uint8_t>(task));
  dialogs::DrawHintLine();
  const int items_before = seaview::ItemCount();
  for (const shell::AttemptReplay* replay : replays) DrawTrack(model, *replay);
  seaview::HideAllMarks();
  if (ship_at != nullptr) {
    const int ship = seaview::RaiseMark(model.Modes().ShipSprite);
    if (ship != seaview::kNoMark)
      seaview::SetMarkWorldPosition(static_cast<uint8_t>(ship), static_cast<float>(ship_at->X),
                                    static_cast<float>(ship_at->Y));
  }
  int top = 0, bottom = 0;
  for (const shell::AttemptReplay* replay : replays) {
    int t = 0, b = 0;
    TrackRows(*replay, t, b);
    top = std::min(top, t);
    bottom = std::max(bottom, b);
  }
  Picture picture;
  for (const shell::AttemptReplay* replay : replays) picture.Moves += static_cast<int>(replay->Moves.size());
  // Each move is a segment and a diamond; the chart holds a bounded number of
  // items, and the moves past them are not drawn.
  picture.DrawnMoves = seaview::ItemCount() < seaview::kMaxItems
                           ? picture.Moves
                           : std::min(picture.Moves, (seaview::kMaxItems - items_before) / 2);
  const std::vector<int> scrolls = ViewsFor(top, bottom);
  const std::vector<std::string> names = ViewNames(scrolls.size());
  for (std::size_t v = 0; v < scrolls.size(); ++v) {
    seaview::SetScrollStep(static_cast<int8_t>(scrolls[v]));
    seaview::ApplyScrollStep();
    seaview::FullRedraw();
    View view;
    view.Name = names[v];
    view.Scroll = scrolls[v];
    screens.push_back(platform::CaptureScreen());
    picture.Views.push_back(std::move(view));
  }
  return picture;
}

}  // namespace

Picture DrawAttempt(const lesson::Lesson& lesson, int task, const shell::AttemptReplay& replay,
                    std::vector<base::IndexedImage>& screens) {
  return DrawTracksOnChart(lesson, task, {&replay}, &replay.End, screens);
}

Picture DrawTracks(const lesson::Lesson& lesson, int task, const std::vector<shell::AttemptReplay>& replays) {
  std::vector<const shell::AttemptReplay*> all;
  for (const shell::AttemptReplay& replay : replays) all.push_back(&replay);
  std::vector<base::IndexedImage> screens;
  Picture picture = DrawTracksOnChart(lesson, task, all, nullptr, screens);
  for (std::size_t v = 0; v < screens.size(); ++v) {
    std::string error;
    if (!base::EncodeIndexedPng(screens[v], picture.Views[v].Png, &error)) throw std::runtime_error(error);
  }
  return picture;
}

namespace {
// Enough threads to keep up with the drawing on a machine of a few cores,
// and no more: a class server makes its reports beside its pupils.
constexpr unsigned kEncoderThreads = 3;
// Screens of 300 KB each waiting for a thread.
constexpr std::size_t kWaitingScreens = 2 * kEncoderThreads;
}  // namespace

ViewEncoder::ViewEncoder() {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kEncoderThreads);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

ViewEncoder::~ViewEncoder() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ViewEncoder::Encode(std::size_t picture, std::size_t view, base::IndexedImage screen) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Screens given and not yet compressed.
  finished_.wait(lock, [&] { return jobs_.size() - done_ < kWaitingScreens; });
  Job& job = jobs_.emplace_back();
  job.picture = picture;
  job.view = view;
  job.screen = std::move(screen);
  lock.unlock();
  wake_.notify_one();
}

void ViewEncoder::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || next_ < jobs_.size(); });
    if (next_ >= jobs_.size()) return;  // stopping, nothing left
    Job& job = jobs_[next_++];
    lock.unlock();
    job.ok = base::EncodeIndexedPng(job.screen, job.png, &job.error);
    job.screen = {};  // its memory back at once
    lock.lock();
    ++done_;
    finished_.notify_all();
  }
}

void ViewEncoder::Finish(Page& page) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return done_ == jobs_.size(); });
  for (Job& job : jobs_) {
    if (!job.ok) throw std::runtime_error(job.error);
    page.Pictures[job.picture].Views[job.view].Png = std::move(job.png);
  }
  jobs_.clear();
  next_ = done_ = 0;
}

PictureKey KeyOf(int task, const shell::AttemptReplay& replay) {
  uint64_t a = 0xcbf29ce484222325u, b = 0x9e3779b97f4a7c15u;
  auto take = [&](int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
      a = (a ^ ((v >> shift) & 0xFF)) * 0x100000001b3u;
    }
    b ^= v + 0x9e3779b97f4a7c15u + (b << 6) + (b >> 2);
    b = (b ^ (b >> 31)) * 0xbf58476d1ce4e5b9u;
  };
  take(task);
  take(static_cast<int64_t>(replay.Moves.size()));
  for (const shell::TrackMove& m : replay.Moves) {
    take(m.From.X), take(m.From.Y), take(m.To.X), take(m.To.Y), take(m.RightPupilStep);
  }
  take(static_cast<int64_t>(replay.Refused.size()));
  for (const shell::RefusedMove& r : replay.Refused) take(r.At.X), take(r.At.Y), take(r.Towards.X), take(r.Towards.Y);
  take(replay.End.X), take(replay.End.Y);
  return {a, b};
}

}  // namespace kvtool::report
