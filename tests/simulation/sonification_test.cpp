// The chart by ear, rendered to WAV and measured: a gauge's pitch rises with
// its level; a launch clicks once per unit of each engine, the left engine's
// clicks low and the right one's high; the events have their cues.
#include "simulation/sonification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/sound.h"
#include "task_fixture.h"

namespace {

using base::SoundCue;
using simulation::Command;
namespace flag = lesson::flag;
namespace offset = lesson::offset;

// The samples of the WAV file that the cues make, read back from its bytes.
std::vector<int16_t> Wav(const std::vector<SoundCue>& cues) {
  const std::vector<uint8_t> wav = base::EncodeWav(base::RenderCues(cues));
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  std::vector<int16_t> samples;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
    samples.push_back(static_cast<int16_t>(wav[i] | (wav[i + 1] << 8)));
  return samples;
}

// The frequency of a stretch, by its rising zero crossings.
double Frequency(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * double(base::kSoundRate) / double(last - first);
}

// The sounding stretches, apart by at least 10 ms of silence.
struct Burst {
  std::size_t from, to;
};
std::vector<Burst> Bursts(const std::vector<int16_t>& s) {
  std::vector<Burst> out;
  const std::size_t gap = base::kSoundRate / 100;
  std::size_t quiet = gap;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) > 300) {
      if (quiet >= gap) out.push_back({i, i});
      out.back().to = i + 1;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

TEST(Sounds, AGaugesPitchRisesWithItsLevel) {
  double previous = 0;
  for (int level = -4; level <= 4; ++level) {
    const std::vector<int16_t> s = Wav({{SoundCue::Kind::kLevel, level}});
    const double f = Frequency(s, 0, s.size());
    EXPECT_NEAR(f, base::LevelFrequency(level), base::LevelFrequency(level) * 0.02) << level;
    EXPECT_GT(f, previous * 1.1) << level;
    previous = f;
  }
}

// The cues of each command of the keys on the task.
std::vector<std::vector<SoundCue>> Listen(simulation::Task& task, std::initializer_list<Command> commands) {
  std::vector<std::vector<SoundCue>> heard;
  simulation::Sonifier sonifier([&](const std::vector<SoundCue>& cues) { heard.push_back(cues); });
  sonifier.TaskStarted(task);
  for (Command c : commands) {
    sonifier.CommandRead(c, task);
    const simulation::Result r = task.Do(c);
    sonifier.CommandDone(c, r, task);
  }
  return heard;
}

TEST(Sounds, ALaunchClicksOncePerUnitOfEachEngineInItsOwnTimbre) {
  lesson::TaskSource t = tasks::Upright();
  t.route = {{3, 1}};
  t.bases.clear();
  simulation::Task task = tasks::Make(t);
  const auto heard = Listen(task, {Command::kLeftUp, Command::kLeftUp, Command::kLeftUp, Command::kRightUp,
                                   Command::kLaunch});
  ASSERT_EQ(heard.size(), 5u);
  const std::vector<int16_t> s = Wav(heard.back());
  const std::vector<Burst> bursts = Bursts(s);
  // Three low clicks, one high, then the leg's two notes.
  ASSERT_EQ(bursts.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    const double f = Frequency(s, bursts[i].from, bursts[i].to);
    EXPECT_LT(bursts[i].to - bursts[i].from, std::size_t(base::kSoundRate / 20)) << i;  // a click is short
    if (i < 3) EXPECT_NEAR(f, 300, 30) << i;
    else EXPECT_NEAR(f, 2400, 240) << i;
  }
  EXPECT_GT(bursts[4].to - bursts[4].from, std::size_t(base::kSoundRate / 5));
  EXPECT_EQ(heard.back().back().kind, SoundCue::Kind::kLegDone);
  // The gauges' levels as they were set.
  EXPECT_EQ(heard[2].front().kind, SoundCue::Kind::kLevel);
  EXPECT_EQ(heard[2].front().value, 3);
}

TEST(Sounds, TheEdgeTheBasesAndTheFuelHaveTheirCues) {
  lesson::TaskSource t = tasks::Upright();
  t.SetSteps(10, 0, 0, 1);
  t.SetByte(offset::kFuelFlags, flag::kFuelInUse).SetByte(offset::kFuelAmount, 2);
  t.bases = {{10, 0, 0}, {12, 0, 0}};
  simulation::Task task = tasks::Make(t);
  // Level 1: onto base 1 (the tank full again); level 2: off the field;
  // level -1 twice: back, and the tank runs dry.
  const auto heard = Listen(task, {Command::kLeftUp, Command::kLaunch, Command::kLeftUp, Command::kLaunch,
                                   Command::kLeftDown, Command::kLeftDown, Command::kLeftDown, Command::kLaunch,
                                   Command::kLaunch});
  auto kinds = [](const std::vector<SoundCue>& cues) {
    std::vector<SoundCue::Kind> out;
    for (const SoundCue& c : cues) out.push_back(c.kind);
    return out;
  };
  using K = SoundCue::Kind;
  ASSERT_EQ(heard.size(), 9u);
  EXPECT_EQ(kinds(heard[1]), (std::vector<K>{K::kLeftClick, K::kBase}));
  EXPECT_EQ(kinds(heard[3]), (std::vector<K>{K::kEdge}));
  EXPECT_EQ(heard[6].front().value, -1);
  EXPECT_EQ(kinds(heard[7]), (std::vector<K>{K::kLeftClick}));
  EXPECT_EQ(kinds(heard[8]), (std::vector<K>{K::kLeftClick, K::kFuelOut}));
}

}  // namespace
