// The demo lesson: it loads with the program's own loader into the three
// kinds of task it is meant to show, its conditions fit the message box, and
// every task can be solved with the steps and thrust levels it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../tools/make_lessons/demo_lesson.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "base/cp866.h"

namespace {

// Whole numbers (a, b) with a * left + b * right = target, by Cramer's rule.
bool Combination(int lx, int ly, int rx, int ry, int tx, int ty, int& a, int& b) {
  const int det = lx * ry - ly * rx;
  if (det == 0) return false;
  const int na = tx * ry - ty * rx;
  const int nb = lx * ty - ly * tx;
  if (na % det != 0 || nb % det != 0) return false;
  a = na / det;
  b = nb / det;
  return true;
}

}  // namespace

TEST(DemoLesson, LoadsAsARouteABasesAndAPupilStepTask) {
  const std::vector<uint8_t> bytes = lesson::EncodeLesson(demo_lesson::DemoLesson());
  lesson::ResetLesson();
  ASSERT_EQ(lesson::ParseLesson(bytes.data(), bytes.size()), lesson::LessonError::kNone);
  ASSERT_EQ(lesson::TaskCount(), 3);

  ASSERT_EQ(lesson::SelectTask(1), lesson::LessonError::kNone);
  EXPECT_TRUE(lesson::Modes().RouteTask);
  EXPECT_FALSE(lesson::Modes().PupilStepMode);
  EXPECT_EQ(lesson::Record().XUnitDx(), 20);
  EXPECT_EQ(lesson::Record().YUnitDy(), -20);
  EXPECT_NE(lesson::Record().Background(), 2);

  ASSERT_EQ(lesson::SelectTask(2), lesson::LessonError::kNone);
  EXPECT_TRUE(lesson::Modes().BasesTask);
  EXPECT_FALSE(lesson::Modes().PupilStepMode);
  EXPECT_EQ(lesson::Record().XUnitDx(), 20);
  EXPECT_EQ(lesson::Record().XUnitDy(), 0);
  EXPECT_EQ(lesson::Record().YUnitDx(), 10);
  EXPECT_EQ(lesson::Record().YUnitDy(), -17);
  for (int i = 0; i < lesson::Current().base_count; ++i) EXPECT_FALSE(lesson::Current().bases[i].Hidden());

  ASSERT_EQ(lesson::SelectTask(3), lesson::LessonError::kNone);
  EXPECT_TRUE(lesson::Modes().PupilStepMode);
  EXPECT_TRUE(lesson::Modes().GridShown);
  EXPECT_TRUE(lesson::Modes().BasesTask);
  EXPECT_EQ(lesson::Record().Background(), 2);
  lesson::ResetLesson();
}

TEST(DemoLesson, ConditionsFitTheMessageBoxInCodePage866) {
  for (size_t t = 0; t < demo_lesson::DemoTasks().size(); ++t) {
    const demo_lesson::DemoTask& task = demo_lesson::DemoTasks()[t];
    EXPECT_FALSE(task.conditions.empty()) << "task " << t + 1;
    EXPECT_LE(task.conditions.size(), 28u) << "task " << t + 1;
    for (std::string_view line : task.conditions) {
      const std::string cp866 = base::FromUtf8(line);
      // The box cuts lines at 39 characters; a '?' is a character that code
      // page 866 does not have.
      EXPECT_LE(cp866.size(), 39u) << line;
      EXPECT_EQ(cp866.find('?'), std::string::npos) << line;
      EXPECT_EQ(base::ToUtf8(cp866), line);
    }
  }
}

TEST(DemoLesson, EveryLegAndEveryBaseCanBeReached) {
  for (size_t t = 0; t < demo_lesson::DemoTasks().size(); ++t) {
    const demo_lesson::DemoTask& task = demo_lesson::DemoTasks()[t];
    const auto& s = task.steps;
    // A route leg is sailed in one launch: both levels within the gauges.
    int x = 0, y = 0;
    for (const lesson::RoutePoint& leg : task.route) {
      int left = 0, right = 0;
      ASSERT_TRUE(Combination(s[0], s[1], s[2], s[3], leg.Dx - s[4], leg.Dy - s[5], left, right))
          << "task " << t + 1 << ", leg to " << x + leg.Dx << "," << y + leg.Dy;
      EXPECT_LE(std::abs(left), task.thrust_range) << "task " << t + 1;
      EXPECT_LE(std::abs(right), task.thrust_range) << "task " << t + 1;
      x += leg.Dx;
      y += leg.Dy;
    }
    // A base is reached in any number of moves (or steps); without drift
    // that needs whole numbers of each engine's step.
    for (const lesson::BaseEntry& base : task.bases) {
      int left = 0, right = 0;
      EXPECT_TRUE(s[4] == 0 && s[5] == 0) << "task " << t + 1 << ": the check assumes no drift";
      EXPECT_TRUE(Combination(s[0], s[1], s[2], s[3], base.X, base.Y, left, right))
          << "task " << t + 1 << ", base " << int{base.X} << "," << int{base.Y};
    }
  }
}
