// The screen of a task at its start, from the real resource file: the frame,
// the grid in every scroll position, the route legs, the ship on the world
// origin, scrolling, and the field pictures chosen by the task.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/screenshot.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "sea_fixture.h"
#include "seaview/drawn_items.h"
#include "seaview/field.h"
#include "shell/prepare_task.h"
#include "shell/program_resources.h"
#include "shell/startup.h"
#include "simulation/model/task_model.h"
#include "simulation/task_loop.h"

namespace {

using namespace seaview;
namespace fs = std::filesystem;

constexpr uint8_t kPupilSteps = 16;  // ModeFlags bit 4
constexpr uint8_t kGrid = 128;       // InstrumentFlags bit 7

lesson::TaskSource Task(int a, int b, int c, int d, uint8_t modes, uint8_t instruments,
                        std::vector<lesson::RoutePoint> route = {}, uint8_t background = 0) {
  lesson::TaskSource t;
  t.SetBasis(a, b, c, d).SetSteps(1, 0, 0, 1);
  t.SetByte(44, modes).SetByte(45, instruments).SetByte(42, background);
  t.route = std::move(route);
  return t;
}

using Screen = std::vector<uint8_t>;  // 640 x 480 colour numbers

class TaskScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pcd_ = std::string(KV_BINARY_DIR) + "/bin/KVERTI.PCD";
    // The build paints the resource file before it builds this test.
    ASSERT_TRUE(fs::exists(pcd_)) << pcd_;
    platform::SetHost(&host_);
    raster::InitRasterScreen();
    shell::OpenProgramResources(pcd_);
    resources::InitPalette();
    seaview::InitSeaView();
  }
  void TearDown() override {
    if (!lesson_path_.empty()) fs::remove(lesson_path_);
    platform::SetHost(nullptr);
  }

  // Loads the lesson and starts the graphics as the program does before its first task.
  void Load(const std::vector<lesson::TaskSource>& tasks) {
    lesson_path_ = (fs::temp_directory_path() / ("seaview_screen_" + std::to_string(::getpid()) + ".kve")).string();
    ASSERT_TRUE(lesson::WriteLessonFile(lesson_path_, tasks));
    lesson_ = lesson::LoadLesson(lesson_path_);
    ASSERT_TRUE(lesson_.ok());
    shell::StartGraphicsForTasks();
  }

  static Screen Shot() { return platform::CaptureScreen().pixels; }
  Screen ShotOf(uint8_t task) {
    shell::StartTaskScreen(lesson_, task);
    return Shot();
  }
  // The view at each scroll step -4..4.
  std::vector<Screen> AllScrollSteps(uint8_t task) {
    shell::StartTaskScreen(lesson_, task);
    for (int s = 0; s < 4; ++s) PageView(kPageUp);
    std::vector<Screen> out{Shot()};
    for (int s = 0; s < 8; ++s) {
      PageView(kPageDown);
      out.push_back(Shot());
    }
    return out;
  }
  static uint8_t At(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * 640 + x)]; }

  std::string pcd_;
  std::string lesson_path_;
  lesson::Lesson lesson_;
  platform::HeadlessHost host_{{}, platform::DateTime{2026, 3, 5, 9, 7, 2, 0}};
};

