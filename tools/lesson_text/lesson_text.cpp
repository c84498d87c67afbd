// The compiler of lesson texts and its reverse. A text is read with toml++
// into a table; each task's keys are checked against the bytes they fill and
// put into the program's own task records through the lesson writer. The
// reverse reads a lesson with the program's own loader and writes every
// record field as the key that gives it back.
#include "lesson_text/lesson_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <toml++/toml.h>

#include "base/cp866.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"

namespace lesson_text {

namespace offset = lesson::offset;
namespace flag = lesson::flag;

namespace {

// Two leading bytes and the 32 reserved ones; the first task's record begins right after, at byte
// 34.
constexpr std::size_t kHeaderBytes = 34;
constexpr std::size_t kHeaderReserved = 32;
// These bytes open the task's record, so index i of the 'reserved' list is byte i of the record.
constexpr std::size_t kRecordReserved = 32;
constexpr int kReservedByte = 48;
// Thrust levels a disabled set can name: bits 0..23 of its three bytes.
constexpr int kLowestLevel = -8;
// A level's bit is the level plus 8: -8 is bit 0, 0 is bit 8 and 15 is bit 23. The 24 levels just
// fill three bytes, so a wider range would need a wider field as well.
constexpr int kHighestLevel = 15;

// The defaults of a task's keys, which a decompiled text also leaves out.
constexpr int kDefaultBasis[4] = {20, 0, 0, -20};
constexpr int kDefaultLeft[2] = {1, 0};
constexpr int kDefaultRight[2] = {0, 1};
constexpr uint8_t kDefaultThrustRange = 3;

// The bits of each flag byte that the game reads; the others are kept only
// through the raw keys.
constexpr uint8_t kTrackBitsUsed = flag::kRightPupilColour;
constexpr uint8_t kModeBitsUsed = flag::kAidMask | flag::kPupilSteps;
constexpr uint8_t kInstrumentBitsUsed = flag::kInstrumentsMask | flag::kNoPrediction | flag::kManualOrigin | flag::kGrid;
constexpr uint8_t kFuelBitsUsed = flag::kFuelInUse;
constexpr uint8_t kBaseBitsUsed = flag::kHiddenBase;

// toml++ counts lines from 1; Diagnostic::Text prints no line number for 0 or less.
int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// The code page 866 bytes of a UTF-8 text, or the first character that has
// none.
bool ToCp866(std::string_view utf8, std::string& out, std::string& missing) {
  out.clear();
  // DecodeUtf8 moves i past the character it reads, so the loop has no step of its own.
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = base::DecodeUtf8(utf8, i);
    const int b = base::Cp866FromCodePoint(c);
    // The faulty character is handed back in its own UTF-8 bytes for the message. What `out` holds
    // at this point is just the part converted so far.
    if (b < 0) {
      missing = std::string(utf8.substr(start, i - start));
      return false;
    }
    out.push_back(static_cast<char>(b));
  }
  return true;
}

// One task's or the lesson's keys, read with the faults collected.
class Reader {
 public:
  // Both arguments are kept as references, so the file name and the error list must outlive the
  // reader. CompileLesson passes its result's own list, and an entry there is what keeps a lesson
  // from being encoded.
  Reader(const std::string& file, std::vector<Diagnostic>& errors) : file_(file), errors_(errors) {}

  // The place stays in force until it is set again. It is empty while the lesson's own keys are
  // read, and after the last task it still names that task.
  void SetPlace(std::string place) { place_ = std::move(place); }

  void Fail(const toml::node& node, const std::string& key, const std::string& message) {
    Fail(LineOf(node), key, message);
  }
  // Serves faults found when the node is no longer at hand, such as the fuel target, which is
  // checked after the last task has been read.
  void Fail(int line, const std::string& key, const std::string& message) {
    // With the place "task 2" and the key "grid" this becomes "task 2, key 'grid'"; with no place
    // set it is just "key 'grid'".
    std::string where = place_;
    if (!key.empty()) where += (where.empty() ? "" : ", ") + std::string("key '") + key + "'";
    // A fault is noted and reading goes on, so one run can show the teacher several faults. The
    // callers get an empty optional and leave the field alone.
    errors_.push_back(Diagnostic{file_, line, where, message});
  }

  // Every key of the table must be one of the known ones.
  void RefuseUnknown(const toml::table& table, const std::set<std::string>& known) {
    for (auto&& [key, node] : table)
      if (!known.count(std::string(key.str()))) Fail(node, std::string(key.str()), "unknown key");
  }

