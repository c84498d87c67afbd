// Writing lesson files: the header, then each task's record with its sizes
// filled in, its conditions, its bases and its route points.
#include "lesson/lesson_writer.h"

#include <stdexcept>

#include "platform/files.h"

namespace lesson {

TaskSource& TaskSource::SetByte(int offset, uint8_t value) {
  record.bytes.at(static_cast<std::size_t>(offset)) = value;
  return *this;
}

TaskSource& TaskSource::SetBasis(int x_unit_dx, int x_unit_dy, int y_unit_dx, int y_unit_dy) {
  SetByte(32, static_cast<uint8_t>(x_unit_dx));
  SetByte(33, static_cast<uint8_t>(x_unit_dy));
  SetByte(34, static_cast<uint8_t>(y_unit_dx));
  return SetByte(35, static_cast<uint8_t>(y_unit_dy));
}

TaskSource& TaskSource::SetSteps(int left_x, int left_y, int right_x, int right_y, int drift_x, int drift_y) {
  SetByte(36, static_cast<uint8_t>(left_x));
  SetByte(37, static_cast<uint8_t>(left_y));
  SetByte(38, static_cast<uint8_t>(right_x));
  SetByte(39, static_cast<uint8_t>(right_y));
  SetByte(40, static_cast<uint8_t>(drift_x));
  return SetByte(41, static_cast<uint8_t>(drift_y));
}

TaskSource& TaskSource::AddConditionLine(std::string_view cp866_line) {
  conditions.append(cp866_line);
  conditions.push_back('\0');
  return *this;
}

std::vector<uint8_t> EncodeLesson(const std::vector<TaskSource>& tasks) {
  std::vector<uint8_t> out(34, 0);
  out[0] = 'K';
  out[1] = 'V';
  for (const TaskSource& task : tasks) {
    // The sizes live in 16 and 8 bits of the record; a task that does not fit
    // them cannot be written at all. Counts above what the loader accepts
    // (32) can be written, so that tests can build the files it refuses.
    if (task.conditions.size() > 0xFFFF || task.bases.size() > 0xFF || task.route.size() > 0xFF)
      throw std::length_error("a task's conditions, bases or route do not fit the lesson format");
    TaskRecord record = task.record;
    record.bytes[57] = static_cast<uint8_t>(task.conditions.size() & 0xFF);
    record.bytes[58] = static_cast<uint8_t>(task.conditions.size() >> 8);
    record.bytes[59] = static_cast<uint8_t>(task.bases.size());
    record.bytes[60] = static_cast<uint8_t>(task.route.size());
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    out.insert(out.end(), task.conditions.begin(), task.conditions.end());
    for (const BaseEntry& base : task.bases) {
      out.push_back(static_cast<uint8_t>(base.X));
      out.push_back(static_cast<uint8_t>(base.Y));
      out.push_back(base.Flags);
    }
    for (const RoutePoint& point : task.route) {
      out.push_back(static_cast<uint8_t>(point.Dx));
      out.push_back(static_cast<uint8_t>(point.Dy));
    }
  }
  return out;
}

bool WriteLessonFile(const std::string& path, const std::vector<TaskSource>& tasks) {
  return platform::files::WriteWholeFile(path, EncodeLesson(tasks));
}

}  // namespace lesson
