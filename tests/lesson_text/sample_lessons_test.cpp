// The sample lessons that come with the program: each compiles without a
// fault or a warning into the file the build put in bin/lessons/, comes back
// from it unchanged, and together they show every kind of task the program
// has. The demo lesson keeps the three tasks that the end-to-end run solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lesson/task.h"
#include "lesson_text/lesson_check.h"
#include "lesson_text/lesson_text.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, including line ends, so the result can be compared with compiled
// data. A file that cannot be opened gives an empty string, not an error, and shows up later as a
// failed comparison or parse.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> SampleTexts() {
  std::vector<fs::path> texts;
  for (const auto& entry : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "lessons"))
    if (entry.path().extension() == ".toml") texts.push_back(entry.path());
  // A folder is listed in no fixed order; sorting makes the lessons run, and fail, in the same
  // order each time.
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::vector<uint8_t> Built(const std::string& stem) {
  const std::string text = ReadText(fs::path(KV_BINARY_DIR) / "bin" / "lessons" / (stem + ".kve"));
  // Each char is converted to uint8_t on its own, so a char of -1 becomes 255 and compares equal
  // to the compiler's byte.
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(SampleLessons, EachCompilesWithoutWarningsIntoTheBuiltFileAndComesBack) {
  const std::vector<fs::path> texts = SampleTexts();
  // Without this an empty folder would pass, since the loop would check nothing.
  ASSERT_FALSE(texts.empty());
  for (const fs::path& path : texts) {
    const std::string stem = path.stem().string();
    const lesson_text::Compiled compiled = lesson_text::CompileLesson(ReadText(path), path.string());
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // error list here.
    ASSERT_TRUE(compiled.ok()) << compiled.errors.front().Text();
    EXPECT_EQ(compiled.bytes, Built(stem)) << stem;
    const lesson_text::CheckResult check = lesson_text::CheckLesson(compiled.bytes);
    EXPECT_TRUE(check.ok()) << stem;
    for (const std::string& w : check.warnings) ADD_FAILURE() << stem << ": " << w;
    const lesson_text::Decompiled back = lesson_text::DecompileLesson(compiled.bytes);
    ASSERT_TRUE(back.ok()) << stem;
    EXPECT_EQ(lesson_text::CompileLesson(back.text, stem).bytes, compiled.bytes) << stem;
  }
}

// Every mode of the program is shown by at least one task of the samples.
TEST(SampleLessons, TogetherTheyUseEveryMode) {
  std::map<std::string, int> seen;
  for (const fs::path& path : SampleTexts()) {
    const std::vector<uint8_t> bytes = Built(path.stem().string());
    const lesson::Lesson lesson = lesson::ParseLesson(bytes);
    ASSERT_TRUE(lesson.ok()) << path;
    for (unsigned n = 1; n <= lesson.TaskCount(); ++n) {
      lesson::Task t;
      ASSERT_EQ(lesson::SelectTask(lesson, n, t), lesson::LessonError::kNone);
      const lesson::TaskModes& m = t.modes;
      const lesson::TaskRecord& r = t.record;
      bool hidden = false, floating = false;
      for (int b = 0; b < t.base_count; ++b) (t.bases[b].Hidden() ? hidden : floating) = true;
      const bool engines = !m.PupilStepMode;
      const std::map<std::string, bool> features = {
          {"engine mode", engines},
          {"pupil steps", m.PupilStepMode},
          {"pencil with prediction", engines && m.PencilAid && m.PredictionRequired},
          {"axes with prediction (and user lines)", engines && m.AxesAid && m.PredictionRequired},
          {"a route", m.RouteTask},
          {"floating bases", m.BasesTask && floating},
          {"hidden bases", m.BasesTask && hidden},
          {"fuel with refuelling at bases", m.FuelInUse && m.BasesTask},
          {"tapes, origin moved by the bases", m.InstrumentsShown && !m.ManualOrigin && m.BasesTask},
          {"tapes, origin moved by Home", m.InstrumentsShown && m.ManualOrigin},
          {"the grid", m.GridShown && m.PupilStepMode},
          {"an oblique chart", r.XUnitDx() * r.YUnitDx() + r.XUnitDy() * r.YUnitDy() != 0},
          {"squared paper", r.Background() == lesson::flag::kPaperBackground},
          {"a drift", r.DriftX() != 0 || r.DriftY() != 0},
      };
      for (const auto& [name, on] : features) seen[name] += on ? 1 : 0;
    }
  }
  for (const auto& [name, count] : seen) EXPECT_GT(count, 0) << "no sample lesson has " << name;
}

// The demo lesson as the program loads it: a route, bases on an oblique
// chart and two pupils on squared paper, with the steps and levels that its
// end-to-end run presses.
TEST(DemoLesson, LoadsAsARouteABasesAndAPupilStepTask) {
  const std::vector<uint8_t> bytes = Built("demo");
  const lesson::Lesson lesson = lesson::ParseLesson(bytes);
  ASSERT_TRUE(lesson.ok());
  ASSERT_EQ(lesson.TaskCount(), 3);
  lesson::Task t;

  ASSERT_EQ(lesson::SelectTask(lesson, 1, t), lesson::LessonError::kNone);
  EXPECT_TRUE(t.modes.RouteTask);
  EXPECT_FALSE(t.modes.PupilStepMode);
  EXPECT_TRUE(t.modes.FuelInUse);
  EXPECT_EQ(t.record.FuelAmount(), 10);
  EXPECT_EQ(t.record.ThrustRange(), 3);
  EXPECT_EQ(t.route_point_count, 3);

  ASSERT_EQ(lesson::SelectTask(lesson, 2, t), lesson::LessonError::kNone);
  EXPECT_TRUE(t.modes.BasesTask);
  EXPECT_EQ(t.record.YUnitDx(), 10);
  EXPECT_EQ(t.record.YUnitDy(), -17);
  EXPECT_EQ(t.record.FuelOutTask(), 2);
  for (int i = 0; i < t.base_count; ++i) EXPECT_FALSE(t.bases[i].Hidden());

  ASSERT_EQ(lesson::SelectTask(lesson, 3, t), lesson::LessonError::kNone);
  EXPECT_TRUE(t.modes.PupilStepMode);
  EXPECT_TRUE(t.modes.GridShown);
  EXPECT_FALSE(t.modes.FuelInUse);
  EXPECT_EQ(t.record.FuelOutTask(), 0);
  EXPECT_EQ(t.record.TrackFlags(), lesson::flag::kRightPupilColour);
  EXPECT_EQ(t.record.LeftStepX(), 2);
  EXPECT_EQ(t.record.RightStepY(), 2);
  
}

}  // namespace
