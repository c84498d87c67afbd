// The task record, its base and route entries, the task modes, the lesson
// with its task table, and a task selected from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lesson {

inline constexpr int kRecordBytes = 61;
inline constexpr int kMaxTasks = 99;
inline constexpr int kMaxBases = 32;
inline constexpr int kMaxRoutePoints = 32;

// Where each field stands in the 61-byte task record. Multi-byte fields are
// little-endian; the first 32 bytes and byte 48 are not read.
namespace offset {
inline constexpr int kXUnitDx = 32;
inline constexpr int kXUnitDy = 33;
inline constexpr int kYUnitDx = 34;
inline constexpr int kYUnitDy = 35;
inline constexpr int kLeftStepX = 36;
inline constexpr int kLeftStepY = 37;
inline constexpr int kRightStepX = 38;
inline constexpr int kRightStepY = 39;
inline constexpr int kDriftX = 40;
inline constexpr int kDriftY = 41;
inline constexpr int kBackground = 42;
inline constexpr int kTrackFlags = 43;
inline constexpr int kModeFlags = 44;
inline constexpr int kInstrumentFlags = 45;
inline constexpr int kFuelFlags = 46;
inline constexpr int kFuelAmount = 47;
inline constexpr int kFuelOutTask = 49;
inline constexpr int kThrustRange = 50;
inline constexpr int kLeftDisabledLevels = 51;  // 3 bytes
inline constexpr int kRightDisabledLevels = 54;  // 3 bytes
inline constexpr int kConditionsLength = 57;  // 2 bytes
inline constexpr int kBaseCount = 59;
inline constexpr int kRoutePointCount = 60;
}  // namespace offset

// The meaning of the record's flag bytes.
namespace flag {
// Background: this value chooses the squared paper, any other the sea.
inline constexpr uint8_t kPaperBackground = 2;
// TrackFlags: the right pupil's steps are drawn in their own colour.
inline constexpr uint8_t kRightPupilColour = 0x02;
// ModeFlags: the aid in bits 0-1, and the pupil-step mode.
inline constexpr uint8_t kAidMask = 0x03;
inline constexpr uint8_t kPencilAid = 1;
inline constexpr uint8_t kAxesAid = 2;
inline constexpr uint8_t kPupilSteps = 0x10;
// InstrumentFlags: the tapes in bits 0-1 (this value shows them), the
// prediction left out, the origin moved by the Home key only, the grid.
inline constexpr uint8_t kInstrumentsMask = 0x03;
inline constexpr uint8_t kInstrumentsShown = 1;
inline constexpr uint8_t kNoPrediction = 0x20;
inline constexpr uint8_t kManualOrigin = 0x40;
inline constexpr uint8_t kGrid = 0x80;
// FuelFlags.
inline constexpr uint8_t kFuelInUse = 0x01;
// BaseEntry flags: a hidden base (a submarine under water).
inline constexpr uint8_t kHiddenBase = 0x01;
}  // namespace flag

// The largest thrust level a gauge offers; a record's larger range is held here.
inline constexpr uint8_t kMaxThrustRange = 8;

// The 61-byte task description as it stands in the lesson file.
struct TaskRecord {
  std::array<uint8_t, kRecordBytes> bytes{};

  int8_t Signed(int at) const { return static_cast<int8_t>(bytes[at]); }
  uint16_t Word(int at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
  uint32_t Triple(int at) const { return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16); }

  int8_t XUnitDx() const { return Signed(offset::kXUnitDx); }
  int8_t XUnitDy() const { return Signed(offset::kXUnitDy); }
  int8_t YUnitDx() const { return Signed(offset::kYUnitDx); }
  int8_t YUnitDy() const { return Signed(offset::kYUnitDy); }
  int8_t LeftStepX() const { return Signed(offset::kLeftStepX); }
  int8_t LeftStepY() const { return Signed(offset::kLeftStepY); }
  int8_t RightStepX() const { return Signed(offset::kRightStepX); }
  int8_t RightStepY() const { return Signed(offset::kRightStepY); }
  int8_t DriftX() const { return Signed(offset::kDriftX); }
  int8_t DriftY() const { return Signed(offset::kDriftY); }
  uint8_t Background() const { return bytes[offset::kBackground]; }
  uint8_t TrackFlags() const { return bytes[offset::kTrackFlags]; }
  uint8_t ModeFlags() const { return bytes[offset::kModeFlags]; }
  uint8_t InstrumentFlags() const { return bytes[offset::kInstrumentFlags]; }
  uint8_t FuelFlags() const { return bytes[offset::kFuelFlags]; }
  uint8_t FuelAmount() const { return bytes[offset::kFuelAmount]; }
  uint8_t FuelOutTask() const { return bytes[offset::kFuelOutTask]; }
  uint8_t ThrustRange() const { return bytes[offset::kThrustRange]; }
  // Bit (level + 8) set: the level is disabled.
  uint32_t LeftDisabledLevels() const { return Triple(offset::kLeftDisabledLevels); }
  uint32_t RightDisabledLevels() const { return Triple(offset::kRightDisabledLevels); }
  uint16_t ConditionsLength() const { return Word(offset::kConditionsLength); }
  uint8_t BaseCount() const { return bytes[offset::kBaseCount]; }
  uint8_t RoutePointCount() const { return bytes[offset::kRoutePointCount]; }
};

