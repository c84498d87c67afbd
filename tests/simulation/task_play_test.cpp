// A task as it is played, in the program itself: what a move leaves on the
// chart (the ship's mark at its new point, the thick red track, a sailed leg
// hidden, the bases' marks), the tapes with and without the Home key, the
// erasing and showing of lines, and the submarine under the ship.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "base/colours.h"
#include "instruments/coordinate_tape.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/vga.h"
#include "seaview/chart.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/exit.h"
#include "shell/prepare_task.h"
#include "shell/startup.h"
#include "simulation/model/task_model.h"
#include "simulation/task_loop.h"
#include "support/keyboard_driver.h"

namespace {

namespace fs = std::filesystem;
namespace flag = lesson::flag;
namespace offset = lesson::offset;

lesson::TaskSource Task() {
  lesson::TaskSource t;
  t.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(offset::kThrustRange, 3);
  return t;
}

// The program started as for a lesson, with every message box closed by the
// next key of the script (Esc).
class TaskPlay : public ::testing::Test {
 protected:
  TaskPlay() : host_(Escapes()) {}
  static std::string Escapes() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "Esc ";
    return s;
  }
  void Start(const lesson::TaskSource& task) {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(lesson::WriteLessonFile("LESSON.KVE", {task}));
    shell::StartSubsystems("KVERTI.PCD");
    support::InstallKeyboard();
    lesson_ = shell::LoadLessonOrExit("LESSON");
    shell::StartGraphicsForTasks();
    model_.emplace(shell::StartTaskScreen(lesson_, 1));
  }
  // Carries out the commands as the task loop does.
  void Do(std::initializer_list<simulation::Command> commands) {
    for (simulation::Command c : commands) simulation::CarryOut(model_->Do(c), *model_);
  }
  // A launch with these levels, set from the gauges' start at 0.
  void Launch(int l, int r) {
    using simulation::Command;
    for (int i = 0; i < std::abs(l); ++i) Do({l > 0 ? Command::kLeftUp : Command::kLeftDown});
    for (int i = 0; i < std::abs(r); ++i) Do({r > 0 ? Command::kRightUp : Command::kRightDown});
    Do({Command::kLaunch});
    for (int i = 0; i < std::abs(l); ++i) Do({l > 0 ? Command::kLeftDown : Command::kLeftUp});
    for (int i = 0; i < std::abs(r); ++i) Do({r > 0 ? Command::kRightDown : Command::kRightUp});
  }
  void TearDown() override {
    try {
      shell::AbortWithMessage("Ok.");
    } catch (const shell::ProgramExit&) {
    }
  }
  // The colour on the screen of a chart pixel in the view.
  static uint8_t OnScreen(int px, int py) {
    const int x = seaview::kViewScreenX + px - seaview::ViewX();
    const int row = seaview::kViewScreenY + py - seaview::ViewY();
    return platform::vga::PixelColour(static_cast<uint16_t>((row + 330) * 80 + x / 8), 7 - x % 8);
  }
  static std::vector<const seaview::SegmentItem*> Group(uint8_t group) {
    std::vector<const seaview::SegmentItem*> out;
    for (int i = 0; i < seaview::ItemCount(); ++i) {
      const auto* s = dynamic_cast<const seaview::SegmentItem*>(&seaview::ItemAt(i));
      if (s != nullptr && s->Group == group) out.push_back(s);
    }
    return out;
  }

  kvtest::ScratchFolder folder_;
  lesson::Lesson lesson_;
  kvtest::HostScope host_;
  std::optional<simulation::Task> model_;
};

