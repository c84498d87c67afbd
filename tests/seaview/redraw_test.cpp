// The redraw after a move against the full redraw it stands for: random
// charts (bases of every slant, grids, both backgrounds), random items, moves
// of the ship that slide, jump and scroll the view, hidden legs, erasing and
// showing the track, scrolling and a work area used by others in between.
// The same steps run twice, once with the composed view kept and once with
// every redraw made in full, and the whole video memory must agree after
// every step.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "sea_fixture.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "seaview/marks.h"
#include "shell/prepare_task.h"
#include "shell/program_resources.h"
#include "shell/startup.h"

namespace {

using namespace seaview;
namespace fs = std::filesystem;
namespace vga = platform::vga;

using Memory = std::vector<uint8_t>;  // the four planes, one after the other

Memory VideoMemory() {
  Memory m(4 * vga::kPlaneBytes);
  for (int p = 0; p < 4; ++p) vga::ReadRun(p, 0, m.data() + p * vga::kPlaneBytes, vga::kPlaneBytes);
  return m;
}

struct Chart {
  int a, b, c, d;  // the basis
  bool grid;       // pupil steps with the grid drawn in the strips
  uint8_t background;
  bool bases;      // a bases task (marks on the bases), else a route task
};

const Chart kCharts[] = {
    {20, 0, 0, -20, false, 0, false}, {20, 0, 10, -17, true, 0, true},  {14, 5, -6, -18, true, 2, false},
    {30, 3, -2, -25, false, 2, true}, {7, 2, -3, -8, true, 0, false},   {-16, 9, 4, 15, false, 0, true},
    {25, -12, 8, 22, true, 0, true},  {9, 0, 0, -9, true, 2, false},
};

class RedrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pcd = std::string(KV_BINARY_DIR) + "/bin/KVERTI.PCD";
    ASSERT_TRUE(fs::exists(pcd)) << pcd;
    platform::SetHost(&host_);
    raster::InitRasterScreen();
    shell::OpenProgramResources(pcd);
    resources::InitPalette();
    seaview::InitSeaView();
    lesson_path_ = (fs::temp_directory_path() / ("seaview_redraw_" + std::to_string(::getpid()) + ".kve")).string();
    std::vector<lesson::TaskSource> tasks;
    for (const Chart& c : kCharts) {
      lesson::TaskSource t;
      t.SetBasis(c.a, c.b, c.c, c.d).SetSteps(1, 0, 0, 1);
      t.SetByte(44, c.grid ? 16 : 0).SetByte(45, c.grid ? 128 : 0).SetByte(42, c.background);
      if (c.bases) {
        for (int i = 0; i < 6; ++i)
          t.bases.push_back({static_cast<int8_t>(i * 2 - 5), static_cast<int8_t>(i % 3 * 2 - 2), static_cast<uint8_t>(i % 3 == 2)});
      } else {
        t.route = {{2, 0}, {2, 2}, {-1, 3}, {-3, -2}, {1, -4}};
      }
      tasks.push_back(t);
    }
    ASSERT_TRUE(lesson::WriteLessonFile(lesson_path_, tasks));
    lesson_ = lesson::LoadLesson(lesson_path_);
    ASSERT_TRUE(lesson_.ok());
    shell::StartGraphicsForTasks();
  }
  void TearDown() override {
    fs::remove(lesson_path_);
    platform::SetHost(nullptr);
  }

  // Plays the steps of case `seed` on task `task`; with `full` every redraw
  // is a full one. The video memory after each step.
  std::vector<Memory> Play(uint8_t task, unsigned seed, bool full) {
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    // Both runs start from the same video memory, whatever the last left.
    vga::FillRun(0, vga::kPlaneBytes, 0);
    shell::StartTaskScreen(lesson_, task);
    const uint8_t ship = seaview::ChartModes().ShipSprite;
    // Earlier work on the chart: segments of every style and thickness,
    // diamonds of every size, in groups below and above the track's.
    for (int i = pick(0, 400); i > 0; --i) {
      const int x = pick(-400, 400), y = pick(-600, 600);
      const auto group = static_cast<uint8_t>(pick(0, 1) != 0 ? kTrackGroup : pick(0, 12));
      const auto colour = static_cast<uint8_t>(pick(1, 15));
      if (pick(0, 2) == 0) {
        AddPoint(static_cast<int16_t>(x), static_cast<int16_t>(y), colour, group, static_cast<uint8_t>(pick(1, 3)));
      } else {
        AddSegment(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + pick(-90, 90)),
                   static_cast<int16_t>(y + pick(-90, 90)), colour, pick(0, 1) != 0 ? kThick : kThin,
                   static_cast<uint8_t>(pick(0, 3)), group, 0);
      }
    }
    FullRedraw();
    std::vector<Memory> after;
    int16_t sx = 0, sy = 0;
    for (int step = 0; step < 24; ++step) {
      if (full) ForgetComposedView();
      const int what = pick(0, 19);
      if (what < 10) {
        // A move of the ship, mostly short, now and then across the view or
        // off it (the view scrolls to follow).
        FindMark(ship, sx, sy);
        const int reach = pick(0, 4) == 0 ? 12 : 2;
        const bool jump = pick(0, 3) == 0;
        MoveMarkTo(ship, sx + pick(-reach, reach), sy + pick(-reach, reach), jump,
                   static_cast<uint8_t>(pick(1, 15)), pick(0, 1) != 0 ? kThick : kThin,
                   pick(0, 2) == 0 ? kUserLineGroup : kTrackGroup);
      } else if (what < 12) {
        // Items changed without a redraw of their own, seen by the next move.
        if (pick(0, 1) == 0 && ItemCount() > 0) {
          ChartItem& item = ItemAt(pick(0, ItemCount() - 1));
          item.SetHidden(!item.Hidden);
        } else {
          AddPoint(static_cast<int16_t>(pick(-300, 300)), static_cast<int16_t>(pick(-300, 300)), 14, kGuideGroup, 2);
        }
        FindMark(ship, sx, sy);
        MoveMarkTo(ship, sx + 1, sy, false, 12, kThick, kTrackGroup);
      } else if (what == 12) {
        if (SegmentItem* leg = FindSegment(kRouteGroup, static_cast<uint8_t>(pick(1, 4)))) {
          leg->SetHidden(true);
          FullRedraw();
        }
      } else if (what == 13) {
        DeleteGroups(MakeGroupSet({kUserLineGroup}));
        SetGroupsHidden(MakeGroupSet({kTrackGroup}), true);
        FullRedraw();
      } else if (what == 14) {
        SetGroupsHidden(MakeGroupSet({kTrackGroup}), false);
        FullRedraw();
      } else if (what < 17) {
        PageView(pick(0, 1) == 0 ? kPageUp : kPageDown);
      } else {
        // Another drawer's scratch work in the work area, as the tapes and
        // the menus do.
        raster::DrawPageOffset() = 0;
        raster::FillBox(static_cast<int16_t>(pick(0, 600)), static_cast<int16_t>(pick(0, 300)),
                        static_cast<int16_t>(pick(0, 639)), static_cast<int16_t>(pick(0, 329)),
                        static_cast<uint8_t>(pick(0, 15)));
      }
      after.push_back(VideoMemory());
    }
    return after;
  }

  platform::HeadlessHost host_{{}, platform::DateTime{2026, 3, 5, 9, 7, 2, 0}};
  std::string lesson_path_;
  lesson::Lesson lesson_;
};

TEST_F(RedrawTest, AMoveRedrawsTheSameVideoMemoryAsAFullRedraw) {
  for (uint8_t task = 1; task <= std::size(kCharts); ++task) {
    for (unsigned seed = 0; seed < 3; ++seed) {
      SCOPED_TRACE(::testing::Message() << "task " << int{task} << " seed " << seed);
      const std::vector<Memory> partial = Play(task, seed * 31 + task, false);
      const std::vector<Memory> full = Play(task, seed * 31 + task, true);
      ASSERT_EQ(partial.size(), full.size());
      for (std::size_t step = 0; step < full.size(); ++step) {
        if (partial[step] == full[step]) continue;
        std::size_t first = 0;
        while (partial[step][first] == full[step][first]) ++first;
        const std::size_t at = first % vga::kPlaneBytes;
        ADD_FAILURE() << "after step " << step << ", first at plane " << first / vga::kPlaneBytes << " line "
                      << at / 80 << " byte " << at % 80;
        break;
      }
    }
  }
}

}  // namespace
