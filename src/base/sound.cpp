// The cues' sounds: each a few tens of milliseconds of a simple wave under an
// envelope that rises and falls quickly, so that no cue clicks at its ends
// but the clicks themselves.
#include "base/sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace base {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kLoudness = 0.5 * 32767;

int Samples(double seconds) { return static_cast<int>(seconds * kSoundRate); }

void Silence(std::vector<double>& out, double seconds) { out.insert(out.end(), static_cast<std::size_t>(Samples(seconds)), 0.0); }

// A sine of `frequency` (sliding to `to` when given) for `seconds`, its
// envelope rising in 5 ms and falling over the rest.
void Tone(std::vector<double>& out, double frequency, double seconds, double to = 0, double gain = 1) {
  const int n = Samples(seconds);
  const int rise = std::min(n / 2, Samples(0.005));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double f = to > 0 ? frequency + (to - frequency) * t : frequency;
    phase += kTwoPi * f / kSoundRate;
    const double envelope = i < rise ? static_cast<double>(i) / rise : 1.0 - 0.7 * t;
    out.push_back(gain * envelope * std::sin(phase));
  }
}

// A click: a burst of `frequency` that dies away fast (exponentially), with
// square edges for a bright one.
void Click(std::vector<double>& out, double frequency, bool bright) {
  const int n = Samples(0.035);
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(kTwoPi * frequency * i / kSoundRate);
    const double wave = bright ? (s >= 0 ? 1.0 : -1.0) * 0.6 : s;
    out.push_back(wave * std::exp(-6.0 * i / n));
  }
}

// A buzz: a square wave.
void Buzz(std::vector<double>& out, double frequency, double seconds) {
  const int n = Samples(seconds);
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(kTwoPi * frequency * i / kSoundRate);
    const double t = static_cast<double>(i) / n;
    out.push_back((s >= 0 ? 0.5 : -0.5) * (1.0 - t * t));
  }
}

}  // namespace

double LevelFrequency(int level) { return 440.0 * std::pow(2.0, level * 2 / 12.0); }

std::vector<int16_t> RenderCues(const std::vector<SoundCue>& cues) {
  std::vector<double> out;
  for (const SoundCue& cue : cues) {
    switch (cue.kind) {
      case SoundCue::Kind::kLevel: Tone(out, LevelFrequency(cue.value), 0.12); Silence(out, 0.03); break;
      case SoundCue::Kind::kLeftClick: Click(out, 300, false); Silence(out, 0.075); break;
      case SoundCue::Kind::kRightClick: Click(out, 2400, true); Silence(out, 0.075); break;
      case SoundCue::Kind::kLegDone:
        Tone(out, 660, 0.1);
        Tone(out, 880, 0.16);
        Silence(out, 0.05);
        break;
      case SoundCue::Kind::kBase:
        Tone(out, 523, 0.09);
        Tone(out, 659, 0.09);
        Tone(out, 784, 0.16);
        Silence(out, 0.05);
        break;
      case SoundCue::Kind::kEdge: Buzz(out, 110, 0.3); Silence(out, 0.05); break;
      case SoundCue::Kind::kFuelOut: Tone(out, 440, 0.5, 180); Silence(out, 0.05); break;
    }
  }
  std::vector<int16_t> samples;
  samples.reserve(out.size());
  for (double v : out) samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * kLoudness)));
  return samples;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const auto data = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

}  // namespace base
