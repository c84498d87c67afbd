// The instruments on a task's starting screen, set up by the real start of a
// task from a small lesson and a small resource file: the gauges, the fuel
// display and the tapes where the screen's plan puts them, untouched by the
// view's redraws, and nothing of them in a task that does not ask for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../shell/run_fixture.h"
#include "base/cp866.h"
#include "instrument_fixture.h"
#include "instruments/axes.h"
#include "instruments/instruments.h"
#include "instruments/thrust_gauge.h"
#include "instruments/value_display.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/screenshot.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "shell/prepare_task.h"
#include "shell/startup.h"
#include "simulation/task_loop.h"

namespace {

using namespace base::literals;
using insttest::AllIn;
using insttest::PixelReader;
using insttest::TextAt;

constexpr uint8_t kGrey = 7;  // the wait screen, under every instrument

lesson::TaskSource Task(uint8_t modes, uint8_t instruments, uint8_t fuel, uint8_t amount, uint8_t range,
                        uint32_t left_off = 0) {
  lesson::TaskSource t;
  t.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
  t.SetByte(44, modes).SetByte(45, instruments).SetByte(46, fuel).SetByte(47, amount).SetByte(49, 1);
  t.SetByte(50, range);
  for (int i = 0; i < 3; ++i) t.SetByte(51 + i, static_cast<uint8_t>(left_off >> (8 * i)));
  return t;
}

class InstrumentScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::WriteStartResources();
    host_ = std::make_unique<kvtest::HostScope>();
    shell::StartSubsystems("KVERTI.PCD");
  }
  void TearDown() override { host_.reset(); }

  void Load(const std::vector<lesson::TaskSource>& tasks) {
    ASSERT_TRUE(lesson::WriteLessonFile("TASKS.KVE", tasks));
    lesson_ = lesson::LoadLesson("TASKS.KVE");
    ASSERT_TRUE(lesson_.ok());
    shell::StartGraphicsForTasks();
  }

  // The screen as the pupil sees it now.
  static PixelReader Shot() {
    auto pixels = std::make_shared<std::vector<uint8_t>>(platform::CaptureScreen().pixels);
    return [pixels](int x, int y) { return (*pixels)[static_cast<std::size_t>(y * 640 + x)]; };
  }

  kvtest::ScratchFolder folder_;
  lesson::Lesson lesson_;
  std::unique_ptr<kvtest::HostScope> host_;
};

// Gauge boxes from screen row 79, 32 rows per level of range plus 31.
void ExpectGauge(const PixelReader& px, int left, int range) {
  const int bottom = 79 + 32 * range + 30;
  EXPECT_TRUE(AllIn(px, left, 79, left + 35, 79, 15));
  EXPECT_TRUE(AllIn(px, left, bottom, left + 35, bottom, 15));
  EXPECT_TRUE(AllIn(px, left, 79, left, bottom, 15));
  EXPECT_TRUE(AllIn(px, left + 35, 79, left + 35, bottom, 15));
  EXPECT_TRUE(AllIn(px, left, bottom + 1, left + 35, bottom + 1, kGrey));
  EXPECT_TRUE(AllIn(px, left - 1, 79, left - 1, bottom, kGrey));
  EXPECT_TRUE(TextAt(px, left + 2, 81, "Тяга"_cp, 2, 15, 6));
  EXPECT_TRUE(AllIn(px, left, 79 + 24 + 16 * range, left + 35, 79 + 24 + 16 * range, 15));
}

void ExpectFuel(const PixelReader& px, const std::string& number) {
  EXPECT_TRUE(AllIn(px, 280, 30, 351, 30, 13));
  EXPECT_TRUE(TextAt(px, 280, 31, " Топливо "_cp, 1, 0, 13));
  EXPECT_TRUE(AllIn(px, 280, 56, 351, 56, 13));
  EXPECT_TRUE(TextAt(px, 288, 40, number, 3, 15, 6));
  EXPECT_TRUE(AllIn(px, 279, 30, 279, 56, kGrey));
  EXPECT_TRUE(AllIn(px, 352, 30, 352, 56, kGrey));
  EXPECT_TRUE(AllIn(px, 280, 29, 351, 29, kGrey));
}

void ExpectTapesAtZero(const PixelReader& px) {
  for (int x : {0, 408}) {
    EXPECT_TRUE(AllIn(px, x, 25, x + 231, 25, 13));
    EXPECT_TRUE(AllIn(px, x, 56, x + 231, 56, 13));
    EXPECT_TRUE(AllIn(px, x, 25, x, 56, 13));
    EXPECT_TRUE(AllIn(px, x + 231, 25, x + 231, 56, 13));
    EXPECT_TRUE(TextAt(px, x + 8, 34, " -3  -2  -1  0   1   2   3 ", 2, 0, 6));
    EXPECT_EQ(px(x + 8 + 107, 26 + 4), 13) << "the marker's tip over the 0";
    EXPECT_TRUE(AllIn(px, x, 24, x + 231, 24, kGrey));
    EXPECT_TRUE(AllIn(px, x, 57, x + 231, 57, kGrey));
  }
}