TEST_F(TaskPlay, AMoveLeavesTheShipAtItsPointAndAThickRedTrackAndHidesTheSailedLeg) {
  lesson::TaskSource task = Task();
  task.route = {{3, 0}, {0, 2}};
  Start(task);
  ASSERT_FALSE(seaview::FindSegment(seaview::kRouteGroup, 1)->Hidden);
  Launch(3, 0);

  int16_t x = 0, y = 0;
  ASSERT_TRUE(seaview::FindMark(lesson::kShipSprite, x, y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(model_->ShipCell().X, 3);
  const auto track = Group(seaview::kTrackGroup);
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(track[0]->Colour, base::colour::kRed);
  EXPECT_EQ(track[0]->Thickness, seaview::kThick);
  // The track shows where the leg lay, three rows thick; the leg itself is hidden.
  EXPECT_TRUE(seaview::FindSegment(seaview::kRouteGroup, 1)->Hidden);
  EXPECT_FALSE(seaview::FindSegment(seaview::kRouteGroup, 2)->Hidden);
  for (int dy : {-1, 0, 1}) EXPECT_EQ(OnScreen(25, dy), base::colour::kRed) << dy;
  EXPECT_FALSE(model_->RemainingLegs().test(1));
  EXPECT_TRUE(model_->RemainingLegs().test(2));
}

TEST_F(TaskPlay, DelHidesTheTrackAndErasesTheLinesAndInsShowsTheTrackAgain) {
  lesson::TaskSource task = Task();
  task.SetByte(offset::kModeFlags, flag::kPencilAid);
  task.SetByte(offset::kInstrumentFlags, flag::kNoPrediction);
  Start(task);
  Do({simulation::Command::kAimRight});
  Launch(3, 0);
  EXPECT_EQ(Group(seaview::kUserLineGroup).size(), 1u);
  EXPECT_EQ(OnScreen(25, 0), base::colour::kRed);
  Do({simulation::Command::kEraseLines});
  EXPECT_NE(OnScreen(25, 0), base::colour::kRed);
  EXPECT_TRUE(Group(seaview::kUserLineGroup).empty());
  Launch(-1, 0);  // a move after Del draws its track again
  EXPECT_EQ(OnScreen(50, 0), base::colour::kRed);
  EXPECT_NE(OnScreen(25, 0), base::colour::kRed);
  Do({simulation::Command::kShowTrack});
  EXPECT_EQ(OnScreen(25, 0), base::colour::kRed);
}

TEST_F(TaskPlay, TheTapesCountFromTheOriginThatBasesOrHomeSet) {
  for (const bool manual : {false, true}) {
    lesson::TaskSource task = Task();
    task.SetByte(offset::kInstrumentFlags, flag::kInstrumentsShown | (manual ? flag::kManualOrigin : 0));
    task.bases = {{2, 0, 0}, {9, 9, 0}};
    Start(task);
    Launch(2, 0);  // onto base 1
    Launch(1, 1);
    const int16_t tx = instruments::TapeState(instruments::Tape::kX).value;
    const int16_t ty = instruments::TapeState(instruments::Tape::kY).value;
    Do({simulation::Command::kResetOrigin});
    if (manual) {
      // Bases leave the origin alone; Home puts it under the ship.
      EXPECT_EQ(tx, 3);
      EXPECT_EQ(ty, 1);
      EXPECT_EQ(instruments::TapeState(instruments::Tape::kX).value, 0);
      EXPECT_EQ(instruments::TapeState(instruments::Tape::kY).value, 0);
    } else {
      // The base moved the origin; Home does nothing.
      EXPECT_EQ(tx, 1);
      EXPECT_EQ(ty, 1);
      EXPECT_EQ(instruments::TapeState(instruments::Tape::kX).value, 1);
    }
    // The origin mark stays on the world origin.
    int16_t ox = -1, oy = -1;
    EXPECT_TRUE(seaview::FindMark(lesson::kOriginSprite, ox, oy));
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    // A floating base keeps its mark after it has been reached.
    EXPECT_TRUE(seaview::FindMark(lesson::kBaseSprite, ox, oy));
    EXPECT_EQ(ox, 2);
  }
}

TEST_F(TaskPlay, AFoundSubmarineSurfacesUnderTheShip) {
  lesson::TaskSource task = Task();
  task.bases = {{1, 0, flag::kHiddenBase}, {5, 5, 0}};
  Start(task);
  int16_t x = 0, y = 0;
  EXPECT_FALSE(seaview::FindMark(lesson::kSubmarineSprite, x, y));
  Do({simulation::Command::kSubmarine});  // nothing under the ship at the start
  EXPECT_FALSE(seaview::FindMark(lesson::kSubmarineSprite, x, y));
  Launch(1, 0);
  EXPECT_TRUE(model_->RemainingBases().test(1));  // a stop over it does not find it
  Do({simulation::Command::kSubmarine});
  EXPECT_FALSE(model_->RemainingBases().test(1));
  ASSERT_TRUE(seaview::FindMark(lesson::kSubmarineSprite, x, y));
  EXPECT_EQ(x, 1);
  // The ship is the last mark, drawn over the submarine, and both are shown.
  int top = -1, submarine = -1;
  for (int i = 0; i < seaview::kMarkSlots; ++i) {
    if (!seaview::IsMarkUsed(static_cast<uint8_t>(i))) continue;
    top = i;
    if (seaview::MarkAt(static_cast<uint8_t>(i)).SpriteNo == lesson::kSubmarineSprite) submarine = i;
  }
  EXPECT_EQ(seaview::MarkAt(static_cast<uint8_t>(top)).SpriteNo, lesson::kShipSprite);
  EXPECT_LT(submarine, top);
  EXPECT_TRUE(seaview::MarkAt(static_cast<uint8_t>(submarine)).SavedBackground != nullptr);
  // Each Enter adds another mark at the same place.
  Do({simulation::Command::kSubmarine});
  int submarines = 0;
  for (int i = 0; i < seaview::kMarkSlots; ++i)
    if (seaview::IsMarkUsed(static_cast<uint8_t>(i)) && seaview::MarkAt(static_cast<uint8_t>(i)).SpriteNo == lesson::kSubmarineSprite)
      ++submarines;
  EXPECT_EQ(submarines, 2);
}

}  // namespace
