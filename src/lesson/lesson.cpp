// The lesson loader, the task table, the selection of the current task and
// the decoding of its mode switches.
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

std::vector<TaskEntry> g_table;
CurrentTask g_current;
uint8_t g_current_task_number = 0;
std::string g_provided_name;
std::vector<uint8_t> g_provided_bytes;
// The digest of the bytes the last load read, good or bad.
uint64_t g_digest = 0;

// A lesson file that ends before its last task does is a read error.
struct CutShort {};

// Reads count bytes at the cursor; a file that ends before them is cut short.
const uint8_t* Take(std::span<const uint8_t> bytes, std::size_t& cursor, std::size_t count) {
  if (bytes.size() - cursor < count) throw CutShort{};
  const uint8_t* p = bytes.data() + cursor;
  cursor += count;
  return p;
}

LessonError ParseTasks(std::span<const uint8_t> bytes) {
  std::size_t cursor = 0;
  const uint8_t* header = Take(bytes, cursor, kHeaderBytes);
  if (header[0] != 'K' || header[1] != 'V') return LessonError::kBadLesson;

  g_table.reserve(kMaxTasks);
  while (cursor < bytes.size()) {
    // The table has 99 rows and each task 32 places for bases and route
    // points; a file that asks for more is refused rather than overrun.
    if (g_table.size() == static_cast<std::size_t>(kMaxTasks)) return LessonError::kBadLesson;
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

    g_table.push_back(std::move(entry));
  }
  return LessonError::kNone;
}

// Decodes the current record's switches, in the order the task's set-up
// relies on: the counts first, the clamp of the thrust range before anything
// reads it.
void DecodeTaskModes() {
  TaskRecord& record = g_current.record;
  TaskModes& modes = g_current.modes;
  g_current.route_point_count = record.RoutePointCount();
  g_current.base_count = record.BaseCount();

  const uint8_t mode_flags = record.ModeFlags();
  modes.PupilStepMode = (mode_flags & flag::kPupilSteps) != 0;
  modes.PencilAid = (mode_flags & flag::kAidMask) == flag::kPencilAid;
  modes.AxesAid = (mode_flags & flag::kAidMask) == flag::kAxesAid;

  // A task with both bases and route points is a route task; its bases are
  // neither drawn nor tested.
  modes.RouteTask = g_current.route_point_count > 0;
  modes.BasesTask = g_current.base_count > 0 && g_current.route_point_count == 0;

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

void ResetLesson() {
  g_table.clear();
  g_current = CurrentTask{};
  g_current_task_number = 0;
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

void ProvideLesson(const std::string& name, std::vector<uint8_t> bytes) {
  g_provided_name = name;
  g_provided_bytes = name.empty() ? std::vector<uint8_t>() : std::move(bytes);
}

LessonError LoadLesson(const std::string& name) {
  ResetLesson();
  if (!g_provided_name.empty() && name == g_provided_name)
    return ParseLesson(g_provided_bytes.data(), g_provided_bytes.size());
  const std::string file_name = LessonFileName(name);
  std::vector<uint8_t> bytes;
  // A name that opens no regular file (a folder among them) is "not found";
  // a file that cannot be read through is a read error.
  switch (platform::files::ReadWholeFile(file_name, kLargestLesson + 1, bytes)) {
    case platform::files::ReadResult::kRead: break;
    case platform::files::ReadResult::kNotFound: return LessonError::kNotFound;
    case platform::files::ReadResult::kFailed: return LessonError::kReadError;
  }
  return ParseLesson(bytes.data(), bytes.size());
}

LessonError ParseLesson(const uint8_t* data, std::size_t size) {
  ResetLesson();
  g_digest = base::Fnv1a64(std::span<const uint8_t>(data, size));
  LessonError error;
  try {
    error = ParseTasks(std::span<const uint8_t>(data, size));
  } catch (const CutShort&) {
    error = LessonError::kReadError;
  }
  if (error != LessonError::kNone) ResetLesson();
  return error;
}

uint64_t LessonDigest() { return g_digest; }

uint16_t TaskCount() { return static_cast<uint16_t>(g_table.size()); }

uint8_t CurrentTaskNumber() { return g_current_task_number; }
void SetCurrentTaskNumber(uint8_t n) { g_current_task_number = n; }

const TaskEntry& TaskAt(int number) { return g_table.at(static_cast<std::size_t>(number - 1)); }

LessonError SelectTask(unsigned n) {
  // Task numbers count from 1; a 0 is as far outside the table as one past
  // its end.
  if (n < 1 || n > g_table.size()) return LessonError::kTaskNumberTooLarge;
  TaskEntry& entry = g_table[n - 1];
  g_current.record = entry.record;
  g_current.conditions = &entry.conditions;
  DecodeTaskModes();
  // The clamp of the thrust range stays in the table's record too, so that
  // every later look at the task sees the range its gauges were built with.
  entry.record = g_current.record;

  g_current.bases = {};
  g_current.route = {};
  if (g_current.modes.BasesTask)
    for (std::size_t i = 0; i < entry.bases.size(); ++i) g_current.bases[i] = entry.bases[i];
  if (g_current.modes.RouteTask)
    for (std::size_t i = 0; i < entry.route.size(); ++i) g_current.route[i] = entry.route[i];
  return LessonError::kNone;
}

void SetCurrentRecord(const TaskRecord& record) {
  g_current = CurrentTask{};
  g_current.record = record;
  DecodeTaskModes();
}

const CurrentTask& Current() { return g_current; }

}  // namespace lesson