TEST_F(TaskScreenTest, FrameAndGridOfAnUprightBasisInEveryScrollPosition) {
  Load({Task(20, 0, 0, -20, kPupilSteps, kGrid), Task(20, 0, 0, -20, kPupilSteps, 0)});
  const std::vector<Screen> grid = AllScrollSteps(1);
  const std::vector<Screen> plain = AllScrollSteps(2);
  for (int step = -4; step <= 4; ++step) {
    const Screen& g = grid[step + 4];
    const Screen& p = plain[step + 4];
    // The frame, except where the ship, standing near the view's edge,
    // overhangs it (its hot spot is at screen (320, 240 - 80 * step)).
    const int ship_row = 240 - 80 * step;
    auto under_ship = [&](int x, int y) { return std::abs(x - 320) <= 40 && std::abs(y - ship_row) <= 40; };
    for (int x = 47; x <= 592; ++x) {
      for (int y : {79, 400}) {
        if (under_ship(x, y)) continue;
        ASSERT_EQ(At(g, x, y), 15) << "step " << step << " at " << x << "," << y;
      }
    }
    for (int y = 79; y <= 400; ++y) {
      ASSERT_EQ(At(g, 47, y), 15) << y;
      ASSERT_EQ(At(g, 592, y), 15) << y;
    }
    // Chart pixel (px, py) stands at screen (px + 320, py - 80 * step + 240).
    std::vector<int> column_hits(640), row_hits(480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (At(g, x, y) == At(p, x, y)) continue;
        ASSERT_EQ(At(g, x, y), 15) << "step " << step << " at " << x << "," << y;
        ASSERT_TRUE(x >= 48 && x <= 591 && y >= 80 && y <= 399) << x << "," << y;
        const int px = x - 320;
        const int py = y - 240 + 80 * step;
        const bool on_lattice = px % 20 == 0 || py % 20 == 0;
        ASSERT_TRUE(on_lattice) << "step " << step << ": chart " << px << "," << py;
        if (px % 20 == 0) ++column_hits[x];
        if (py % 20 == 0) ++row_hits[y];
      }
    }
    // Every line of the lattice is there, dashed: 5 of every 8 pixels.
    for (int x = 60; x <= 580; x += 20) {
      EXPECT_GT(column_hits[x], 120) << "step " << step << ", column " << x;
      EXPECT_LT(column_hits[x], 320) << "step " << step << ", column " << x;
    }
    for (int y = 80; y <= 399; ++y) {
      if ((y - 240 + 80 * step) % 20 != 0) continue;
      EXPECT_GT(row_hits[y], 250) << "step " << step << ", row " << y;
    }
  }
}

TEST_F(TaskScreenTest, RouteLegsAndTheShipOnTheWorldOrigin) {
  Load({Task(20, 0, 0, -20, kPupilSteps, 0, {{2, 0}, {0, 2}}), Task(20, 0, 0, -20, kPupilSteps, 0)});
  const simulation::Task model = shell::StartTaskScreen(lesson_, 1);
  const Screen route = Shot();
  EXPECT_EQ(model.RemainingLegs().count(), 2u);
  EXPECT_EQ(model.Route()[2].FromX, 2);
  EXPECT_EQ(model.Route()[2].ToY, 2);
  ASSERT_NE(FindSegment(kRouteGroup, 2), nullptr);

  // The ship's sprite stands with its hot spot on chart (0, 0), screen (320, 240).
  const raster::SpriteBlockData* ship = SpriteAt(seaview::ChartModes().ShipSprite);
  ASSERT_NE(ship, nullptr);
  const int w = ship->Width();
  int opaque = 0;
  for (int sy = 0; sy < ship->Height(); ++sy) {
    const uint8_t* line = ship->bytes.data() + 8 + sy * 5 * w;
    for (int sx = 0; sx < 8 * w; ++sx) {
      const int bit = 7 - sx % 8;
      if (!((line[4 * w + sx / 8] >> bit) & 1)) continue;
      int colour = 0;
      for (int plane = 0; plane < 4; ++plane) colour |= ((line[plane * w + sx / 8] >> bit) & 1) << plane;
      ++opaque;
      ASSERT_EQ(At(route, 320 - ship->HotX() + sx, 240 - ship->HotY() + sy), colour) << sx << "," << sy;
    }
  }
  EXPECT_GT(opaque, 0);

  // The legs (0,0)-(40,0) and (40,0)-(40,-40) in chart pixels, three wide,
  // colour 5; elsewhere the two screens agree.
  const Screen bare = ShotOf(2);
  int leg_pixels = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (At(route, x, y) == At(bare, x, y)) continue;
      ASSERT_EQ(At(route, x, y), 5) << x << "," << y;
      const bool first = x >= 320 && x <= 360 && y >= 239 && y <= 241;
      const bool second = x >= 359 && x <= 361 && y >= 200 && y <= 240;
      ASSERT_TRUE(first || second) << x << "," << y;
      ++leg_pixels;
    }
  }
  // Both legs whole where the ship does not cover them.
  for (int y = 200; y <= 238; ++y)
    for (int x = 359; x <= 361; ++x) EXPECT_EQ(At(route, x, y), 5) << x << "," << y;
  for (int x = 340; x <= 358; ++x)
    for (int y = 239; y <= 241; ++y) EXPECT_EQ(At(route, x, y), 5) << x << "," << y;
  EXPECT_GT(leg_pixels, 0);
}

