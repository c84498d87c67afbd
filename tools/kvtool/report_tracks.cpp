// The class's tracks of one task on one chart: the protocols read for the
// latest attempt at the task, each replayed as the report replays an
// attempt, and the chart's views put one under the other.
#include "report_tracks.h"

#include <optional>
#include <utility>

#include "base/png.h"
#include "platform/files.h"
#include "shell/protocol_reader.h"

namespace kvtool::report {
namespace {

// Keeps the last attempt at the task that the protocol holds.
class LatestAttempt : public shell::ProtocolSink {
 public:
  explicit LatestAttempt(int task) : task_(task) {}
  void SessionStarted(const shell::ProtocolSession&) override {}
  void AttemptRead(shell::TaskAttempt&& attempt) override {
    if (attempt.Task == task_) latest = std::move(attempt);
  }
  void SessionEnded(const shell::ProtocolSession&) override {}
  void ProblemFound(shell::ProtocolProblem&&) override {}
  std::optional<shell::TaskAttempt> latest;

 private:
  int task_;
};

constexpr std::size_t kMaxProtocolBytes = 64u << 20;

}  // namespace

std::vector<shell::AttemptReplay> LatestAttempts(const lesson::Lesson& lesson, const std::vector<std::string>& protocols,
                                                 int task) {
  std::vector<shell::AttemptReplay> replays;
  for (const std::string& file : protocols) {
    std::vector<uint8_t> bytes;
    if (platform::files::ReadWholeFile(file, kMaxProtocolBytes, bytes) != platform::files::ReadResult::kRead) continue;
    LatestAttempt sink(task);
    {
      shell::ProtocolStreamReader reader(sink);
      reader.Feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      reader.Finish();
    }
    if (!sink.latest) continue;
    shell::AttemptReplay replay;
    if (!shell::ReplayAttempt(lesson, *sink.latest, &replay)) replays.push_back(std::move(replay));
  }
  return replays;
}

std::string StackedViews(const Picture& picture, std::vector<uint8_t>& png) {
  base::IndexedImage stacked;
  for (const View& view : picture.Views) {
    base::IndexedImage image;
    std::string error;
    if (!base::DecodeIndexedPng(view.Png, image, &error)) return error;
    if (stacked.pixels.empty()) {
      stacked = std::move(image);
      continue;
    }
    if (image.width != stacked.width || image.palette != stacked.palette) return "the views differ in their form";
    stacked.pixels.insert(stacked.pixels.end(), image.pixels.begin(), image.pixels.end());
    stacked.height += image.height;
  }
  std::string error;
  if (!base::EncodeIndexedPng(stacked, png, &error)) return error;
  return {};
}

}  // namespace kvtool::report
