// The program's own sounds, made here from sines, squares and noise: short
// cues that tell by ear what the chart shows (a gauge's level as a pitch,
// each unit of each engine as a click of that engine's timbre, a leg sailed,
// a base found, the field's edge, the fuel out), rendered as 16-bit mono
// samples, and a WAV file of them for the tests and the tools.
#pragma once

#include <cstdint>
#include <vector>

namespace base {

inline constexpr int kSoundRate = 22050;  // samples a second

struct SoundCue {
  enum class Kind : uint8_t {
    kLevel,       // a gauge's level `value`: the higher the level, the higher the pitch
    kLeftClick,   // one unit of the left engine: a low, soft thump
    kRightClick,  // one unit of the right engine: a high, bright tick
    kLegDone,     // two notes rising
    kBase,        // three notes rising
    kEdge,        // a low buzz: the move would leave the field
    kFuelOut,     // a tone falling
  };
  Kind kind = Kind::kLevel;
  int value = 0;
};

// The frequency (Hz) of a gauge level's tone: two semitones a level, 440 Hz
// at level 0.
double LevelFrequency(int level);
// The cues one after another, each followed by a short silence.
std::vector<int16_t> RenderCues(const std::vector<SoundCue>& cues);
// A WAV file (PCM, 16-bit, mono) of the samples.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate = kSoundRate);

}  // namespace base
