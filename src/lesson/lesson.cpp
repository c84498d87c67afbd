// The lesson loader, the task table, the selection of the current task and
// the decoding of its mode switches.
//
// The whole lesson file is read at once and parsed from memory: a 34-byte
// header with the signature "KV", then task blocks up to the end of the file,
// each a 61-byte record followed by its conditions text, its bases and its
// route points.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "lesson/task.h"
#include "platform/files.h"
#include "shell/exit.h"
#include "base/cp866.h"
#include "base/text.h"

namespace lesson {

using namespace base::literals;

namespace {

constexpr std::size_t kHeaderBytes = 34;

std::vector<TaskEntry> g_table;
CurrentTask g_current;
uint8_t g_current_task_number = 0;

[[noreturn]] void ReadError() { shell::AbortWithMessage("Ошибка чтения файла с уроком"_cp); }
[[noreturn]] void BadLesson() { shell::AbortWithMessage("Плохой файл урока"_cp); }
[[noreturn]] void TaskNumberTooLarge() { shell::AbortWithMessage("Номер задачи превысил число задач"_cp); }

// The file's bytes, or the lesson's own ending: a name that opens no regular
// file is "not found" (a folder among them, which the old system refused to
// open), and a file that cannot be read through is a read error.
std::vector<uint8_t> ReadWholeFile(const std::string& name) {
  std::error_code ec;
  // The file is closed however the reading ends, the low-memory exit included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owner(
      std::filesystem::is_regular_file(name, ec) ? std::fopen(name.c_str(), "rb") : nullptr, &std::fclose);
  std::FILE* file = owner.get();
  if (file == nullptr) shell::AbortWithMessage("Файл урока не найден"_cp);
  std::vector<uint8_t> bytes;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    // One read of the whole file; a read that stops short means the file
    // changed or failed under us. No lesson is longer than 99 tasks of the
    // largest size, and a longer file is refused whatever follows that much,
    // so no more than one byte beyond it is read: a huge file given by
    // mistake costs no more memory than the largest lesson.
    constexpr std::size_t kLargestLesson =
        kHeaderBytes + static_cast<std::size_t>(kMaxTasks) * (kRecordBytes + 0xFFFF + 3 * kMaxBases + 2 * kMaxRoutePoints);
    bytes.resize(std::min(static_cast<std::size_t>(size), kLargestLesson + 1));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  owner.reset();
  if (!ok) ReadError();
  return bytes;
}

// Reads count bytes at the cursor or ends the program with the read error.
const uint8_t* Take(std::span<const uint8_t> bytes, std::size_t& cursor, std::size_t count) {
  if (bytes.size() - cursor < count) ReadError();
  const uint8_t* p = bytes.data() + cursor;
  cursor += count;
  return p;
}

}  // namespace

void ResetLesson() {
  g_table.clear();
  g_current = CurrentTask{};
  g_current_task_number = 0;
}

void LoadLesson(const std::string& name) {
  // The name is not cut: a long path of today must open the file it names.
  const std::string file_name = platform::files::ResolveName(base::DefaultExtension(name, "KVE"));
  const std::vector<uint8_t> bytes = ReadWholeFile(file_name);
  ParseLesson(bytes.data(), bytes.size());
}

void ParseLesson(const uint8_t* data, std::size_t size) {
  ResetLesson();
  const std::span<const uint8_t> bytes(data, size);
  std::size_t cursor = 0;
  const uint8_t* header = Take(bytes, cursor, kHeaderBytes);
  if (header[0] != 'K' || header[1] != 'V') BadLesson();

  g_table.reserve(kMaxTasks);
  while (cursor < bytes.size()) {
    // The table has 99 rows and each task 32 places for bases and route
    // points; a file that asks for more is refused rather than overrun.
    if (g_table.size() == static_cast<std::size_t>(kMaxTasks)) BadLesson();
    TaskEntry entry;
    std::memcpy(entry.record.bytes.data(), Take(bytes, cursor, kRecordBytes), kRecordBytes);
    const TaskRecord& record = entry.record;
    if (record.BaseCount() > kMaxBases || record.RoutePointCount() > kMaxRoutePoints) BadLesson();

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
}

uint16_t TaskCount() { return static_cast<uint16_t>(g_table.size()); }

uint8_t CurrentTaskNumber() { return g_current_task_number; }
void SetCurrentTaskNumber(uint8_t n) { g_current_task_number = n; }

const TaskEntry& TaskAt(int number) {
  if (number < 1 || number > static_cast<int>(g_table.size())) TaskNumberTooLarge();
  return g_table[static_cast<std::size_t>(number - 1)];
}

void SelectTask(unsigned n) {
  // Task numbers count from 1; a 0 is as far outside the table as one past
  // its end.
  if (n < 1 || n > g_table.size()) TaskNumberTooLarge();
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
}

void DecodeTaskModes() {
  TaskRecord& record = g_current.record;
  TaskModes& modes = g_current.modes;
  g_current.route_point_count = record.RoutePointCount();
  g_current.base_count = record.BaseCount();

  const uint8_t mode_flags = record.ModeFlags();
  modes.PupilStepMode = (mode_flags & 0x10) != 0;
  modes.PencilAid = (mode_flags & 0x03) == 1;
  modes.AxesAid = (mode_flags & 0x03) == 2;

  // A task with both bases and route points is a route task; its bases are
  // neither drawn nor tested.
  modes.RouteTask = g_current.route_point_count > 0;
  modes.BasesTask = g_current.base_count > 0 && g_current.route_point_count == 0;

  const uint8_t instrument_flags = record.InstrumentFlags();
  modes.InstrumentsShown = (instrument_flags & 0x03) == 1;
  modes.GridShown = (instrument_flags & 0x80) != 0;
  modes.PredictionRequired = (instrument_flags & 0x20) == 0;
  modes.ManualOrigin = (instrument_flags & 0x40) != 0;

  modes.FuelInUse = (record.FuelFlags() & 0x01) != 0;

  if (record.ThrustRange() > 8) record.bytes[50] = 8;

  modes.PencilSprite = 3;
  modes.ShipSprite = modes.FuelInUse ? 4 : 0;
  modes.OriginSprite = 5;
  modes.BaseSprite = 8;
  modes.SubmarineSprite = 7;
}

CurrentTask& Current() { return g_current; }

}  // namespace lesson