  // Both bounds are allowed values. A number written with a decimal point is a float in TOML and
  // is refused, even 3.0.
  std::optional<int> Integer(const toml::node& node, const std::string& key, int low, int high) {
    if (!node.is_integer()) {
      Fail(node, key, "wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
      return std::nullopt;
    }
    // The range is tested on the 64-bit value before it is narrowed; a huge number would otherwise
    // wrap and could land inside the range.
    const int64_t v = node.as_integer()->get();
    if (v < low || v > high) {
      Fail(node, key, std::to_string(v) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
      return std::nullopt;
    }
    return static_cast<int>(v);
  }

  std::optional<bool> Boolean(const toml::node& node, const std::string& key) {
    if (!node.is_boolean()) {
      Fail(node, key, "wants true or false");
      return std::nullopt;
    }
    return node.as_boolean()->get();
  }

  // A list of exactly `count` whole numbers in low..high.
  std::optional<std::vector<int>> Numbers(const toml::node& node, const std::string& key, std::size_t count,
                                          int low, int high) {
    // A `count` of 0 stands for a list of any length, the empty one included. The byte lists and
    // the disabled levels are read that way.
    const toml::array* array = node.as_array();
    if (array == nullptr || (count != 0 && array->size() != count)) {
      Fail(node, key, "wants a list of " + (count ? std::to_string(count) + " " : std::string()) + "whole numbers");
      return std::nullopt;
    }
    std::vector<int> out;
    for (const toml::node& element : *array) {
      const std::optional<int> v = Integer(element, key, low, high);
      // The first bad element gives up the whole list, so a caller gets a complete list or
      // nothing. The fault carries the line of that element, which helps in a list spread over
      // several lines.
      if (!v) return std::nullopt;
      out.push_back(*v);
    }
    return out;
  }

  // A point [x, y] of two whole numbers in low..high.
  std::optional<std::pair<int, int>> Point(const toml::node& node, const std::string& key, int low, int high) {
    // The count of 2 is what makes the two index reads below valid.
    const std::optional<std::vector<int>> v = Numbers(node, key, 2, low, high);
    if (!v) return std::nullopt;
    return std::make_pair((*v)[0], (*v)[1]);
  }

  // One of the names, or (when raw_high >= 0) a whole number 0..raw_high.
  std::optional<int> Choice(const toml::node& node, const std::string& key,
                            const std::vector<std::pair<std::string, int>>& names, int raw_high = -1) {
    // A whole number goes to Integer, so one that is too large is told its range. With the default
    // raw_high of -1 it falls through to the list of names instead.
    if (raw_high >= 0 && node.is_integer()) return Integer(node, key, 0, raw_high);
    if (const toml::value<std::string>* s = node.as_string()) {
      for (const auto& [name, value] : names)
        if (s->get() == name) return value;
    }
    std::string list;
    for (const auto& [name, value] : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    Fail(node, key, "wants one of " + list);
    return std::nullopt;
  }

  // A text in code page 866.
  std::optional<std::string> Text(const toml::node& node, const std::string& key) {
    // The result has one byte per character, so its size is also the number of characters; the
    // title's length check counts on that.
    const toml::value<std::string>* s = node.as_string();
    if (s == nullptr) {
      Fail(node, key, "wants a text");
      return std::nullopt;
    }
    std::string out, missing;
    if (!ToCp866(s->get(), out, missing)) {
      Fail(node, key, "the character '" + missing + "' is not in code page 866");
      return std::nullopt;
    }
    return out;
  }

 private:
  const std::string& file_;
  std::vector<Diagnostic>& errors_;
  std::string place_;
};

// The lines of a conditions text, each ended by a byte 0; a last line end in
// the text is optional.
std::optional<std::string> ConditionBytes(Reader& reader, const toml::node& node) {
  const std::optional<std::string> text = reader.Text(node, "conditions");
  if (!text) return std::nullopt;
  std::string out;
  std::size_t at = 0;
  // "a\nb" and "a\nb\n" both give the bytes a 0 b 0. An empty text gives no bytes, while a single
  // line end gives one 0, an empty line.
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    out.append(*text, at, end - at);
    out.push_back('\0');
    // When no line end was left, this puts `at` one past the size and ends the loop.
    at = end + 1;
  }
  return out;
}

// One task as read, with what the check of its fuel target needs later. That check has to wait
// because the number of tasks is known only when the whole list has been read.
struct TaskParts {
  lesson::TaskSource source;
  int line = 0;
  // Set when the 'fuel' key held a valid amount, 0 included; an 'unused_fuel' amount leaves it
  // false.
  bool fuel = false;
  bool fuel_out_given = false;
  // False when the target came from the unchecked key, which skips the test against the number of
  // tasks.
  bool fuel_out_checked = true;
  int fuel_out_line = 0;
};

const std::set<std::string> kTaskKeys = {
    "conditions", "conditions_bytes", "chart", "unchecked_chart", "background", "mode", "left_engine",
    "right_engine", "drift", "thrust_range", "left_disabled", "right_disabled", "aid", "prediction", "instruments",
    "origin_by_home", "grid", "right_pupil_colour", "fuel", "unused_fuel", "fuel_out_task",
    "unchecked_fuel_out_task", "route", "bases", "reserved", "reserved_byte", "unused_track_bits",
    "unused_mode_bits", "unused_instrument_bits", "unused_fuel_bits"};

// Stores the value in two's complement: -20 becomes the byte 236. The callers have already held
// the value to -128..127, so nothing is cut off.
void SetSigned(lesson::TaskSource& task, int at, int value) { task.SetByte(at, static_cast<uint8_t>(value)); }

// Reads the chart's basis: { x = [dx, dy], y = [dx, dy] }; parallel steps are
// refused unless the key is the unchecked one.
void ReadChart(Reader& reader, const toml::node& node, const std::string& key, bool checked, TaskParts& task) {
  const toml::table* chart = node.as_table();
  if (chart == nullptr || !chart->contains("x") || !chart->contains("y")) {
    reader.Fail(node, key, "wants { x = [dx, dy], y = [dx, dy] }, the pixels of one world unit along x and y");
    return;
  }
  reader.RefuseUnknown(*chart, {"x", "y"});
  // Both points are read before either is tested, so faults in x and in y are reported together.
  const auto x = reader.Point(*chart->get("x"), key, -128, 127);
  const auto y = reader.Point(*chart->get("y"), key, -128, 127);
  if (!x || !y) return;
  // The cross product is 0 for parallel steps and also when a step is [0, 0]. The default basis
  // gives 20 * -20 - 0 * 0 = -400 and passes; x = [2, 4] with y = [1, 2] gives 2 * 2 - 4 * 1 = 0
  // and is refused.
  if (checked && x->first * y->second - x->second * y->first == 0) {
    reader.Fail(node, key, "the two steps are parallel: the chart would show no plane");
    return;
  }
  // The record is changed only from here on, so a faulty chart leaves the earlier basis whole and
  // not half replaced.
  SetSigned(task.source, offset::kXUnitDx, x->first);
  SetSigned(task.source, offset::kXUnitDy, x->second);
  SetSigned(task.source, offset::kYUnitDx, y->first);
  SetSigned(task.source, offset::kYUnitDy, y->second);
}

// A flag byte's extra bits: a byte without any of the bits the game reads.
void ReadUnusedBits(Reader& reader, const toml::node& node, const std::string& key, uint8_t used, uint8_t& bits) {
  const std::optional<int> v = reader.Integer(node, key, 0, 255);
  if (!v) return;
  // A bit that has a key of its own must come from that key; otherwise the raw value could
  // contradict it without notice. The message names the clashing bits.
  if ((*v & used) != 0) {
    reader.Fail(node, key, "holds bits that the task's own keys set (" + std::to_string(*v & used) + ")");
    return;
  }
  // This assigns and does not OR, so it must run before the named keys add their bits to the same
  // byte.
  bits = static_cast<uint8_t>(*v);
}

void ReadDisabled(Reader& reader, const toml::node& node, const std::string& key, int at, TaskParts& task) {
  // An empty list is allowed and disables no level.
  const auto levels = reader.Numbers(node, key, 0, kLowestLevel, kHighestLevel);
  if (!levels) return;
  uint32_t set = 0;
  for (int level : *levels) {
    const uint32_t bit = 1u << (level + 8);
    if (set & bit) {
      reader.Fail(node, key, "level " + std::to_string(level) + " is listed twice");
      return;
    }
    set |= bit;
  }
  // The lowest byte goes first. The list [-8, 0, 15] sets bits 0, 8 and 23, which is 0x800101, and
  // is stored as 0x01, 0x01, 0x80.
  for (int i = 0; i < 3; ++i) task.source.SetByte(at + i, static_cast<uint8_t>(set >> (8 * i)));
}

// Puts the defaults into the record, then lets each key that is present overwrite its own bytes. A
// faulty key is reported and the reading goes on, so the task returned may be incomplete;
// CompileLesson encodes it only if no fault was collected. `number` counts from 1 and is both the
// place in messages and the default fuel target.
TaskParts ReadTask(Reader& reader, const toml::table& table, int number) {
  TaskParts task;
  task.line = LineOf(table);
  lesson::TaskSource& s = task.source;
  // Must come before the first check, or a fault in this task would be reported under the place of
  // the one before.
  reader.SetPlace("task " + std::to_string(number));
  reader.RefuseUnknown(table, kTaskKeys);

  // The defaults come first because the keys below write nothing when they are absent or faulty.
  s.SetBasis(kDefaultBasis[0], kDefaultBasis[1], kDefaultBasis[2], kDefaultBasis[3]);
  s.SetSteps(kDefaultLeft[0], kDefaultLeft[1], kDefaultRight[0], kDefaultRight[1], 0, 0);
  s.SetByte(offset::kThrustRange, kDefaultThrustRange);

  // Gives null for an absent key, which is how the code below tells "keep the default" from a
  // value.
  auto get = [&](const char* key) { return table.get(key); };

  // The conditions: the one key without a default.
  const toml::node* conditions = get("conditions");
  const toml::node* conditions_bytes = get("conditions_bytes");
  // When both forms are given neither is read, since nothing says which one the teacher means. The
  // fault is put on the raw key; the chart, fuel and fuel target pairs below work the same way.
  if (conditions && conditions_bytes) {
    reader.Fail(*conditions_bytes, "conditions_bytes", "stands for 'conditions'; give only one of them");
  } else if (conditions) {
    if (auto bytes = ConditionBytes(reader, *conditions)) {
      // The limit is on the compiled bytes, so the 0 that ends each line counts too.
      if (bytes->size() > 0xFFFF)
        reader.Fail(*conditions, "conditions", "is longer than 65535 bytes");
      else
        s.conditions = *bytes;
    }
  } else if (conditions_bytes) {
    if (auto bytes = reader.Numbers(*conditions_bytes, "conditions_bytes", 0, 0, 255)) {
      // The bytes are still copied after this fault, but the recorded error stops CompileLesson
      // before it encodes them.
      if (bytes->size() > 0xFFFF) reader.Fail(*conditions_bytes, "conditions_bytes", "is longer than 65535 bytes");
      for (int b : *bytes) s.conditions.push_back(static_cast<char>(b));
    }
  } else {
    // Only a missing key is a fault here; conditions = "" is accepted and gives a task with no
    // condition bytes.
    reader.Fail(table, "conditions", "is missing: every task has its conditions");
  }

  const toml::node* chart = get("chart");
  // The raw key takes the same table and skips only the test for parallel steps, so that a chart
  // from a lesson file can be kept even when its steps are parallel.
  const toml::node* unchecked_chart = get("unchecked_chart");
  if (chart && unchecked_chart)
    reader.Fail(*unchecked_chart, "unchecked_chart", "stands for 'chart'; give only one of them");
  else if (chart)
    ReadChart(reader, *chart, "chart", true, task);
  else if (unchecked_chart)
    ReadChart(reader, *unchecked_chart, "unchecked_chart", false, task);

  // Each entry names the offset of the x byte; the y byte is written right after it, so the record
  // must keep each pair side by side.
  const std::pair<const char*, int> steps[] = {
      {"left_engine", offset::kLeftStepX}, {"right_engine", offset::kRightStepX}, {"drift", offset::kDriftX}};
  for (const auto& [key, at] : steps) {
    if (const toml::node* n = get(key)) {
      if (auto p = reader.Point(*n, key, -128, 127)) {
        SetSigned(s, at, p->first);
        SetSigned(s, at + 1, p->second);
      }
    }
  }

  if (const toml::node* n = get("background"))
    if (auto v = reader.Choice(*n, "background", {{"sea", 0}, {"paper", flag::kPaperBackground}}, 255))
      s.SetByte(offset::kBackground, static_cast<uint8_t>(*v));

  // The flag bytes are put together here and stored further down in one go. The raw bits are read
  // first because ReadUnusedBits replaces the whole byte, while the named keys only add to it.
  uint8_t track = 0, mode = 0, instruments = 0, fuel = 0;
  if (const toml::node* n = get("unused_track_bits")) ReadUnusedBits(reader, *n, "unused_track_bits", kTrackBitsUsed, track);
  if (const toml::node* n = get("unused_mode_bits")) ReadUnusedBits(reader, *n, "unused_mode_bits", kModeBitsUsed, mode);
  if (const toml::node* n = get("unused_instrument_bits"))
    ReadUnusedBits(reader, *n, "unused_instrument_bits", kInstrumentBitsUsed, instruments);
  if (const toml::node* n = get("unused_fuel_bits")) ReadUnusedBits(reader, *n, "unused_fuel_bits", kFuelBitsUsed, fuel);

  // The first test is for a value that could be read, the second for its being true. A false sets
  // nothing, the same as leaving the key out.
  if (const toml::node* n = get("right_pupil_colour"))
    if (auto v = reader.Boolean(*n, "right_pupil_colour"); v && *v) track |= flag::kRightPupilColour;
  if (const toml::node* n = get("mode"))
    if (auto v = reader.Choice(*n, "mode", {{"engines", 0}, {"pupils", flag::kPupilSteps}})) mode |= *v;
  // The aid's two bits; the value 3 (no aid, like 0) only in its raw form.
  if (const toml::node* n = get("aid"))
    if (auto v = reader.Choice(*n, "aid", {{"none", 0}, {"pencil", flag::kPencilAid}, {"axes", flag::kAxesAid}}, 3))
      mode |= *v;
  // The tapes' two bits; the values 2 and 3 (no tapes) only as raw numbers.
  if (const toml::node* n = get("instruments")) {
    // Choice knows texts and numbers only, and this key is a boolean in its plain form, so the two
    // kinds are told apart here. A value that is neither gets the message of Boolean.
    if (n->is_integer()) {
      if (auto v = reader.Integer(*n, "instruments", 0, 3)) instruments |= *v;
    } else if (auto v = reader.Boolean(*n, "instruments"); v && *v) {
      instruments |= flag::kInstrumentsShown;
    }
  }
  // The bit says that there is no prediction, so it is false that sets it; without the key the
  // prediction stays on.
  if (const toml::node* n = get("prediction"))
    if (auto v = reader.Boolean(*n, "prediction"); v && !*v) instruments |= flag::kNoPrediction;
  if (const toml::node* n = get("origin_by_home"))
    if (auto v = reader.Boolean(*n, "origin_by_home"); v && *v) instruments |= flag::kManualOrigin;
  if (const toml::node* n = get("grid"))
    if (auto v = reader.Boolean(*n, "grid"); v && *v) instruments |= flag::kGrid;

  // Fuel: its amount puts it in use; an amount kept while it is not in use
  // has its raw key.
  const toml::node* fuel_node = get("fuel");
  const toml::node* unused_fuel = get("unused_fuel");
  if (fuel_node && unused_fuel) {
    reader.Fail(*unused_fuel, "unused_fuel", "is the amount of a task without fuel; this task has 'fuel'");
  } else if (fuel_node) {
    if (auto v = reader.Integer(*fuel_node, "fuel", 0, 255)) {
      // Being in use is a flag apart from the amount, so fuel = 0 is a task with an empty tank and
      // not one without fuel.
      fuel |= flag::kFuelInUse;
      s.SetByte(offset::kFuelAmount, static_cast<uint8_t>(*v));
      task.fuel = true;
    }
  } else if (unused_fuel) {
    if (auto v = reader.Integer(*unused_fuel, "unused_fuel", 0, 255))
      s.SetByte(offset::kFuelAmount, static_cast<uint8_t>(*v));
  }
  const toml::node* out = get("fuel_out_task");
  const toml::node* unchecked_out = get("unchecked_fuel_out_task");
  if (out && unchecked_out) {
    reader.Fail(*unchecked_out, "unchecked_fuel_out_task", "stands for 'fuel_out_task'; give only one of them");
  } else if (out || unchecked_out) {
    const toml::node& n = out ? *out : *unchecked_out;
    // The whole byte range is let through here. Whether the target is one of the lesson's tasks is
    // tested by CompileLesson once the tasks have been counted.
    if (auto v = reader.Integer(n, out ? "fuel_out_task" : "unchecked_fuel_out_task", 0, 255)) {
      s.SetByte(offset::kFuelOutTask, static_cast<uint8_t>(*v));
      task.fuel_out_given = true;
      task.fuel_out_checked = out != nullptr;
      task.fuel_out_line = LineOf(n);
    }
  }
  // With fuel, the task goes on with itself when the tank runs dry, unless
  // the teacher names another.
  if (task.fuel && !task.fuel_out_given) s.SetByte(offset::kFuelOutTask, static_cast<uint8_t>(number));

  if (const toml::node* n = get("thrust_range"))
    if (auto v = reader.Integer(*n, "thrust_range", 0, 255)) s.SetByte(offset::kThrustRange, static_cast<uint8_t>(*v));
  if (const toml::node* n = get("left_disabled")) ReadDisabled(reader, *n, "left_disabled", offset::kLeftDisabledLevels, task);
  if (const toml::node* n = get("right_disabled"))
    ReadDisabled(reader, *n, "right_disabled", offset::kRightDisabledLevels, task);

  if (const toml::node* n = get("reserved")) {
    if (auto bytes = reader.Numbers(*n, "reserved", 0, 0, 255)) {
      // The limit keeps a long list from running on into the record's bytes after the reserved
      // block. A shorter list leaves the remaining bytes as they were.
      if (bytes->size() > kRecordReserved)
        reader.Fail(*n, "reserved", "holds at most 32 bytes");
      else
        for (std::size_t i = 0; i < bytes->size(); ++i) s.SetByte(static_cast<int>(i), static_cast<uint8_t>((*bytes)[i]));
    }
  }
  if (const toml::node* n = get("reserved_byte"))
    if (auto v = reader.Integer(*n, "reserved_byte", 0, 255)) s.SetByte(kReservedByte, static_cast<uint8_t>(*v));

  // The flag bytes are final at this point. A new key that sets a bit in one of them has to be
  // read above, or its bit would not reach the record.
  s.SetByte(offset::kTrackFlags, track);
  s.SetByte(offset::kModeFlags, mode);
  s.SetByte(offset::kInstrumentFlags, instruments);
  s.SetByte(offset::kFuelFlags, fuel);

  // The route: the points themselves; the file holds each one's displacement
  // from the one before, starting at the world origin.
  if (const toml::node* n = get("route")) {
    const toml::array* points = n->as_array();
    if (points == nullptr) {
      reader.Fail(*n, "route", "wants a list of points [x, y]");
    } else if (points->size() > static_cast<std::size_t>(lesson::kMaxRoutePoints)) {
      reader.Fail(*n, "route", "has " + std::to_string(points->size()) + " points; a task holds at most 32");
    } else {
      // x and y hold the point before, starting at the origin, so the first point is itself a
      // displacement and must lie within -128..127.
      int x = 0, y = 0, index = 0;
      for (const toml::node& element : *points) {
        ++index;
        // These bounds are wide on purpose of the sum: 32 steps of at most 128 units reach no
        // farther than 4096. The test of the step below is the tighter one.
        auto p = reader.Point(element, "route", -32768, 32767);
        // Without this point the next displacement has no start, so the route ends at its first
        // fault; going on would report points that may be right.
        if (!p) break;
        // The points [10, 0] and [10, -5] are stored as the steps (10, 0) and (0, -5); TaskText
        // adds them up again to the same points.
        const int dx = p->first - x, dy = p->second - y;
        if (dx < -128 || dx > 127 || dy < -128 || dy > 127) {
          reader.Fail(element, "route",
                      "point " + std::to_string(index) + " lies more than 127 units from the point before it");
          break;
        }
        s.route.push_back(lesson::RoutePoint{static_cast<int8_t>(dx), static_cast<int8_t>(dy)});
        x = p->first;
        y = p->second;
      }
    }
  }

  if (const toml::node* n = get("bases")) {
    const toml::array* bases = n->as_array();
    if (bases == nullptr) {
      reader.Fail(*n, "bases", "wants a list of bases { at = [x, y] }");
    } else if (bases->size() > static_cast<std::size_t>(lesson::kMaxBases)) {
      reader.Fail(*n, "bases", "has " + std::to_string(bases->size()) + " bases; a task holds at most 32");
    } else {
      for (const toml::node& element : *bases) {
        const toml::table* base = element.as_table();
        if (base == nullptr || !base->contains("at")) {
          reader.Fail(element, "bases", "wants { at = [x, y] }, with hidden = true for a submarine");
          // The bases do not depend on one another, so unlike the route the reading goes on with
          // the next one.
          continue;
        }
        reader.RefuseUnknown(*base, {"at", "hidden", "unused_bits"});
        lesson::BaseEntry entry;
        if (auto p = reader.Point(*base->get("at"), "bases", -128, 127)) {
          entry.X = static_cast<int8_t>(p->first);
          entry.Y = static_cast<int8_t>(p->second);
        }
        // Must stand before 'hidden', because it replaces the whole flag byte and would wipe out
        // the hidden bit.
        if (const toml::node* u = base->get("unused_bits")) ReadUnusedBits(reader, *u, "bases", kBaseBitsUsed, entry.Flags);
        if (const toml::node* h = base->get("hidden"))
          if (auto v = reader.Boolean(*h, "bases"); v && *v) entry.Flags |= flag::kHiddenBase;
        s.bases.push_back(entry);
      }
    }
  }
  return task;
}

// The lesson text with every letter beyond ASCII written as an escape, so
// that the parser reads ASCII only: the parser of toml++ 3.3 misjudges some
// such letters (Cyrillic ones among them) when it tests them for white space,
// wherever it meets them outside a text. Texts in apostrophes become texts in
// quotes with the same content; letters in comments become '?'. Line ends stay
// where they are, so the parser's line numbers are the teacher's. A letter
// outside a text or a comment, a control character (TOML allows none) or a
// text that is not UTF-8 is refused here, with its line.
std::optional<Diagnostic> ToAsciiText(std::string_view text, const std::string& file, std::string& out) {
  out.clear();
  // Counted wherever a line end is passed: inside multi-line texts, after a backslash, and in the
  // main loop. A comment stops before its line end and leaves it to the main loop.
  int line = 1;
  std::size_t i = 0;
  // Captures `line` by reference, so a fault gets the line reached at that moment.
  auto fault = [&](const std::string& message) { return Diagnostic{file, line, "", message}; };
  // The next character at i, checked to be well-formed UTF-8.
  auto next = [&](char32_t& c) {
    const std::size_t start = i;
    c = base::DecodeUtf8(text, i);
    // The character is encoded again in its shortest form and compared with the bytes it came
    // from. U+0416 gives D0 96; a longer spelling of the same character, or a replacement put in
    // for broken bytes, does not match the source and is refused.
    std::string again;
    if (c < 0x80) again.push_back(static_cast<char>(c));
    else if (c < 0x800) again = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) again = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else again = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                  char(0x80 | (c & 0x3F))};
    return text.substr(start, i - start) == again;
  };
  // Tab, line feed and carriage return pass; the other codes below 0x20 and 0x7F do not.
  auto control = [](char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; };
  auto escape = [](char32_t c) {
    char code[12];
    std::snprintf(code, sizeof code, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
    return std::string(code);
  };
  // Copies a text whose opening delimiter (one or three of `quote`) is at i.
  auto copy_text = [&](char quote, bool multi) -> std::optional<Diagnostic> {
    // In a text in apostrophes a backslash and a quote are plain characters. As the copy is
    // written in quotes, both have to be escaped there.
    const bool literal = quote == '\'';
    i += multi ? 3 : 1;
    out += multi ? "\"\"\"" : "\"";
    while (i < text.size()) {
      const char b = text[i];
      if (b == quote) {
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == quote) ++run;
        // In a one-line text the first delimiter closes it. In a multi-line text a run of three
        // closes it, and up to two more before them belong to the content: a run of 5 gives 2
        // quotes of content, then the end. What follows a fifth quote is left to the main loop.
        if (!multi || run >= 3) {
          // The last three quotes of a run of at most five close the text.
          const std::size_t content = multi ? std::min<std::size_t>(run - 3, 2) : 0;
          for (std::size_t k = 0; k < content; ++k) out += literal ? "'" : "\\\"";
          i += content + (multi ? 3 : 1);
          out += multi ? "\"\"\"" : "\"";
          return std::nullopt;
        }
        // One or two delimiters inside a multi-line text are content. Quotes are escaped, so they
        // cannot join with others into a closing run in the copy.
        for (std::size_t k = 0; k < run; ++k) out += literal ? "'" : "\\\"";
        i += run;
        continue;
      }
      if (b == '\n') {
        // i still stands at the line end, so the main loop copies and counts it, and the parser
        // meets the open text on its own line.
        if (!multi) return std::nullopt;  // an unclosed text: the parser names it
        ++line;
      }
      if (b == '\\' && !literal) {
        // An escape is copied whole; a line-ending backslash keeps its line end.
        out.push_back(b);
        // The character after the backslash is taken along at once, so an escaped quote is not
        // mistaken for the end of the text.
        ++i;
        if (i < text.size()) {
          const auto e = static_cast<unsigned char>(text[i]);
          if (e >= 0x80) return fault("a backslash before a letter that no escape begins with");
          if (e == '\n') ++line;
          if (control(e)) return fault("a control character in a text");
          out.push_back(text[i++]);
        }
        continue;
      }
      // The text 'a\b' in apostrophes becomes "a\\b" in quotes, which the parser reads as the same
      // three characters.
      if (literal && (b == '\\' || b == '"')) {
        out += b == '\\' ? "\\\\" : "\\\"";
        ++i;
        continue;
      }
      char32_t c;
      if (!next(c)) return fault("the text is not UTF-8");
      if (control(c)) return fault("a control character in a text (write it as an escape)");
      if (c < 0x80)
        out.push_back(static_cast<char>(c));
      else
        out += escape(c);
    }
    // The text ran out before its closing delimiter; the copy stays open too, and the parser
    // reports it.
    return std::nullopt;
  };
  while (i < text.size()) {
    const char b = text[i];
    if (b == '#') {
      while (i < text.size() && text[i] != '\n') {
        char32_t c;
        if (!next(c)) return fault("the text is not UTF-8");
        if (control(c) && c != '\r') return fault("a control character in a comment");
        // What a comment says does not reach the lesson, so the letter itself can be given up
        // here.
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
    } else if (b == '"' || b == '\'') {
      // Near the end of the input substr gives fewer than three characters and the comparison
      // fails, so an empty text "" at the very end counts as a one-line text.
      const bool multi = text.substr(i, 3) == std::string(3, b);
      if (auto f = copy_text(b, multi)) return f;
    } else if (static_cast<unsigned char>(b) >= 0x80) {
      const std::size_t start = i;
      char32_t c;
      if (!next(c)) return fault("the text is not UTF-8");
      return fault("'" + std::string(text.substr(start, i - start)) +
                   "' stands outside a text: keys are written in Latin letters, texts in quotes");
    } else {
      // Outside texts and comments the rest is ASCII and is copied unchanged; whether it is good
      // TOML is for the parser to say.
      if (control(static_cast<unsigned char>(b))) return fault("a control character outside a text");
      if (b == '\n') ++line;
      out.push_back(b);
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string Diagnostic::Text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  if (!where.empty()) out += (out.empty() ? "" : ": ") + where;
  return out + (out.empty() ? "" : ": ") + message;
}

// Looks at the last five characters in any case, so "A.TOML" passes. The size test keeps the
// substr position from wrapping below zero.
bool IsLessonText(const std::string& name) {
  if (name.size() < 5) return false;
  std::string end = name.substr(name.size() - 5);
  // tolower is undefined for a negative value, which a plain char beyond ASCII can be, hence the
  // cast.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".toml";
}

// Works in stages. The rewriting to ASCII and the parser each stop at their first fault; after
// them the header, the tasks and the fuel targets are read with the faults collected. The bytes
// are filled only when there are none, so a caller sees either errors or a lesson.
Compiled CompileLesson(std::string_view toml_text, const std::string& file_name) {
  Compiled result;
  // A text saved with a byte order mark at its start is read without it.
  if (toml_text.substr(0, 3) == "\xEF\xBB\xBF") toml_text.remove_prefix(3);
  std::string ascii;
  if (std::optional<Diagnostic> fault = ToAsciiText(toml_text, file_name, ascii)) {
    result.errors.push_back(*fault);
    return result;
  }
  // Testing the result and asking it for its error relies on toml++ being built without
  // exceptions; with them, parse throws instead.
  toml::parse_result parsed = toml::parse(ascii, file_name);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    result.errors.push_back(
        Diagnostic{file_name, static_cast<int>(error.source().begin.line), "", std::string(error.description())});
    return result;
  }
  const toml::table& root = parsed.table();
  // The reader writes straight into result.errors, which the test before the encoding looks at.
  Reader reader(file_name, result.errors);
  reader.RefuseUnknown(root, {"title", "reserved", "task"});

  // Starting from zeros gives a short title its padding, and a lesson with neither key a header of
  // 32 zeros.
  std::string header(kHeaderReserved, '\0');
  const toml::node* title = root.get("title");
  const toml::node* reserved = root.get("reserved");
  if (title && reserved) {
    reader.Fail(*reserved, "reserved", "stands for 'title'; give only one of them");
  } else if (title) {
    if (auto text = reader.Text(*title, "title")) {
      if (text->size() > kHeaderReserved)
        reader.Fail(*title, "title", "has " + std::to_string(text->size()) + " characters; the lesson keeps 32");
      else if (text->find('\0') != std::string::npos)
        reader.Fail(*title, "title", "holds a character 0");
      else
        header.replace(0, text->size(), *text);
    }
  } else if (reserved) {
    if (auto bytes = reader.Numbers(*reserved, "reserved", 0, 0, 255)) {
      if (bytes->size() > kHeaderReserved) reader.Fail(*reserved, "reserved", "holds at most 32 bytes");
      // The second bound is needed because a list that is too long was reported just above but
      // still arrives here.
      for (std::size_t i = 0; i < bytes->size() && i < kHeaderReserved; ++i) header[i] = static_cast<char>((*bytes)[i]);
    }
  }

  std::vector<TaskParts> tasks;
  if (const toml::node* list = root.get("task")) {
    const toml::array* array = list->as_array();
    // Every element must be a table, since the loop below uses as_table() without testing it for
    // null.
    if (array == nullptr || !array->is_array_of_tables()) {
      reader.Fail(*list, "task", "wants [[task]] tables, one per task");
    } else if (array->size() > static_cast<std::size_t>(lesson::kMaxTasks)) {
      reader.Fail(*list, "task", "there are " + std::to_string(array->size()) + " tasks; a lesson holds at most 99");
    } else {
      int number = 0;
      for (const toml::node& element : *array) tasks.push_back(ReadTask(reader, *element.as_table(), ++number));
    }
  }

  // The task to go on with when the fuel runs out must be one of the lesson.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const TaskParts& t = tasks[i];
    const int out = t.source.record.bytes[offset::kFuelOutTask];
    // A target that ReadTask filled in is the task itself and needs no test. Without fuel the byte
    // is kept whatever it holds, and the unchecked key asks for just that.
    if (t.fuel && t.fuel_out_given && t.fuel_out_checked && (out < 1 || out > static_cast<int>(tasks.size()))) {
      // The place still names the last task read, so it has to be set again for this one.
      reader.SetPlace("task " + std::to_string(i + 1));
      reader.Fail(t.fuel_out_line, "fuel_out_task",
                  "task " + std::to_string(out) + " is not in the lesson (1.." + std::to_string(tasks.size()) + ")");
    }
  }
  // The gate before the encoding: from here on the tasks are known to be complete.
  if (!result.errors.empty()) return result;

  std::vector<lesson::TaskSource> sources;
  // The sources are moved out, so `tasks` must not be read after this loop.
  for (TaskParts& t : tasks) sources.push_back(std::move(t.source));
  result.bytes = lesson::EncodeLesson(sources);
  // The encoder gets no title, so the 32 bytes are laid over its output afterwards. They start at
  // byte 2 and leave the first two as the encoder wrote them.
  std::copy(header.begin(), header.end(), result.bytes.begin() + 2);
  return result;
}

// ---------------------------------------------------------------------------
// The way back.

namespace {

// A TOML basic string of code page 866 bytes: UTF-8, with the quote, the
// backslash and the control characters escaped (a line end too, unless
// `lines` keeps them as the line breaks of a multi-line string).
std::string Quoted(std::string_view cp866, bool lines) {
  std::string out;
  for (char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    // Quotes are escaped in multi-line texts as well, so three in a row cannot end the text early.
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' && lines) {
      out += '\n';
    } else if (b < 0x20 || b == 0x7F) {
      // The backslash, the u, four digits and the closing 0 take 7 of the 8 bytes. Tabs and
      // carriage returns are written this way too.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", b);
      out += escape;
    } else {
      // In code page 866 one byte is one character, so each can be converted by itself.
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

// The reverse of ReadDisabled: the set 0x800101 gives [-8, 0, 15]. The levels come out in rising
// order, whatever order the teacher listed them in.
std::string Levels(uint32_t set) {
  std::vector<int> levels;
  for (int level = kLowestLevel; level <= kHighestLevel; ++level)
    if (set & (1u << (level + 8))) levels.push_back(level);
  return List(levels);
}

// Zeros at the end are dropped and those between other values kept: 5 0 7 0 0 gives [5, 0, 7]. For
// the header the compiler restores the missing ones, as it starts from zeros.
std::string Bytes(const uint8_t* p, std::size_t n) {
  std::vector<int> values(p, p + n);
  while (!values.empty() && values.back() == 0) values.pop_back();
  return List(values);
}

// The conditions as the text they were compiled from, when their bytes are
// lines each ended by 0 and no line holds a line end of its own.
std::optional<std::string> ConditionsText(const std::string& bytes) {
  // No bytes at all is a valid text, the empty one, and must not be confused with the empty
  // optional that asks for the raw key.
  if (bytes.empty()) return std::string();
  // ConditionBytes ends each line with 0 and splits at line ends. Bytes without the last 0, or
  // with a line end inside, would therefore come back changed and need the raw list.
  if (bytes.back() != '\0' || bytes.find('\n') != std::string::npos) return std::nullopt;
  std::string text = bytes;
  std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

// Writes one [[task]] table that ReadTask turns back into the same fields. Where a plain key would
// be refused, the tests here match those of the compiler and choose the raw key; `task_count` is
// needed for the fuel target, which must lie within the lesson.
std::string TaskText(const lesson::TaskEntry& entry, const std::string& conditions, int task_count) {
  const lesson::TaskRecord& r = entry.record;
  const auto& b = r.bytes;
  std::string out = "[[task]]\n";
  if (std::optional<std::string> text = ConditionsText(conditions)) {
    // TOML drops a line end that directly follows the opening quotes, so the text can start on its
    // own line without gaining an empty one. The last line end before the closing quotes is the
    // one ConditionBytes ends the last line with.
    out += text->empty() ? "conditions = \"\"\n" : "conditions = \"\"\"\n" + Quoted(*text, true) + "\"\"\"\n";
  } else {
    // Read as uint8_t because a plain char may be negative, and the compiler takes 0..255 only.
    out += "conditions_bytes = " +
           List(std::vector<int>(reinterpret_cast<const uint8_t*>(conditions.data()),
                                 reinterpret_cast<const uint8_t*>(conditions.data()) + conditions.size())) +
           "\n";
  }
  // The same product as in ReadChart; if the two differed, a chart written here could be refused
  // there.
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
  // 0 and 1 become false and true; 2 and 3 stay numbers, which ReadTask accepts for this key.
  out += "instruments = " + (tapes <= 1 ? Bool(tapes == 1) : std::to_string(tapes)) + "\n";
  out += "origin_by_home = " + Bool(instruments & flag::kManualOrigin) + "\n";
  out += "grid = " + Bool(instruments & flag::kGrid) + "\n";
  out += "right_pupil_colour = " + Bool(r.TrackFlags() & flag::kRightPupilColour) + "\n";
  const bool fuel = r.FuelFlags() & flag::kFuelInUse;
  if (fuel) {
    out += "fuel = " + std::to_string(r.FuelAmount()) + "\n";
    // The range CompileLesson tests. In a lesson of 3 tasks a target of 0 or 4 gets the unchecked
    // key.
    const bool inside = r.FuelOutTask() >= 1 && r.FuelOutTask() <= task_count;
    out += std::string(inside ? "fuel_out_task" : "unchecked_fuel_out_task") + " = " +
           std::to_string(r.FuelOutTask()) + "\n";
  } else {
    if (r.FuelAmount() != 0) out += "unused_fuel = " + std::to_string(r.FuelAmount()) + "\n";
    // The plain key will do for any value here, as the compiler does not test the target of a task
    // without fuel.
    if (r.FuelOutTask() != 0) out += "fuel_out_task = " + std::to_string(r.FuelOutTask()) + "\n";
  }
  if (!entry.route.empty()) {
    out += "route = [";
    // The running sum turns the stored steps back into points: (10, 0) and (0, -5) are written as
    // [10, 0], [10, -5].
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
  // The result of & with ~ is an int, which braces do not narrow to uint8_t without a cast.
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

// The loader keeps the lesson in state of its own: ParseLesson fills it, TaskCount and TaskAt read
// it, and ResetLesson clears it at the end. A call therefore replaces a lesson loaded before, and
// two calls must not overlap.
Decompiled DecompileLesson(const std::vector<uint8_t>& bytes) {
  Decompiled result;
  const lesson::LessonError error = lesson::ParseLesson(bytes.data(), bytes.size());
  if (error != lesson::LessonError::kNone) {
    result.error = base::ToUtf8(lesson::LessonErrorMessage(error));
    return result;
  }
  const int count = lesson::TaskCount();

  // The title: the header's reserved bytes, when they are a text padded with
  // zeros; any other bytes as they are.
  const std::string header(bytes.begin() + 2, bytes.begin() + kHeaderBytes);
  std::string out = "# A lesson of " + std::to_string(count) + " task(s).\n";
  const std::size_t text_end = header.find('\0');
  // "AB" followed by zeros is a title, and so are 32 bytes without a 0. With A 0 B the letter
  // after the 0 would be lost from a title, so the bytes are written as a list.
  const bool padded = text_end == std::string::npos ||
                      std::all_of(header.begin() + static_cast<std::ptrdiff_t>(text_end), header.end(),
                                  [](char c) { return c == '\0'; });
  // A header of zeros gets neither key, since the compiler fills it with zeros by itself.
  if (!padded)
    out += "reserved = " + Bytes(bytes.data() + 2, kHeaderReserved) + "\n";
  else if (text_end != 0)
    out += "title = \"" + Quoted(header.substr(0, text_end), false) + "\"\n";

  // Each task's conditions as the file has them: the loader's copy has lost
  // the last byte, which a round trip must keep.
  std::size_t at = kHeaderBytes;
  for (int n = 1; n <= count; ++n) {
    // A reference into the loader's state, valid only until ResetLesson below.
    const lesson::TaskEntry& entry = lesson::TaskAt(n);
    const std::size_t length = entry.record.ConditionsLength();
    const std::string conditions(bytes.begin() + static_cast<std::ptrdiff_t>(at + lesson::kRecordBytes),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + lesson::kRecordBytes + length));
    out += "\n" + TaskText(entry, conditions, count);
    // Steps over the record, the conditions, three bytes per base and two per route point. With 10
    // condition bytes, 2 bases and 4 points that is the record plus 10 + 6 + 8 = 24 bytes. A wrong
    // size here would shift the conditions of the tasks after it.
    at += lesson::kRecordBytes + length + 3 * entry.bases.size() + 2 * entry.route.size();
  }
  lesson::ResetLesson();
  result.text = std::move(out);
  return result;
}

}  // namespace lesson_text
