// Writing lesson files: the fixtures of the tests, the demo lesson and the
// lesson tools. The reverse of the loader, for the same format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lesson/task.h"

namespace lesson {

// One task as it will be written. EncodeLesson fills in ConditionsLength,
// BaseCount and RoutePointCount from the members below.
struct TaskSource {
  TaskRecord record;
  std::string conditions;  // code page 866: lines, each ended by a byte 0
  std::vector<BaseEntry> bases;
  std::vector<RoutePoint> route;

  TaskSource& SetByte(int offset, uint8_t value);
  TaskSource& SetBasis(int x_unit_dx, int x_unit_dy, int y_unit_dx, int y_unit_dy);
  TaskSource& SetSteps(int left_x, int left_y, int right_x, int right_y, int drift_x = 0, int drift_y = 0);
  TaskSource& AddConditionLine(std::string_view cp866_line);
};

// The bytes of a lesson file: the 34-byte header with the signature "KV", then
// each task's record, conditions, bases and route.
std::vector<uint8_t> EncodeLesson(const std::vector<TaskSource>& tasks);
// Writes them to a file; false when it cannot be written.
bool WriteLessonFile(const std::string& path, const std::vector<TaskSource>& tasks);

}  // namespace lesson