TEST_F(TaskScreenTest, PageDownShowsTheField80RowsFurtherDown) {
  Load({Task(20, 0, 0, -20, kPupilSteps, kGrid, {{2, 0}, {0, 2}})});
  const Screen before = ShotOf(1);
  PageView(kPageDown);
  const Screen after = Shot();
  EXPECT_EQ(ScrollStep(), 1);
  for (int y = 80; y <= 319; ++y)
    for (int x = 48; x <= 591; ++x) ASSERT_EQ(At(after, x, y), At(before, x, y + 80)) << x << "," << y;
  for (int x = 47; x <= 592; ++x) EXPECT_EQ(At(after, x, 400), 15);
}

TEST_F(TaskScreenTest, ObliqueBasisDrawsAnObliqueGridAndObliqueLegs) {
  Load({Task(20, 0, 10, -17, kPupilSteps, kGrid), Task(20, 0, 10, -17, kPupilSteps, 0),
        Task(20, 0, 10, -17, kPupilSteps, 0, {{0, 2}, {2, 0}})});
  const Screen grid = ShotOf(1);
  const Screen plain = ShotOf(2);
  const Screen route = ShotOf(3);
  // World coordinates of a chart pixel: x = (17 px + 10 py) / 340, y = -py / 17.
  auto world = [](int x, int y) {
    const long double px = x - 320, py = y - 240;
    return std::pair{(17 * px + 10 * py) / 340, -py / 17};
  };
  auto off_line = [](long double w, long double pixels_per_unit) {
    return std::fabs(w - std::nearbyint(w)) * pixels_per_unit;
  };
  for (int y = 80; y <= 399; ++y) {
    for (int x = 48; x <= 591; ++x) {
      if (At(grid, x, y) == At(plain, x, y)) continue;
      ASSERT_EQ(At(grid, x, y), 15);
      const auto [wx, wy] = world(x, y);
      // Lines x = k are 20 pixels apart across a row, lines y = k 17 rows apart.
      ASSERT_TRUE(off_line(wx, 20) <= 1.01L || off_line(wy, 17) <= 1.01L) << x << "," << y;
    }
  }
  // The line x = 0 runs up to the right, one column in for every 1.7 rows.
  int on = 0, rows = 0;
  for (int y = 90; y <= 390; ++y) {
    if (off_line(world(320, y).second, 17) <= 2) continue;  // crossings with lines y = k
    const int x = 320 - static_cast<int>(std::lround(10.0 * (y - 240) / 17));
    ++rows;
    for (int dx = -1; dx <= 1; ++dx) {
      if (At(grid, x + dx, y) != At(plain, x + dx, y)) {
        ++on;
        break;
      }
    }
  }
  EXPECT_GT(on, rows / 2) << on << " of " << rows;
  // The legs (0,0)-(20,-34) and (20,-34)-(60,-34) in chart pixels.
  EXPECT_EQ(At(route, 320 + 10, 240 - 17 - 0), 5);  // a point half-way up the first leg
  EXPECT_EQ(At(route, 320 + 15, 240 - 25), 5);
  EXPECT_EQ(At(route, 320 + 40, 240 - 34), 5);
  EXPECT_NE(At(route, 320 + 10, 240 - 34 + 5), 5);
}

// The upright lattice repeats every 20 rows, so a band drawn 80 or 160 rows
// off would pass unseen there; lines y = k of this basis lie 17 rows apart.
TEST_F(TaskScreenTest, ObliqueGridIsInPlaceInEveryStripOfEveryScrollPosition) {
  Load({Task(20, 0, 10, -17, kPupilSteps, kGrid), Task(20, 0, 10, -17, kPupilSteps, 0)});
  const std::vector<Screen> grid = AllScrollSteps(1);
  const std::vector<Screen> plain = AllScrollSteps(2);
  auto off_line = [](long double w, long double pixels_per_unit) {
    return std::fabs(w - std::nearbyint(w)) * pixels_per_unit;
  };
  for (int step = -4; step <= 4; ++step) {
    const Screen& g = grid[step + 4];
    const Screen& p = plain[step + 4];
    int strip_pixels[4] = {};
    for (int y = 80; y <= 399; ++y) {
      for (int x = 48; x <= 591; ++x) {
        if (At(g, x, y) == At(p, x, y)) continue;
        const long double px = x - 320, py = y - 240 + 80 * step;
        const long double wx = (17 * px + 10 * py) / 340, wy = -py / 17;
        ASSERT_TRUE(off_line(wx, 20) <= 1.01L || off_line(wy, 17) <= 1.01L)
            << "step " << step << " at " << x << "," << y;
        ++strip_pixels[(y - 80) / 80];
      }
    }
    // Each strip of the view got its grid (a strip holds about 2900 of its pixels).
    for (int i = 0; i < 4; ++i) EXPECT_GT(strip_pixels[i], 1500) << "step " << step << ", strip " << step + 4 + i;
  }
}