TEST_F(InstrumentScreenTest, EngineTaskShowsGaugesFuelAndTapesWhereThePlanPutsThem) {
  Load({Task(2, 1, 1, 42, 3, 1u << 8), Task(16 | 1, 0, 0, 0, 3)});
  const simulation::Task model = shell::StartTaskScreen(lesson_, 1);
  const PixelReader px = Shot();
  ExpectGauge(px, 6, 3);
  ExpectGauge(px, 598, 3);
  ExpectFuel(px, " 42");
  ExpectTapesAtZero(px);
  // Level 0 of the left engine is disabled: it starts at +1 and shows its bar.
  EXPECT_EQ(instruments::Level(instruments::Engine::kLeft), 1);
  EXPECT_EQ(instruments::Level(instruments::Engine::kRight), 0);
  EXPECT_EQ(px(6 + 26, 79 + 24 + 32), 11);
  EXPECT_EQ(px(598 + 26, 79 + 24 + 32), 6);
  EXPECT_EQ(model.Level(simulation::Engine::kLeft), 1);
  EXPECT_EQ(model.Fuel(), 42);
  EXPECT_EQ(instruments::FuelDisplay().Value(), 42);
  // The axes stand at the world origin, chart (0, 0) = screen (320, 240).
  EXPECT_EQ(model.Aim(), (simulation::WorldPoint{0, 0}));
  EXPECT_EQ(px(320, 100), 13);
  EXPECT_EQ(px(100, 240), 13);
  EXPECT_EQ(model.Origin(), (simulation::Cell{0, 0}));
  // The view's frame lies between the gauges.
  EXPECT_TRUE(AllIn(px, 47, 79, 592, 79, 15));
  EXPECT_TRUE(AllIn(px, 42, 79, 46, 400, kGrey));
  EXPECT_TRUE(AllIn(px, 593, 79, 597, 400, kGrey));

  // Scrolling redraws the view in full; the instruments stay as they were.
  seaview::PageView(seaview::kPageDown);
  const PixelReader scrolled = Shot();
  ExpectGauge(scrolled, 6, 3);
  ExpectGauge(scrolled, 598, 3);
  ExpectFuel(scrolled, " 42");
  ExpectTapesAtZero(scrolled);
}

TEST_F(InstrumentScreenTest, PupilStepTaskWithoutFuelOrTapesShowsNoInstrument) {
  Load({Task(2, 1, 1, 42, 3), Task(16 | 1, 0, 0, 9, 3)});
  shell::StartTaskScreen(lesson_, 1);
  const simulation::Task model = shell::StartTaskScreen(lesson_, 2);
  const PixelReader px = Shot();
  EXPECT_TRUE(AllIn(px, 0, 0, 639, 78, kGrey));
  EXPECT_TRUE(AllIn(px, 0, 79, 46, 479, kGrey));
  EXPECT_TRUE(AllIn(px, 593, 79, 639, 479, kGrey));
  // The pencil is the prediction.
  EXPECT_EQ(model.Aim(), (simulation::WorldPoint{0, 1}));
}

TEST_F(InstrumentScreenTest, RangeAboveEightGivesTheTallestGaugesAndFuelZeroShowsZero) {
  Load({Task(1, 1, 1, 0, 12)});
  const simulation::Task model = shell::StartTaskScreen(lesson_, 1);
  const PixelReader px = Shot();
  ExpectGauge(px, 6, 8);
  ExpectGauge(px, 598, 8);
  EXPECT_TRUE(AllIn(px, 6, 366, 41, 479, kGrey));
  ExpectFuel(px, "  0");
  ExpectTapesAtZero(px);
  EXPECT_EQ(model.Aim().y, 1);
}

TEST_F(InstrumentScreenTest, APendingLineDoesNotSurviveTheStartOfATask) {
  Load({Task(2, 0, 0, 0, 3)});
  simulation::Task model = shell::StartTaskScreen(lesson_, 1);
  simulation::CarryOut(model.Do(simulation::Command::kUserLine), model);
  ASSERT_TRUE(model.LinePending());
  model = shell::StartTaskScreen(lesson_, 1);
  EXPECT_FALSE(model.LinePending());
  // The next move of the axes draws no guide.
  simulation::CarryOut(model.Do(simulation::Command::kAimRight), model);
  EXPECT_EQ(model.Aim(), (simulation::WorldPoint{1, 0}));
  for (int i = 0; i < seaview::ItemCount(); ++i) EXPECT_NE(seaview::ItemAt(i).Group, seaview::kGuideGroup);
}

}  // namespace