struct BaseEntry {
  int8_t X = 0;
  int8_t Y = 0;
  uint8_t Flags = 0;
  bool Hidden() const { return (Flags & flag::kHiddenBase) != 0; }
};

struct RoutePoint {
  int8_t Dx = 0;
  int8_t Dy = 0;
};

// The sprites of the marks on the chart, numbered in the order the start-up
// cuts them from the sprite sheet.
inline constexpr uint8_t kShipSprite = 0;
inline constexpr uint8_t kPencilSprite = 3;
inline constexpr uint8_t kFuelShipSprite = 4;  // the ship of a task with fuel
inline constexpr uint8_t kOriginSprite = 5;
inline constexpr uint8_t kSubmarineSprite = 7;
inline constexpr uint8_t kBaseSprite = 8;

// The switches decoded from the current record.
struct TaskModes {
  bool PupilStepMode = false;
  bool PencilAid = false;
  bool AxesAid = false;
  bool PredictionRequired = false;
  bool InstrumentsShown = false;
  bool ManualOrigin = false;
  bool GridShown = false;
  bool FuelInUse = false;
  bool RouteTask = false;
  bool BasesTask = false;
  uint8_t ShipSprite = kShipSprite;
  uint8_t PencilSprite = kPencilSprite;
  uint8_t OriginSprite = kOriginSprite;
  uint8_t BaseSprite = kBaseSprite;
  uint8_t SubmarineSprite = kSubmarineSprite;
};

// One row of the task table, as the loader keeps it.
struct TaskEntry {
  TaskRecord record;
  std::vector<uint8_t> conditions;  // lines ended by 0, the list ended by 255
  std::vector<BaseEntry> bases;     // in file order
  std::vector<RoutePoint> route;    // in file order
};

// A task as a run plays it, selected from a lesson: its record with the
// thrust range held to what a gauge offers, its conditions, its modes
// decoded, and the bases or route points that its kind uses.
struct Task {
  TaskRecord record;
  // The lesson's (which outlives every task selected from it); none for a
  // task made from a record alone.
  const std::vector<uint8_t>* conditions = nullptr;
  // Its number in the lesson (from 1); 0 for a task made from a record alone.
  uint16_t number = 0;
  TaskModes modes;
  uint8_t base_count = 0;
  uint8_t route_point_count = 0;
  std::array<BaseEntry, kMaxBases> bases{};
  std::array<RoutePoint, kMaxRoutePoints> route{};
};

// What went wrong with a lesson; each has the message the program ends with.
enum class LessonError { kNone, kNotFound, kReadError, kBadLesson, kTaskNumberTooLarge };
// The message (code page 866) that tells the teacher what went wrong.
std::string_view LessonErrorMessage(LessonError error);

// A lesson as read: its task table, or what went wrong (the table is then
// empty), and the digest of the bytes read.
struct Lesson {
  LessonError error = LessonError::kNone;
  std::vector<TaskEntry> tasks;
  // The FNV-1a 64 digest (base/digest.h) of the bytes read, whether they
  // made a lesson or not: what a recording names the lesson by.
  uint64_t digest = 0;

  bool ok() const { return error == LessonError::kNone; }
  uint16_t TaskCount() const { return static_cast<uint16_t>(tasks.size()); }
  // Row `number` (1..TaskCount) of the task table.
  const TaskEntry& TaskAt(int number) const { return tasks.at(static_cast<std::size_t>(number - 1)); }
};

// Reads the lesson file of that name (".KVE" added when it has no extension,
// found whatever the case of its letters).
[[nodiscard]] Lesson LoadLesson(const std::string& name);
// The file that LoadLesson reads for that name.
std::string LessonFileName(const std::string& name);
// The title a lesson file carries in its header (code page 866): its text
// when the header's free bytes are a text padded with zeros, otherwise (none,
// other bytes, not a lesson) empty.
std::string LessonTitle(std::span<const uint8_t> file);
// The same from the bytes of a lesson file already in memory (the loader's
// own second half; the fuzz target and the tools call it directly).
[[nodiscard]] Lesson ParseLesson(std::span<const uint8_t> bytes);
[[nodiscard]] inline Lesson ParseLesson(const uint8_t* data, std::size_t size) {
  return ParseLesson(std::span<const uint8_t>(data, size));
}
// Task n of the lesson with its modes decoded; a number outside
// 1..TaskCount gives kTaskNumberTooLarge and leaves `task` as it was.
[[nodiscard]] LessonError SelectTask(const Lesson& lesson, unsigned n, Task& task);
// A task of that record alone, with its modes decoded, and no bases, route
// or conditions: the chart tests and tools set up a task without a lesson.
Task TaskOfRecord(const TaskRecord& record);

}  // namespace lesson
