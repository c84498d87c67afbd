// The lesson loader, the task table, the selection of a task and the
// decoding of its mode switches.
//
// The whole lesson file is read at once and parsed from memory: a 34-byte
// header with the signature "KV", then task blocks up to the end of the file,
// each a 61-byte record followed by its conditions text, its bases and its
// route points.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/digest.h"
#include "base/text.h"
#include "lesson/task.h"
#include "platform/files.h"

namespace lesson {

using namespace base::literals;

namespace {

constexpr std::size_t kHeaderBytes = 34;
// No lesson is longer than 99 tasks of the largest size, and a longer file is
// refused whatever follows that much, so no more than one byte beyond it is
// read: a huge file given by mistake costs no more memory than the largest
// lesson.
constexpr std::size_t kLargestLesson =
    kHeaderBytes + static_cast<std::size_t>(kMaxTasks) * (kRecordBytes + 0xFFFF + 3 * kMaxBases + 2 * kMaxRoutePoints);

// A lesson file that ends before its last task does is a read error.
struct CutShort {};

// Reads count bytes at the cursor; a file that ends before them is cut short.
const uint8_t* Take(std::span<const uint8_t> bytes, std::size_t& cursor, std::size_t count) {
  if (bytes.size() - cursor < count) throw CutShort{};
  const uint8_t* p = bytes.data() + cursor;
  cursor += count;
  return p;
}

LessonError ParseTasks(std::span<const uint8_t> bytes, std::vector<TaskEntry>& table) {
  std::size_t cursor = 0;
  const uint8_t* header = Take(bytes, cursor, kHeaderBytes);
  if (header[0] != 'K' || header[1] != 'V') return LessonError::kBadLesson;

  table.reserve(kMaxTasks);
  while (cursor < bytes.size()) {
    // The table has 99 rows and each task 32 places for bases and route
    // points; a file that asks for more is refused rather than overrun.
    if (table.size() == static_cast<std::size_t>(kMaxTasks)) return LessonError::kBadLesson;
    TaskEntry entry;
    std::memcpy(entry.record.bytes.data(), Take(bytes, cursor, kRecordBytes), kRecordBytes);
    const TaskRecord& record = entry.record;
    if (record.BaseCount() > kMaxBases || record.RoutePointCount() > kMaxRoutePoints) return LessonError::kBadLesson;

    const std::size_t length = record.ConditionsLength();
    const uint8_t* text = Take(bytes, cursor, length);
    // The last byte always ends the last line, whatever it was, and 255 ends
    // the list of lines: the form the message box reads.
    entry.conditions.assign(text, text + length);
    if (length > 0) entry.conditions[length - 1] = 0;
    entry.conditions.push_back(255);

    const uint8_t* bases = Take(bytes, cursor, 3u * record.BaseCount());
    for (int i = 0; i < record.BaseCount(); ++i)
      entry.bases.push_back(BaseEntry{static_cast<int8_t>(bases[3 * i]), static_cast<int8_t>(bases[3 * i + 1]),
                                      bases[3 * i + 2]});
    const uint8_t* route = Take(bytes, cursor, 2u * record.RoutePointCount());
    for (int i = 0; i < record.RoutePointCount(); ++i)
      entry.route.push_back(RoutePoint{static_cast<int8_t>(route[2 * i]), static_cast<int8_t>(route[2 * i + 1])});

    table.push_back(std::move(entry));
  }
  return LessonError::kNone;
}

// Decodes the current record's switches, in the order the task's set-up
// relies on: the counts first, the clamp of the thrust range before anything
// reads it.
void DecodeTaskModes(Task& task) {
  TaskRecord& record = task.record;
  TaskModes& modes = task.modes;
  task.route_point_count = record.RoutePointCount();
  task.base_count = record.BaseCount();

  const uint8_t mode_flags = record.ModeFlags();
  modes.PupilStepMode = (mode_flags & flag::kPupilSteps) != 0;
  modes.PencilAid = (mode_flags & flag::kAidMask) == flag::kPencilAid;
  modes.AxesAid = (mode_flags & flag::kAidMask) == flag::kAxesAid;

  // A task with both bases and route points is a route task; its bases are
  // neither drawn nor tested.
  modes.RouteTask = task.route_point_count > 0;
  modes.BasesTask = task.base_count > 0 && task.route_point_count == 0;

  const uint8_t instrument_flags = record.InstrumentFlags();
  modes.InstrumentsShown = (instrument_flags & flag::kInstrumentsMask) == flag::kInstrumentsShown;
  modes.GridShown = (instrument_flags & flag::kGrid) != 0;
  modes.PredictionRequired = (instrument_flags & flag::kNoPrediction) == 0;
  modes.ManualOrigin = (instrument_flags & flag::kManualOrigin) != 0;

  modes.FuelInUse = (record.FuelFlags() & flag::kFuelInUse) != 0;

  if (record.ThrustRange() > kMaxThrustRange) record.bytes[offset::kThrustRange] = kMaxThrustRange;

  modes.PencilSprite = kPencilSprite;
  modes.ShipSprite = modes.FuelInUse ? kFuelShipSprite : kShipSprite;
  modes.OriginSprite = kOriginSprite;
  modes.BaseSprite = kBaseSprite;
  modes.SubmarineSprite = kSubmarineSprite;
}

}  // namespace

std::string_view LessonErrorMessage(LessonError error) {
  switch (error) {
    case LessonError::kNone: return {};
    case LessonError::kNotFound: return base::ScreenN_("Файл урока не найден"_cp);
    case LessonError::kReadError: return base::ScreenN_("Ошибка чтения файла с уроком"_cp);
    case LessonError::kBadLesson: return base::ScreenN_("Плохой файл урока"_cp);
    case LessonError::kTaskNumberTooLarge: return base::ScreenN_("Номер задачи превысил число задач"_cp);
  }
  return {};
}

std::string LessonFileName(const std::string& name) {
  // The name is not cut: a long path of today must open the file it names.
  return platform::files::ResolveName(base::DefaultExtension(name, "KVE"));
}

std::string LessonTitle(std::span<const uint8_t> file) {
  if (file.size() < kHeaderBytes || file[0] != 'K' || file[1] != 'V') return {};
  const std::span<const uint8_t> text = file.subspan(2, kHeaderBytes - 2);
  const auto end = std::find(text.begin(), text.end(), uint8_t{0});
  if (!std::all_of(end, text.end(), [](uint8_t b) { return b == 0; })) return {};
  return std::string(text.begin(), end);
}

Lesson LoadLesson(const std::string& name) {
  const std::string file_name = LessonFileName(name);
  std::vector<uint8_t> bytes;
  Lesson failed;
  // A name that opens no regular file (a folder among them) is "not found";
  // a file that cannot be read through is a read error.
  switch (platform::files::ReadWholeFile(file_name, kLargestLesson + 1, bytes)) {
    case platform::files::ReadResult::kRead: break;
    case platform::files::ReadResult::kNotFound: failed.error = LessonError::kNotFound; break;
    case platform::files::ReadResult::kFailed: failed.error = LessonError::kReadError; break;
  }
  return failed.ok() ? ParseLesson(bytes) : failed;
}

Lesson ParseLesson(std::span<const uint8_t> bytes) {
  Lesson lesson;
  lesson.digest = base::Fnv1a64(bytes);
  try {
    lesson.error = ParseTasks(bytes, lesson.tasks);
  } catch (const CutShort&) {
    lesson.error = LessonError::kReadError;
  }
  if (lesson.error != LessonError::kNone) lesson.tasks.clear();
  return lesson;
}

LessonError SelectTask(const Lesson& lesson, unsigned n, Task& task) {
  // Task numbers count from 1; a 0 is as far outside the table as one past
  // its end.
  if (n < 1 || n > lesson.tasks.size()) return LessonError::kTaskNumberTooLarge;
  const TaskEntry& entry = lesson.tasks[n - 1];
  Task selected;
  selected.record = entry.record;
  selected.conditions = &entry.conditions;
  selected.number = static_cast<uint16_t>(n);
  DecodeTaskModes(selected);
  if (selected.modes.BasesTask)
    for (std::size_t i = 0; i < entry.bases.size(); ++i) selected.bases[i] = entry.bases[i];
  if (selected.modes.RouteTask)
    for (std::size_t i = 0; i < entry.route.size(); ++i) selected.route[i] = entry.route[i];
  task = selected;
  return LessonError::kNone;
}

Task TaskOfRecord(const TaskRecord& record) {
  Task task;
  task.record = record;
  DecodeTaskModes(task);
  return task;
}

}  // namespace lesson
