// The compiler of lesson texts. A text is read with toml++ into a table;
// each task's keys are checked against the bytes they fill and put into the
// program's own task records through the lesson writer. Every fault is
// collected with its file, line and key, so that a teacher sees them all at
// once; a text with any fault gives no bytes.
#include "lesson_text/lesson_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <toml++/toml.h>

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "lesson_text/ascii_text.h"
#include "lesson_text/record_layout.h"

namespace lesson_text {

namespace offset = lesson::offset;
namespace flag = lesson::flag;

namespace {

// The defaults of a task's keys.
constexpr int kDefaultBasis[4] = {20, 0, 0, -20};
constexpr int kDefaultLeft[2] = {1, 0};
constexpr int kDefaultRight[2] = {0, 1};
constexpr uint8_t kDefaultThrustRange = 3;

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// A name or a character of the text as a message shows it: control
// characters (C0, DEL and C1, which a terminal may obey) as escapes.
std::string Shown(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = base::DecodeUtf8(utf8, i);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char escape[12];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(utf8.substr(start, i - start));
    }
  }
  return out;
}

// The code page 866 bytes of a UTF-8 text, or the first character that has
// none.
bool ToCp866(std::string_view utf8, std::string& out, std::string& missing) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = base::DecodeUtf8(utf8, i);
    const int b = base::Cp866FromCodePoint(c);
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
  Reader(const std::string& file, std::vector<Diagnostic>& errors) : file_(file), errors_(errors) {}

  void SetPlace(std::string place) { place_ = std::move(place); }

  void Fail(const toml::node& node, const std::string& key, const std::string& message) {
    Fail(LineOf(node), key, message);
  }
  void Fail(int line, const std::string& key, const std::string& message) {
    std::string where = place_;
    if (!key.empty()) where += (where.empty() ? "" : ", ") + base::Tr("key '{0}'", {key});
    errors_.push_back(Diagnostic{file_, line, where, message});
  }

  // Every key of the table must be one of the known ones.
  void RefuseUnknown(const toml::table& table, const std::set<std::string>& known) {
    for (auto&& [key, node] : table)
      if (!known.count(std::string(key.str()))) Fail(node, Shown(key.str()), base::Tr("unknown key"));
  }

  std::optional<int> Integer(const toml::node& node, const std::string& key, int low, int high) {
    if (!node.is_integer()) {
      Fail(node, key, base::Tr("wants a whole number from {0} to {1}", {std::to_string(low), std::to_string(high)}));
      return std::nullopt;
    }
    const int64_t v = node.as_integer()->get();
    if (v < low || v > high) {
      Fail(node, key,
           base::Tr("{0} is outside {1}..{2}", {std::to_string(v), std::to_string(low), std::to_string(high)}));
      return std::nullopt;
    }
    return static_cast<int>(v);
  }

  std::optional<bool> Boolean(const toml::node& node, const std::string& key) {
    if (!node.is_boolean()) {
      Fail(node, key, base::Tr("wants true or false"));
      return std::nullopt;
    }
    return node.as_boolean()->get();
  }

  // A list of exactly `count` whole numbers in low..high.
  std::optional<std::vector<int>> Numbers(const toml::node& node, const std::string& key, std::size_t count,
                                          int low, int high) {
    const toml::array* array = node.as_array();
    if (array == nullptr || (count != 0 && array->size() != count)) {
      Fail(node, key,
           count ? base::Tr("wants a list of {0} whole numbers", {std::to_string(count)})
                 : base::Tr("wants a list of whole numbers"));
      return std::nullopt;
    }
    std::vector<int> out;
    for (const toml::node& element : *array) {
      const std::optional<int> v = Integer(element, key, low, high);
      if (!v) return std::nullopt;
      out.push_back(*v);
    }
    return out;
  }

  // A point [x, y] of two whole numbers in low..high.
  std::optional<std::pair<int, int>> Point(const toml::node& node, const std::string& key, int low, int high) {
    const std::optional<std::vector<int>> v = Numbers(node, key, 2, low, high);
    if (!v) return std::nullopt;
    return std::make_pair((*v)[0], (*v)[1]);
  }

  // One of the names, or (when raw_high >= 0) a whole number 0..raw_high.
  std::optional<int> Choice(const toml::node& node, const std::string& key,
                            const std::vector<std::pair<std::string, int>>& names, int raw_high = -1) {
    if (raw_high >= 0 && node.is_integer()) return Integer(node, key, 0, raw_high);
    if (const toml::value<std::string>* s = node.as_string()) {
      for (const auto& [name, value] : names)
        if (s->get() == name) return value;
    }
    std::string list;
    for (const auto& [name, value] : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    Fail(node, key, base::Tr("wants one of {0}", {list}));
    return std::nullopt;
  }

  // A text in code page 866. The byte 0 ends a line of the conditions and
  // the title, so a text cannot hold it.
  std::optional<std::string> Text(const toml::node& node, const std::string& key) {
    const toml::value<std::string>* s = node.as_string();
    if (s == nullptr) {
      Fail(node, key, base::Tr("wants a text"));
      return std::nullopt;
    }
    if (s->get().find('\0') != std::string::npos) {
      Fail(node, key, base::Tr("holds a character 0 (\\u0000)"));
      return std::nullopt;
    }
    std::string out, missing;
    if (!ToCp866(s->get(), out, missing)) {
      Fail(node, key, base::Tr("the character '{0}' is not in code page 866", {Shown(missing)}));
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
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    out.append(*text, at, end - at);
    out.push_back('\0');
    at = end + 1;
  }
  return out;
}

// A task's four flag bytes, gathered from several keys each.
struct FlagBytes {
  uint8_t track = 0, mode = 0, instruments = 0, fuel = 0;
};

struct TaskParts {
  lesson::TaskSource source;
  int line = 0;
  bool fuel = false;
  bool fuel_out_given = false;
  bool fuel_out_checked = true;
  int fuel_out_line = 0;
  std::set<std::string> keys;  // the keys the text writes
};

const std::set<std::string> kTaskKeys = {
    "conditions", "conditions_bytes", "chart", "unchecked_chart", "background", "mode", "left_engine",
    "right_engine", "drift", "thrust_range", "left_disabled", "right_disabled", "aid", "prediction", "instruments",
    "origin_by_home", "grid", "right_pupil_colour", "fuel", "unused_fuel", "fuel_out_task",
    "unchecked_fuel_out_task", "unused_fuel_out_task", "route", "bases", "reserved", "reserved_byte", "unused_track_bits",
    "unused_mode_bits", "unused_instrument_bits", "unused_fuel_bits"};

void SetSigned(lesson::TaskSource& task, int at, int value) { task.SetByte(at, static_cast<uint8_t>(value)); }

// Reads the chart's basis: { x = [dx, dy], y = [dx, dy] }; parallel steps are
// refused unless the key is the unchecked one.
void ReadChart(Reader& reader, const toml::node& node, const std::string& key, bool checked, TaskParts& task) {
  const toml::table* chart = node.as_table();
  if (chart == nullptr || !chart->contains("x") || !chart->contains("y")) {
    reader.Fail(node, key,
                base::Tr("wants { x = [dx, dy], y = [dx, dy] }, the pixels of one world unit along x and y"));
    return;
  }
  reader.RefuseUnknown(*chart, {"x", "y"});
  const auto x = reader.Point(*chart->get("x"), key, -128, 127);
  const auto y = reader.Point(*chart->get("y"), key, -128, 127);
  if (!x || !y) return;
  if (checked && x->first * y->second - x->second * y->first == 0) {
    reader.Fail(node, key, base::Tr("the two steps are parallel: the chart would show no plane"));
    return;
  }
  SetSigned(task.source, offset::kXUnitDx, x->first);
  SetSigned(task.source, offset::kXUnitDy, x->second);
  SetSigned(task.source, offset::kYUnitDx, y->first);
  SetSigned(task.source, offset::kYUnitDy, y->second);
}

// A flag byte's extra bits: a byte without any of the bits the game reads.
void ReadUnusedBits(Reader& reader, const toml::node& node, const std::string& key, uint8_t used, uint8_t& bits) {
  const std::optional<int> v = reader.Integer(node, key, 0, 255);
  if (!v) return;
  if ((*v & used) != 0) {
    reader.Fail(node, key, base::Tr("holds bits that the task's own keys set ({0})", {std::to_string(*v & used)}));
    return;
  }
  bits = static_cast<uint8_t>(*v);
}

void ReadDisabled(Reader& reader, const toml::node& node, const std::string& key, int at, TaskParts& task) {
  const auto levels = reader.Numbers(node, key, 0, kLowestLevel, kHighestLevel);
  if (!levels) return;
  uint32_t set = 0;
  for (int level : *levels) {
    const uint32_t bit = 1u << (level + 8);
    if (set & bit) {
      reader.Fail(node, key, base::Tr("level {0} is listed twice", {std::to_string(level)}));
      return;
    }
    set |= bit;
  }
  for (int i = 0; i < 3; ++i) task.source.SetByte(at + i, static_cast<uint8_t>(set >> (8 * i)));
}

// The readers of a task's keys, one per group of keys. Each fills its part
// of the record (or of the flag bytes, which ReadTask puts in at the end);
// ReadTask calls them in the order in which their faults are reported.

// The conditions: the one key without a default.
void ReadConditions(Reader& reader, const toml::table& table, TaskParts& task) {
  const toml::node* conditions = table.get("conditions");
  const toml::node* conditions_bytes = table.get("conditions_bytes");
  std::string& text = task.source.conditions;
  if (conditions && conditions_bytes) {
    reader.Fail(*conditions_bytes, "conditions_bytes",
                base::Tr("stands for '{0}'; give only one of them", {"conditions"}));
  } else if (conditions) {
    if (auto bytes = ConditionBytes(reader, *conditions)) {
      if (bytes->size() > 0xFFFF)
        reader.Fail(*conditions, "conditions", base::Tr("is longer than 65535 bytes"));
      else
        text = *bytes;
    }
  } else if (conditions_bytes) {
    if (auto bytes = reader.Numbers(*conditions_bytes, "conditions_bytes", 0, 0, 255)) {
      if (bytes->size() > 0xFFFF)
        reader.Fail(*conditions_bytes, "conditions_bytes", base::Tr("is longer than 65535 bytes"));
      for (int b : *bytes) text.push_back(static_cast<char>(b));
    }
  } else {
    reader.Fail(table, "conditions", base::Tr("is missing: every task has its conditions"));
  }
}

// The chart's basis and background, the engines' steps and the drift.
void ReadChartAndEngines(Reader& reader, const toml::table& table, TaskParts& task) {
  lesson::TaskSource& s = task.source;
  const toml::node* chart = table.get("chart");
  const toml::node* unchecked_chart = table.get("unchecked_chart");
  if (chart && unchecked_chart)
    reader.Fail(*unchecked_chart, "unchecked_chart", base::Tr("stands for '{0}'; give only one of them", {"chart"}));
  else if (chart)
    ReadChart(reader, *chart, "chart", true, task);
  else if (unchecked_chart)
    ReadChart(reader, *unchecked_chart, "unchecked_chart", false, task);

  const std::pair<const char*, int> steps[] = {
      {"left_engine", offset::kLeftStepX}, {"right_engine", offset::kRightStepX}, {"drift", offset::kDriftX}};
  for (const auto& [key, at] : steps) {
    if (const toml::node* n = table.get(key)) {
      if (auto p = reader.Point(*n, key, -128, 127)) {
        SetSigned(s, at, p->first);
        SetSigned(s, at + 1, p->second);
      }
    }
  }

  if (const toml::node* n = table.get("background"))
    if (auto v = reader.Choice(*n, "background", {{"sea", 0}, {"paper", flag::kPaperBackground}}, 255))
      s.SetByte(offset::kBackground, static_cast<uint8_t>(*v));
}

// The bits of the flag bytes that the game does not read.
void ReadUnusedFlagBits(Reader& reader, const toml::table& table, FlagBytes& flags) {
  const struct {
    const char* key;
    uint8_t used;
    uint8_t* bits;
  } bytes[] = {{"unused_track_bits", kTrackBitsUsed, &flags.track},
               {"unused_mode_bits", kModeBitsUsed, &flags.mode},
               {"unused_instrument_bits", kInstrumentBitsUsed, &flags.instruments},
               {"unused_fuel_bits", kFuelBitsUsed, &flags.fuel}};
  for (const auto& b : bytes)
    if (const toml::node* n = table.get(b.key)) ReadUnusedBits(reader, *n, b.key, b.used, *b.bits);
}

// The track's colour, pupil steps or engines, and the aid.
void ReadModeAndAid(Reader& reader, const toml::table& table, FlagBytes& flags) {
  if (const toml::node* n = table.get("right_pupil_colour"))
    if (auto v = reader.Boolean(*n, "right_pupil_colour"); v && *v) flags.track |= flag::kRightPupilColour;
  if (const toml::node* n = table.get("mode"))
    if (auto v = reader.Choice(*n, "mode", {{"engines", 0}, {"pupils", flag::kPupilSteps}})) flags.mode |= *v;
  // The aid's two bits; the value 3 (no aid, like 0) only in its raw form.
  if (const toml::node* n = table.get("aid"))
    if (auto v = reader.Choice(*n, "aid", {{"none", 0}, {"pencil", flag::kPencilAid}, {"axes", flag::kAxesAid}}, 3))
      flags.mode |= *v;
}

// The coordinate tapes, the prediction, the tapes' origin and the grid.
void ReadInstruments(Reader& reader, const toml::table& table, FlagBytes& flags) {
  uint8_t& instruments = flags.instruments;
  // The tapes' two bits; the values 2 and 3 (no tapes) only as raw numbers.
  if (const toml::node* n = table.get("instruments")) {
    if (n->is_integer()) {
      if (auto v = reader.Integer(*n, "instruments", 0, 3)) instruments |= *v;
    } else if (auto v = reader.Boolean(*n, "instruments"); v && *v) {
      instruments |= flag::kInstrumentsShown;
    }
  }
  if (const toml::node* n = table.get("prediction"))
    if (auto v = reader.Boolean(*n, "prediction"); v && !*v) instruments |= flag::kNoPrediction;
  if (const toml::node* n = table.get("origin_by_home"))
    if (auto v = reader.Boolean(*n, "origin_by_home"); v && *v) instruments |= flag::kManualOrigin;
  if (const toml::node* n = table.get("grid"))
    if (auto v = reader.Boolean(*n, "grid"); v && *v) instruments |= flag::kGrid;
}

// Fuel: its amount puts it in use; an amount kept while it is not in use has
// its raw key. With fuel, the task goes on with itself (task `number`) when
// the tank runs dry, unless the teacher names another.
void ReadFuel(Reader& reader, const toml::table& table, int number, FlagBytes& flags, TaskParts& task) {
  lesson::TaskSource& s = task.source;
  const toml::node* fuel = table.get("fuel");
  const toml::node* unused_fuel = table.get("unused_fuel");
  if (fuel && unused_fuel) {
    reader.Fail(*unused_fuel, "unused_fuel", base::Tr("is the amount of a task without fuel; this task has 'fuel'"));
  } else if (fuel) {
    if (auto v = reader.Integer(*fuel, "fuel", 0, 255)) {
      flags.fuel |= flag::kFuelInUse;
      s.SetByte(offset::kFuelAmount, static_cast<uint8_t>(*v));
      task.fuel = true;
    }
  } else if (unused_fuel) {
    if (auto v = reader.Integer(*unused_fuel, "unused_fuel", 0, 255))
      s.SetByte(offset::kFuelAmount, static_cast<uint8_t>(*v));
  }
  const toml::node* out = table.get("fuel_out_task");
  const toml::node* unchecked_out = table.get("unchecked_fuel_out_task");
  // The field of a task without fuel, which the game never reads: the
  // spelling that a decompiled task without fuel needs for the byte to come
  // back, and that a check takes for no key of the teacher's.
  const toml::node* unused_out = table.get("unused_fuel_out_task");
  if (out && unchecked_out) {
    reader.Fail(*unchecked_out, "unchecked_fuel_out_task",
                base::Tr("stands for '{0}'; give only one of them", {"fuel_out_task"}));
  } else if (unused_out && (out || unchecked_out)) {
    reader.Fail(*unused_out, "unused_fuel_out_task",
                base::Tr("stands for '{0}'; give only one of them", {"fuel_out_task"}));
  } else if (unused_out && fuel) {
    reader.Fail(*unused_out, "unused_fuel_out_task",
                base::Tr("is the fuel-out task of a task without fuel; this task has 'fuel'"));
  } else if (unused_out) {
    if (auto v = reader.Integer(*unused_out, "unused_fuel_out_task", 0, 255))
      s.SetByte(offset::kFuelOutTask, static_cast<uint8_t>(*v));
  } else if (out || unchecked_out) {
    const toml::node& n = out ? *out : *unchecked_out;
    if (auto v = reader.Integer(n, out ? "fuel_out_task" : "unchecked_fuel_out_task", 0, 255)) {
      s.SetByte(offset::kFuelOutTask, static_cast<uint8_t>(*v));
      task.fuel_out_given = true;
      task.fuel_out_checked = out != nullptr;
      task.fuel_out_line = LineOf(n);
    }
  }
  if (task.fuel && !task.fuel_out_given) s.SetByte(offset::kFuelOutTask, static_cast<uint8_t>(number));
}

// The gauges: their range and the levels each cannot take.
void ReadGauges(Reader& reader, const toml::table& table, TaskParts& task) {
  if (const toml::node* n = table.get("thrust_range"))
    if (auto v = reader.Integer(*n, "thrust_range", 0, 255))
      task.source.SetByte(offset::kThrustRange, static_cast<uint8_t>(*v));
  if (const toml::node* n = table.get("left_disabled"))
    ReadDisabled(reader, *n, "left_disabled", offset::kLeftDisabledLevels, task);
  if (const toml::node* n = table.get("right_disabled"))
    ReadDisabled(reader, *n, "right_disabled", offset::kRightDisabledLevels, task);
}

// The record's bytes that the game does not read.
void ReadReserved(Reader& reader, const toml::table& table, TaskParts& task) {
  lesson::TaskSource& s = task.source;
  if (const toml::node* n = table.get("reserved")) {
    if (auto bytes = reader.Numbers(*n, "reserved", 0, 0, 255)) {
      if (bytes->size() > kRecordReserved)
        reader.Fail(*n, "reserved", base::Tr("holds at most 32 bytes"));
      else
        for (std::size_t i = 0; i < bytes->size(); ++i) s.SetByte(static_cast<int>(i), static_cast<uint8_t>((*bytes)[i]));
    }
  }
  if (const toml::node* n = table.get("reserved_byte"))
    if (auto v = reader.Integer(*n, "reserved_byte", 0, 255)) s.SetByte(kReservedByte, static_cast<uint8_t>(*v));
}

// The route: the points themselves; the file holds each one's displacement
// from the one before, starting at the world origin.
void ReadRoute(Reader& reader, const toml::table& table, TaskParts& task) {
  const toml::node* n = table.get("route");
  if (n == nullptr) return;
  const toml::array* points = n->as_array();
  if (points == nullptr) {
    reader.Fail(*n, "route", base::Tr("wants a list of points [x, y]"));
    return;
  }
  if (points->size() > static_cast<std::size_t>(lesson::kMaxRoutePoints)) {
    reader.Fail(*n, "route", base::Tr("has {0} points; a task holds at most 32", {std::to_string(points->size())}));
    return;
  }
  int x = 0, y = 0, index = 0;
  for (const toml::node& element : *points) {
    ++index;
    auto p = reader.Point(element, "route", -32768, 32767);
    if (!p) break;
    const int dx = p->first - x, dy = p->second - y;
    if (dx < -128 || dx > 127 || dy < -128 || dy > 127) {
      reader.Fail(element, "route",
                  base::Tr("point {0} lies more than 127 units from the point before it", {std::to_string(index)}));
      break;
    }
    task.source.route.push_back(lesson::RoutePoint{static_cast<int8_t>(dx), static_cast<int8_t>(dy)});
    x = p->first;
    y = p->second;
  }
}

// The bases, floating or hidden.
void ReadBases(Reader& reader, const toml::table& table, TaskParts& task) {
  const toml::node* n = table.get("bases");
  if (n == nullptr) return;
  const toml::array* bases = n->as_array();
  if (bases == nullptr) {
    reader.Fail(*n, "bases", base::Tr("wants a list of bases { at = [x, y] }"));
    return;
  }
  if (bases->size() > static_cast<std::size_t>(lesson::kMaxBases)) {
    reader.Fail(*n, "bases", base::Tr("has {0} bases; a task holds at most 32", {std::to_string(bases->size())}));
    return;
  }
  for (const toml::node& element : *bases) {
    const toml::table* base = element.as_table();
    if (base == nullptr || !base->contains("at")) {
      reader.Fail(element, "bases", base::Tr("wants { at = [x, y] }, with hidden = true for a submarine"));
      continue;
    }
    reader.RefuseUnknown(*base, {"at", "hidden", "unused_bits"});
    lesson::BaseEntry entry;
    if (auto p = reader.Point(*base->get("at"), "bases", -128, 127)) {
      entry.X = static_cast<int8_t>(p->first);
      entry.Y = static_cast<int8_t>(p->second);
    }
    if (const toml::node* u = base->get("unused_bits")) ReadUnusedBits(reader, *u, "bases", kBaseBitsUsed, entry.Flags);
    if (const toml::node* h = base->get("hidden"))
      if (auto v = reader.Boolean(*h, "bases"); v && *v) entry.Flags |= flag::kHiddenBase;
    task.source.bases.push_back(entry);
  }
}

TaskParts ReadTask(Reader& reader, const toml::table& table, int number) {
  TaskParts task;
  task.line = LineOf(table);
  lesson::TaskSource& s = task.source;
  reader.SetPlace(base::Tr("task {0}", {std::to_string(number)}));
  reader.RefuseUnknown(table, kTaskKeys);
  for (const auto& [key, value] : table) task.keys.insert(std::string(key.str()));

  s.SetBasis(kDefaultBasis[0], kDefaultBasis[1], kDefaultBasis[2], kDefaultBasis[3]);
  s.SetSteps(kDefaultLeft[0], kDefaultLeft[1], kDefaultRight[0], kDefaultRight[1], 0, 0);
  s.SetByte(offset::kThrustRange, kDefaultThrustRange);

  ReadConditions(reader, table, task);
  ReadChartAndEngines(reader, table, task);
  FlagBytes flags;
  ReadUnusedFlagBits(reader, table, flags);
  ReadModeAndAid(reader, table, flags);
  ReadInstruments(reader, table, flags);
  ReadFuel(reader, table, number, flags, task);
  ReadGauges(reader, table, task);
  ReadReserved(reader, table, task);
  s.SetByte(offset::kTrackFlags, flags.track);
  s.SetByte(offset::kModeFlags, flags.mode);
  s.SetByte(offset::kInstrumentFlags, flags.instruments);
  s.SetByte(offset::kFuelFlags, flags.fuel);
  ReadRoute(reader, table, task);
  ReadBases(reader, table, task);
  return task;
}

}  // namespace

