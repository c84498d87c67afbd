// The task record, its base and route entries, the task modes, the lesson's
// task table and the current task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lesson {

inline constexpr int kRecordBytes = 61;
inline constexpr int kMaxTasks = 99;
inline constexpr int kMaxBases = 32;
inline constexpr int kMaxRoutePoints = 32;

// The 61-byte task description as it stands in the lesson file.
struct TaskRecord {
  std::array<uint8_t, kRecordBytes> bytes{};

  int8_t Signed(int offset) const { return static_cast<int8_t>(bytes[offset]); }
  int8_t XUnitDx() const { return Signed(32); }
  int8_t XUnitDy() const { return Signed(33); }
  int8_t YUnitDx() const { return Signed(34); }
  int8_t YUnitDy() const { return Signed(35); }
  int8_t LeftStepX() const { return Signed(36); }
  int8_t LeftStepY() const { return Signed(37); }
  int8_t RightStepX() const { return Signed(38); }
  int8_t RightStepY() const { return Signed(39); }
  int8_t DriftX() const { return Signed(40); }
  int8_t DriftY() const { return Signed(41); }
  uint8_t Background() const { return bytes[42]; }
  uint8_t TrackFlags() const { return bytes[43]; }
  uint8_t ModeFlags() const { return bytes[44]; }
  uint8_t InstrumentFlags() const { return bytes[45]; }
  uint8_t FuelFlags() const { return bytes[46]; }
  uint8_t FuelAmount() const { return bytes[47]; }
  uint8_t FuelOutTask() const { return bytes[49]; }
  uint8_t ThrustRange() const { return bytes[50]; }
  // Bit (level + 8) set: the level is disabled.
  uint32_t LeftDisabledLevels() const { return bytes[51] | (bytes[52] << 8) | (bytes[53] << 16); }
  uint32_t RightDisabledLevels() const { return bytes[54] | (bytes[55] << 8) | (bytes[56] << 16); }
  uint16_t ConditionsLength() const { return static_cast<uint16_t>(bytes[57] | (bytes[58] << 8)); }
  uint8_t BaseCount() const { return bytes[59]; }
  uint8_t RoutePointCount() const { return bytes[60]; }
};

struct BaseEntry {
  int8_t x = 0;
  int8_t y = 0;
  uint8_t flags = 0;  // bit 0: hidden base
  bool Hidden() const { return (flags & 1) != 0; }
};

struct RoutePoint {
  int8_t dx = 0;
  int8_t dy = 0;
};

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
  uint8_t ShipSprite = 0;
  uint8_t PencilSprite = 3;
  uint8_t OriginSprite = 5;
  uint8_t BaseSprite = 8;
  uint8_t SubmarineSprite = 7;
};

// One row of the task table, as the loader keeps it.
struct TaskEntry {
  TaskRecord record;
  std::vector<uint8_t> conditions;  // lines ended by 0, the list ended by 255
  std::vector<BaseEntry> bases;     // in file order
  std::vector<RoutePoint> route;    // in file order
};

// The current task, set by SelectTask.
struct CurrentTask {
  TaskRecord record;
  const std::vector<uint8_t>* conditions = nullptr;
  TaskModes modes;
  uint8_t base_count = 0;
  uint8_t route_point_count = 0;
  std::array<BaseEntry, kMaxBases> bases{};
  std::array<RoutePoint, kMaxRoutePoints> route{};
};

// Reads the lesson file named on the command line into the task table, or ends
// the program with the lesson file's messages.
void LoadLesson(const std::string& name);
// The same from the bytes of a lesson file already in memory (the loader's
// own second half; the fuzz target and the tools call it directly).
void ParseLesson(const uint8_t* data, std::size_t size);
uint16_t TaskCount();
// The number of the task being run. The run of the lesson sets it when a task
// starts (and to 1 before the final menu); the menus show it in their number
// field and leave the number the teacher confirms in it.
uint8_t CurrentTaskNumber();
void SetCurrentTaskNumber(uint8_t n);
// Row number (1-based) of the task table; a number outside 1..TaskCount ends
// the program as SelectTask does.
const TaskEntry& TaskAt(int number);
// Makes task n current; a number outside 1..TaskCount ends the program.
void SelectTask(unsigned n);
void DecodeTaskModes();
// Empties the task table and the current task (for tests and tools).
void ResetLesson();

CurrentTask& Current();
inline const TaskRecord& Record() { return Current().record; }
inline const TaskModes& Modes() { return Current().modes; }

}  // namespace lesson
