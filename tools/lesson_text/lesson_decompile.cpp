// The decompiler of lesson files. It reads a lesson with the program's own
// loader and writes every record field as the key that gives it back: the
// plain keys where the bytes are what a teacher's text compiles to, the raw
// keys (reserved, unused_..., unchecked_...) only where a file has bytes that
// the game does not use or that the compiler would refuse.
#include "lesson_text/lesson_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "lesson/task.h"
#include "lesson_text/record_layout.h"

namespace lesson_text {

namespace flag = lesson::flag;

namespace {

// A TOML basic string of code page 866 bytes: UTF-8, with the quote, the
// backslash and the control characters escaped (a line end too, unless
// `lines` keeps them as the line breaks of a multi-line string).
std::string Quoted(std::string_view cp866, bool lines) {
  std::string out;
  for (char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' && lines) {
      out += '\n';
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", b);
      out += escape;
    } else {
      out += base::ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string List(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

std::string PointText(int x, int y) { return List({x, y}); }

std::string Bool(bool v) { return v ? "true" : "false"; }

std::string Levels(uint32_t set) {
  std::vector<int> levels;
  for (int level = kLowestLevel; level <= kHighestLevel; ++level)
    if (set & (1u << (level + 8))) levels.push_back(level);
  return List(levels);
}

std::string Bytes(const uint8_t* p, std::size_t n) {
  std::vector<int> values(p, p + n);
  while (!values.empty() && values.back() == 0) values.pop_back();
  return List(values);
}

// The conditions as the text they were compiled from, when their bytes are
// lines each ended by 0 and no line holds a line end of its own.
std::optional<std::string> ConditionsText(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  if (bytes.back() != '\0' || bytes.find('\n') != std::string::npos) return std::nullopt;
  std::string text = bytes;
  std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

std::string TaskText(const lesson::TaskEntry& entry, const std::string& conditions, int task_count) {
  const lesson::TaskRecord& r = entry.record;
  const auto& b = r.bytes;
  std::string out = "[[task]]\n";
  if (std::optional<std::string> text = ConditionsText(conditions)) {
    out += text->empty() ? "conditions = \"\"\n" : "conditions = \"\"\"\n" + Quoted(*text, true) + "\"\"\"\n";
  } else {
    out += "conditions_bytes = " +
           List(std::vector<int>(reinterpret_cast<const uint8_t*>(conditions.data()),
                                 reinterpret_cast<const uint8_t*>(conditions.data()) + conditions.size())) +
           "\n";
  }
  const bool parallel = r.XUnitDx() * r.YUnitDy() - r.XUnitDy() * r.YUnitDx() == 0;
  out += std::string(parallel ? "unchecked_chart" : "chart") + " = { x = " + PointText(r.XUnitDx(), r.XUnitDy()) +
         ", y = " + PointText(r.YUnitDx(), r.YUnitDy()) + " }\n";
  const uint8_t background = r.Background();
  out += "background = " + (background == 0                         ? std::string("\"sea\"")
                            : background == flag::kPaperBackground ? std::string("\"paper\"")
                                                                   : std::to_string(background)) +
         "\n";
  const uint8_t mode = r.ModeFlags();
  out += std::string("mode = ") + ((mode & flag::kPupilSteps) ? "\"pupils\"" : "\"engines\"") + "\n";
  out += "left_engine = " + PointText(r.LeftStepX(), r.LeftStepY()) + "\n";
  out += "right_engine = " + PointText(r.RightStepX(), r.RightStepY()) + "\n";
  out += "drift = " + PointText(r.DriftX(), r.DriftY()) + "\n";
  out += "thrust_range = " + std::to_string(r.ThrustRange()) + "\n";
  out += "left_disabled = " + Levels(r.LeftDisabledLevels()) + "\n";
  out += "right_disabled = " + Levels(r.RightDisabledLevels()) + "\n";
  const int aid = mode & flag::kAidMask;
  out += "aid = " + (aid == 0                 ? std::string("\"none\"")
                     : aid == flag::kPencilAid ? std::string("\"pencil\"")
                     : aid == flag::kAxesAid   ? std::string("\"axes\"")
                                               : std::to_string(aid)) +
         "\n";
  const uint8_t instruments = r.InstrumentFlags();
  out += "prediction = " + Bool(!(instruments & flag::kNoPrediction)) + "\n";
  const int tapes = instruments & flag::kInstrumentsMask;
  out += "instruments = " + (tapes <= 1 ? Bool(tapes == 1) : std::to_string(tapes)) + "\n";
  out += "origin_by_home = " + Bool(instruments & flag::kManualOrigin) + "\n";
  out += "grid = " + Bool(instruments & flag::kGrid) + "\n";
  out += "right_pupil_colour = " + Bool(r.TrackFlags() & flag::kRightPupilColour) + "\n";
  const bool fuel = r.FuelFlags() & flag::kFuelInUse;
  if (fuel) {
    out += "fuel = " + std::to_string(r.FuelAmount()) + "\n";
    const bool inside = r.FuelOutTask() >= 1 && r.FuelOutTask() <= task_count;
    out += std::string(inside ? "fuel_out_task" : "unchecked_fuel_out_task") + " = " +
           std::to_string(r.FuelOutTask()) + "\n";
  } else {
    if (r.FuelAmount() != 0) out += "unused_fuel = " + std::to_string(r.FuelAmount()) + "\n";
    // The field every record holds, unused without fuel: under a key of its
    // own, so that the text checks as cleanly as the file.
    if (r.FuelOutTask() != 0) out += "unused_fuel_out_task = " + std::to_string(r.FuelOutTask()) + "\n";
  }
  if (!entry.route.empty()) {
    out += "route = [";
    int x = 0, y = 0;
    for (std::size_t i = 0; i < entry.route.size(); ++i) {
      x += entry.route[i].Dx;
      y += entry.route[i].Dy;
      out += (i ? ", " : "") + PointText(x, y);
    }
    out += "]\n";
  }
  if (!entry.bases.empty()) {
    out += "bases = [\n";
    for (const lesson::BaseEntry& base : entry.bases) {
      out += "  { at = " + PointText(base.X, base.Y);
      if (base.Hidden()) out += ", hidden = true";
      if (base.Flags & ~kBaseBitsUsed) out += ", unused_bits = " + std::to_string(base.Flags & ~kBaseBitsUsed);
      out += " },\n";
    }
    out += "]\n";
  }
  // What has no effect in the game, only where the file has it.
  if (std::any_of(b.begin(), b.begin() + kRecordReserved, [](uint8_t v) { return v != 0; }))
    out += "reserved = " + Bytes(b.data(), kRecordReserved) + "\n";
  if (b[kReservedByte] != 0) out += "reserved_byte = " + std::to_string(b[kReservedByte]) + "\n";
  const std::pair<const char*, uint8_t> unused[] = {
      {"unused_track_bits", static_cast<uint8_t>(r.TrackFlags() & ~kTrackBitsUsed)},
      {"unused_mode_bits", static_cast<uint8_t>(mode & ~kModeBitsUsed)},
      {"unused_instrument_bits", static_cast<uint8_t>(instruments & ~kInstrumentBitsUsed)},
      {"unused_fuel_bits", static_cast<uint8_t>(r.FuelFlags() & ~kFuelBitsUsed)}};
  for (const auto& [key, bits] : unused)
    if (bits != 0) out += std::string(key) + " = " + std::to_string(bits) + "\n";
  return out;
}

}  // namespace

std::string LoadLessonBytes(const std::vector<uint8_t>& bytes, lesson::Lesson& lesson) {
  lesson = lesson::ParseLesson(bytes);
  if (!lesson.ok()) return base::ToUtf8(lesson::LessonErrorMessage(lesson.error));
  // A lesson without tasks cannot run, and the compiler refuses its text.
  if (lesson.TaskCount() == 0) return base::Tr("the lesson has no tasks");
  return {};
}

Decompiled DecompileLesson(const std::vector<uint8_t>& bytes) {
  Decompiled result;
  lesson::Lesson lesson;
  result.error = LoadLessonBytes(bytes, lesson);
  if (!result.error.empty()) return result;
  const int count = lesson.TaskCount();

  // The title: the header's reserved bytes, when they are a text padded with
  // zeros; any other bytes as they are.
  const std::string header(bytes.begin() + 2, bytes.begin() + kHeaderBytes);
  // The opening comment in the teacher's language: a line of its own, so
  // that the text compiles alike whatever language wrote it.
  std::string out = "# " + base::TrN("A lesson of {0} task.", "A lesson of {0} tasks.", static_cast<unsigned long>(count),
                                     {std::to_string(count)}) + "\n";
  const std::size_t text_end = header.find('\0');
  const bool padded = text_end == std::string::npos ||
                      std::all_of(header.begin() + static_cast<std::ptrdiff_t>(text_end), header.end(),
                                  [](char c) { return c == '\0'; });
  if (!padded)
    out += "reserved = " + Bytes(bytes.data() + 2, kHeaderReserved) + "\n";
  else if (text_end != 0)
    out += "title = \"" + Quoted(header.substr(0, text_end), false) + "\"\n";

  // Each task's conditions as the file has them: the loader's copy has lost
  // the last byte, which a round trip must keep.
  std::size_t at = kHeaderBytes;
  for (int n = 1; n <= count; ++n) {
    const lesson::TaskEntry& entry = lesson.TaskAt(n);
    const std::size_t length = entry.record.ConditionsLength();
    const std::string conditions(bytes.begin() + static_cast<std::ptrdiff_t>(at + lesson::kRecordBytes),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + lesson::kRecordBytes + length));
    out.append("\n").append(TaskText(entry, conditions, count));
    at += lesson::kRecordBytes + length + 3 * entry.bases.size() + 2 * entry.route.size();
  }
  // A text that the compiler would refuse for its size is not written.
  if (out.size() > kLargestLessonText) {
    result.error = base::Tr("its lesson text would have {0} bytes, more than the {1} that the compiler reads",
                            {std::to_string(out.size()), std::to_string(kLargestLessonText)});
    return result;
  }
  result.text = std::move(out);
  return result;
}

}  // namespace lesson_text