TEST_F(TaskScreenTest, FieldPicturesAndGridFollowTheTaskModes) {
  Load({Task(20, 0, 0, -20, kPupilSteps, 0, {}, 0), Task(20, 0, 0, -20, kPupilSteps, 0, {}, 1),
        Task(20, 0, 0, -20, kPupilSteps, 0, {}, 3), Task(20, 0, 0, -20, kPupilSteps, 0, {}, 2),
        Task(20, 0, 0, -20, 0, kGrid, {}, 0)});
  const Screen sea = ShotOf(1);
  EXPECT_EQ(ShotOf(2), sea);
  EXPECT_EQ(ShotOf(3), sea);
  EXPECT_NE(ShotOf(4), sea) << "background 2 is the Paper pictures";
  // Engine mode draws no grid even when the task asks for one.
  const Screen engine = ShotOf(5);
  for (int y = 80; y <= 399; ++y)
    for (int x = 48; x <= 591; ++x) ASSERT_EQ(At(engine, x, y), At(sea, x, y)) << x << "," << y;
}

TEST_F(TaskScreenTest, FloatingBasesGetMarksAndHiddenOnesDoNot) {
  lesson::TaskSource t = Task(20, 0, 0, -20, kPupilSteps, 0);
  t.bases = {{3, 2, 0}, {-4, -1, 1}, {5, 5, 0}};
  Load({t});
  const simulation::Task model = shell::StartTaskScreen(lesson_, 1);
  std::vector<std::pair<int, int>> marks;
  for (int i = 0; i < kMarkSlots; ++i)
    if (IsMarkUsed(static_cast<uint8_t>(i))) marks.emplace_back(MarkAt(static_cast<uint8_t>(i)).SpriteNo, MarkAt(static_cast<uint8_t>(i)).WorldX);
  const std::vector<std::pair<int, int>> expected = {{8, 3}, {8, 5}, {seaview::ChartModes().ShipSprite, 0}};
  EXPECT_EQ(marks, expected) << "the ship comes last";
  EXPECT_EQ(model.RemainingBases().count(), 3u);
  EXPECT_TRUE(model.RemainingBases().test(2)) << "a hidden base is still to be found";
}

TEST_F(TaskScreenTest, DegenerateBasesSetUpAndMoveWithoutHangingOrCrashing) {
  const struct {
    int a, b, c, d;
  } bases[] = {{0, 0, 0, 0}, {2, 4, 1, 2}, {1, 0, 127, 1}, {1, 0, 0, -1}, {-128, 127, 127, -128}};
  std::vector<lesson::TaskSource> tasks;
  for (const auto& b : bases) {
    lesson::TaskSource t = Task(b.a, b.b, b.c, b.d, kPupilSteps, kGrid | 1, {{2, 0}, {0, 2}});
    tasks.push_back(t);
  }
  Load(tasks);
  for (uint8_t n = 1; n <= tasks.size(); ++n) {
    simulation::Task model = shell::StartTaskScreen(lesson_, n);
    for (simulation::Command c : {simulation::Command::kLeftUp, simulation::Command::kRightDown,
                                  simulation::Command::kAimRight, simulation::Command::kSubmarine}) {
      // What the screen does, without the message boxes, which would wait for a key.
      simulation::Result r = model.Do(c);
      std::erase_if(r.steps, [](const simulation::Step& s) { return s.kind == simulation::Step::Kind::kNotice; });
      simulation::CarryOut(r, model);
    }
    // The mover itself holds far targets, whatever the model would allow.
    const uint8_t ship = seaview::ChartModes().ShipSprite;
    MoveMarkTo(ship, 100, -100, false, 11, kThick, kTrackGroup);
    MoveMarkTo(ship, 97, -98, false, 11, kThick, kTrackGroup);
    PageView(kPageDown);
    EXPECT_EQ(raster::DrawPageOffset(), 0) << "task " << int{n};
  }
}

}  // namespace