std::string Diagnostic::Text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  if (!where.empty()) out += (out.empty() ? "" : ": ") + where;
  return out + (out.empty() ? "" : ": ") + message;
}

bool IsLessonText(const std::string& name) {
  if (name.size() < 5) return false;
  std::string end = name.substr(name.size() - 5);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".toml";
}

Compiled CompileLesson(std::string_view toml_text, const std::string& file_name) {
  Compiled result;
  // The parser's tables take many times the text's size: a text longer than
  // any lesson needs is not parsed at all.
  if (toml_text.size() > kLargestLessonText) {
    result.errors.push_back(Diagnostic{file_name, 0, "",
                                       base::Tr("the text has more than {0} bytes; a lesson text holds at most 1 MB",
                                                {std::to_string(kLargestLessonText)})});
    return result;
  }
  // A text saved with a byte order mark at its start is read without it.
  if (toml_text.substr(0, 3) == "\xEF\xBB\xBF") toml_text.remove_prefix(3);
  std::string ascii;
  if (std::optional<Diagnostic> fault = ToAsciiText(toml_text, file_name, ascii)) {
    result.errors.push_back(*fault);
    return result;
  }
  toml::parse_result parsed = toml::parse(ascii, file_name);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    result.errors.push_back(
        Diagnostic{file_name, static_cast<int>(error.source().begin.line), "", std::string(error.description())});
    return result;
  }
  const toml::table& root = parsed.table();
  Reader reader(file_name, result.errors);
  reader.RefuseUnknown(root, {"title", "reserved", "task"});

  std::string header(kHeaderReserved, '\0');
  const toml::node* title = root.get("title");
  const toml::node* reserved = root.get("reserved");
  if (title && reserved) {
    reader.Fail(*reserved, "reserved", base::Tr("stands for '{0}'; give only one of them", {"title"}));
  } else if (title) {
    if (auto text = reader.Text(*title, "title")) {
      if (text->size() > kHeaderReserved)
        reader.Fail(*title, "title",
                    base::Tr("has {0} characters; the lesson keeps 32", {std::to_string(text->size())}));
      else
        header.replace(0, text->size(), *text);
    }
  } else if (reserved) {
    if (auto bytes = reader.Numbers(*reserved, "reserved", 0, 0, 255)) {
      if (bytes->size() > kHeaderReserved) reader.Fail(*reserved, "reserved", base::Tr("holds at most 32 bytes"));
      for (std::size_t i = 0; i < bytes->size() && i < kHeaderReserved; ++i) header[i] = static_cast<char>((*bytes)[i]);
    }
  }

  std::vector<TaskParts> tasks;
  if (const toml::node* list = root.get("task")) {
    const toml::array* array = list->as_array();
    if (array == nullptr || !array->is_array_of_tables()) {
      reader.Fail(*list, "task", base::Tr("wants [[task]] tables, one per task"));
    } else if (array->size() > static_cast<std::size_t>(lesson::kMaxTasks)) {
      reader.Fail(*list, "task",
                  base::Tr("there are {0} tasks; a lesson holds at most 99", {std::to_string(array->size())}));
    } else {
      int number = 0;
      for (const toml::node& element : *array) tasks.push_back(ReadTask(reader, *element.as_table(), ++number));
    }
  } else {
    // The program would stop at once, at its first task.
    reader.Fail(0, "task", base::Tr("the lesson has no tasks: write a [[task]] table for each task"));
  }

  // The task to go on with when the fuel runs out must be one of the lesson.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const TaskParts& t = tasks[i];
    const int out = t.source.record.bytes[offset::kFuelOutTask];
    if (t.fuel && t.fuel_out_given && t.fuel_out_checked && (out < 1 || out > static_cast<int>(tasks.size()))) {
      reader.SetPlace(base::Tr("task {0}", {std::to_string(i + 1)}));
      reader.Fail(
          t.fuel_out_line, "fuel_out_task",
          base::Tr("task {0} is not in the lesson (1..{1})", {std::to_string(out), std::to_string(tasks.size())}));
    }
  }
  if (!result.errors.empty()) return result;

  std::vector<lesson::TaskSource> sources;
  for (TaskParts& t : tasks) {
    sources.push_back(std::move(t.source));
    result.keys.push_back(std::move(t.keys));
  }
  result.bytes = lesson::EncodeLesson(sources);
  std::copy(header.begin(), header.end(), result.bytes.begin() + 2);
  return result;
}

}  // namespace lesson_text
