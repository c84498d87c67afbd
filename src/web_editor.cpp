// The lesson editor's calls into the program (page/editor.html): the editor
// keeps the lesson as the bytes of a lesson file and edits its task records;
// the program compiles, loads, decompiles and checks those bytes, draws a
// task's start screen as kvtool preview does, and maps between the screen
// and the task's world, so that the page re-implements none of it.
//
// Every call answers through the reply (a text) and the data (bytes), kept
// until the next call: the page copies them out at once.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "lesson/geometry.h"
#include "lesson/task.h"
#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"
#include "platform/files.h"
#include "platform/vga.h"
#include "seaview/chart.h"
#include "shell/exit.h"
#include "shell/task_preview.h"

namespace {

// The name under which the edited lesson is provided to the loader.
constexpr const char* kEditedLesson = "/kverti/editor/edited.kve";
constexpr const char* kResourceFile = "/kverti/KVERTI.PCD";
// Larger lesson texts are refused before they are parsed, as the program's
// page refuses them.
constexpr int kLargestLessonText = 1 << 20;
// The catalogs of kvtool's texts, packed in as kvtool finds them beside itself.
constexpr const char* kLocaleFolder = "/kverti/locale/";
constexpr std::size_t kLargestCatalog = 4u << 20;

// The catalog of the page's language, which the texts go through; none for
// English.
std::optional<base::MessageCatalog> g_catalog;

std::string g_reply;
std::vector<uint8_t> g_data;
std::vector<uint32_t> g_pixels(static_cast<std::size_t>(platform::vga::kScreenWidth) * platform::vga::kScreenHeight);
// Where the view stood when the last preview was drawn.
int g_view_x = 0;
int g_view_y = 0;

std::vector<uint8_t> Bytes(const uint8_t* data, int size) {
  return size > 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

lesson::TaskRecord RecordAt(const uint8_t* bytes) {
  lesson::TaskRecord record;
  for (int i = 0; i < lesson::kRecordBytes; ++i) record.bytes[i] = bytes[i];
  return record;
}

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Whether the bytes load as a lesson; the loader's message (UTF-8) in the
// reply when not.
bool Loads(const lesson::Lesson& lesson) {
  if (lesson.ok()) return true;
  g_reply = base::ToUtf8(lesson::LessonErrorMessage(lesson.error));
  return false;
}

}  // namespace

extern "C" {

// The layout of the task record and the lesson's limits, as JSON: the page
// edits the records through these and no numbers of its own.
const char* kv_editor_layout() {
  namespace o = lesson::offset;
  namespace f = lesson::flag;
  const std::pair<const char*, int> fields[] = {
      {"recordBytes", lesson::kRecordBytes},
      {"maxTasks", lesson::kMaxTasks},
      {"maxBases", lesson::kMaxBases},
      {"maxRoutePoints", lesson::kMaxRoutePoints},
      {"maxThrustRange", lesson::kMaxThrustRange},
      {"xUnitDx", o::kXUnitDx},
      {"xUnitDy", o::kXUnitDy},
      {"yUnitDx", o::kYUnitDx},
      {"yUnitDy", o::kYUnitDy},
      {"leftStepX", o::kLeftStepX},
      {"leftStepY", o::kLeftStepY},
      {"rightStepX", o::kRightStepX},
      {"rightStepY", o::kRightStepY},
      {"driftX", o::kDriftX},
      {"driftY", o::kDriftY},
      {"background", o::kBackground},
      {"trackFlags", o::kTrackFlags},
      {"modeFlags", o::kModeFlags},
      {"instrumentFlags", o::kInstrumentFlags},
      {"fuelFlags", o::kFuelFlags},
      {"fuelAmount", o::kFuelAmount},
      {"fuelOutTask", o::kFuelOutTask},
      {"thrustRange", o::kThrustRange},
      {"leftDisabledLevels", o::kLeftDisabledLevels},
      {"rightDisabledLevels", o::kRightDisabledLevels},
      {"conditionsLength", o::kConditionsLength},
      {"baseCount", o::kBaseCount},
      {"routePointCount", o::kRoutePointCount},
      {"paperBackground", f::kPaperBackground},
      {"rightPupilColour", f::kRightPupilColour},
      {"aidMask", f::kAidMask},
      {"pencilAid", f::kPencilAid},
      {"axesAid", f::kAxesAid},
      {"pupilSteps", f::kPupilSteps},
      {"instrumentsMask", f::kInstrumentsMask},
      {"instrumentsShown", f::kInstrumentsShown},
      {"noPrediction", f::kNoPrediction},
      {"manualOrigin", f::kManualOrigin},
      {"grid", f::kGrid},
      {"fuelInUse", f::kFuelInUse},
      {"hiddenBase", f::kHiddenBase},
      {"screenWidth", platform::vga::kScreenWidth},
      {"screenHeight", platform::vga::kScreenHeight},
      {"viewScreenX", seaview::kViewScreenX},
      {"viewScreenY", seaview::kViewScreenY},
      {"viewWidth", seaview::kViewWidth},
      {"viewHeight", seaview::kViewHeight},
      {"minScroll", seaview::kMinScrollStep},
      {"maxScroll", seaview::kMaxScrollStep},
  };
  g_reply = "{";
  for (const auto& [name, value] : fields)
    g_reply += (g_reply.size() > 1 ? "," : "") + JsonText(name) + ":" + std::to_string(value);
  // The code page's characters, byte by byte, for the conditions and the title.
  g_reply += ",\"codePage\":[";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    g_reply += (b ? "," : "") + JsonText(base::ToUtf8(std::string_view(&c, 1)));
  }
  g_reply += "]}";
  return g_reply.c_str();
}

const char* kv_editor_reply() { return g_reply.c_str(); }
const uint8_t* kv_editor_data() { return g_data.data(); }
int kv_editor_data_size() { return static_cast<int>(g_data.size()); }

// Compiles a lesson text (UTF-8) as kvtool lesson compile does: 1 with the
// lesson file's bytes in the data, 0 with the faults in the reply, one a line.
int kv_editor_compile(const uint8_t* text, int size, const char* file_name) {
  g_reply.clear();
  g_data.clear();
  if (size > kLargestLessonText) {
    g_reply = std::string(file_name) + ": " +
              base::Tr("the text has more than {0} bytes; a lesson text holds at most 1 MB",
                       {std::to_string(kLargestLessonText)}) +
              "\n";
    return 0;
  }
  const lesson_text::Compiled compiled =
      lesson_text::CompileLesson(std::string_view(reinterpret_cast<const char*>(text), size > 0 ? size : 0), file_name);
  for (const lesson_text::Diagnostic& d : compiled.errors) g_reply += d.Text() + "\n";
  if (!compiled.ok()) return 0;
  g_data = compiled.bytes;
  return 1;
}

// Whether the bytes are a lesson the program loads: 0 with the loader's
// message in the reply when not.
int kv_editor_load(const uint8_t* bytes, int size) {
  g_reply.clear();
  return Loads(lesson::ParseLesson(Bytes(bytes, size))) ? 1 : 0;
}

// The lesson text of the bytes, as kvtool lesson decompile writes it, in the
// reply: 1, or 0 with why the bytes are not a lesson.
int kv_editor_decompile(const uint8_t* bytes, int size) {
  const lesson_text::Decompiled decompiled = lesson_text::DecompileLesson(Bytes(bytes, size));
  g_reply = decompiled.ok() ? decompiled.text : decompiled.error;
  return decompiled.ok() ? 1 : 0;
}

// The language of the page ("ru", "en"): the check's warnings and the
// compiler's faults come in it, from the catalog that kvtool's texts go
// through. 1 when its catalog is there (or none is needed), 0 when not, and
// the texts stay English.
int kv_editor_language(const char* language) {
  g_catalog.reset();
  const std::string name(language);
  if (name == "en") {
    base::SetMessageCatalog(std::nullopt);
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (name.find_first_of("/\\.") == std::string::npos &&
      platform::files::ReadWholeFile(kLocaleFolder + name + "/LC_MESSAGES/kvtool.mo", kLargestCatalog, bytes) ==
          platform::files::ReadResult::kRead)
    g_catalog = base::MessageCatalog::Parse(bytes);
  base::SetMessageCatalog(g_catalog);
  return g_catalog ? 1 : 0;
}

// kvtool lesson check of the bytes, as JSON: { "error": ..., "warnings":
// [{ "text": ..., "place": ... }] }, the text in the page's language, the
// place the same warning's English words, which the page reads for the task,
// leg or base it stands at. The two come from two runs of the same check,
// whose warnings come in the same order.
const char* kv_editor_check(const uint8_t* bytes, int size) {
  const std::vector<uint8_t> lesson = Bytes(bytes, size);
  const lesson_text::CheckResult result = lesson_text::CheckLesson(lesson);
  std::vector<std::string> places = result.warnings;
  if (g_catalog) {
    base::SetMessageCatalog(std::nullopt);
    places = lesson_text::CheckLesson(lesson).warnings;
    base::SetMessageCatalog(g_catalog);
  }
  g_reply = "{\"error\":" + JsonText(result.error) + ",\"warnings\":[";
  for (std::size_t i = 0; i < result.warnings.size(); ++i) {
    g_reply += (i ? "," : "") + std::string("{\"text\":") + JsonText(result.warnings[i]) +
               ",\"place\":" + JsonText(i < places.size() ? places[i] : std::string()) + "}";
  }
  g_reply += "]}";
  return g_reply.c_str();
}

// Draws the start screen of task `task` of the lesson as kvtool preview does
// (scrolled `scroll` steps, with the conditions box when `conditions`) into
// the picture that kv_editor_pixels gives: 640 x 480 pixels 0x00RRGGBB.
// 1 when drawn; 0 with the reason in the reply.
int kv_editor_preview(const uint8_t* bytes, int size, int task, int scroll, int conditions) {
  g_reply.clear();
  const lesson::Lesson lesson = lesson::ParseLesson(Bytes(bytes, size));
  if (!Loads(lesson)) return 0;
  std::string problem;
  try {
    const shell::TaskPreviewRequest request{kResourceFile, kEditedLesson, &lesson, task, scroll, conditions != 0};
    problem = shell::DrawTaskPreview(request, [](std::string&) {
      platform::vga::RenderRgb(g_pixels.data());
      return true;
    });
  } catch (const shell::ProgramExit&) {
    problem = "the program ended";
  }
  g_view_x = seaview::ViewX();
  g_view_y = seaview::ViewY();
  g_reply = problem;
  return problem.empty() ? 1 : 0;
}

const uint32_t* kv_editor_pixels() { return g_pixels.data(); }

// The screen pixel of a world point of the task whose 61-byte record is at
// `record`, in the view of the last preview: out[0], out[1].
void kv_editor_world_to_screen(const uint8_t* record, double x, double y, int* out) {
  const lesson::ChartPoint p = lesson::WorldToChart(RecordAt(record), x, y);
  out[0] = p.x - g_view_x + seaview::kViewScreenX;
  out[1] = p.y - g_view_y + seaview::kViewScreenY;
}

// The world point under a screen pixel: out[0], out[1]; 0 when the chart's
// steps are parallel and no point is there.
int kv_editor_screen_to_world(const uint8_t* record, int sx, int sy, float* out) {
  const int px = sx - seaview::kViewScreenX + g_view_x;
  const int py = sy - seaview::kViewScreenY + g_view_y;
  return lesson::ChartToWorld(RecordAt(record), lesson::SaturateToInt16(px), lesson::SaturateToInt16(py), out[0],
                              out[1])
             ? 1
             : 0;
}

// A chart pixel and the screen pixel it shows at, both ways.
void kv_editor_chart_to_screen(int px, int py, int* out) {
  out[0] = px - g_view_x + seaview::kViewScreenX;
  out[1] = py - g_view_y + seaview::kViewScreenY;
}
void kv_editor_screen_to_chart(int sx, int sy, int* out) {
  out[0] = sx - seaview::kViewScreenX + g_view_x;
  out[1] = sy - seaview::kViewScreenY + g_view_y;
}

}  // extern "C"
