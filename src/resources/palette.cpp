// The 16 screen colours: the built-in palette, single DAC entries, the fades
// to black and back, and the fade target that a picture's palette sets.
//
// Colour n is shown through the DAC entry that palette register n names; the
// program never changes the registers and reads them whenever it needs the
// mapping. Every change is made in step with the display's frames.
#include "resources/palette.h"

#include <algorithm>
#include <array>

#include "platform/vga.h"
#include "base/access_options.h"
#include "raster/screen.h"
#include "resources/default_palette.h"
#include "resources/high_contrast_palette.h"

namespace resources {

namespace {

std::array<Rgb6, 16> g_default{};
std::array<Rgb6, 16> g_fade_target{};

constexpr uint8_t kMaxIntensity = 63;

bool AllBlack(const std::array<Rgb6, 16>& colours) {
  return std::all_of(colours.begin(), colours.end(),
                     [](const Rgb6& c) { return c.red == 0 && c.green == 0 && c.blue == 0; });
}

}  // namespace

void InitPalette() {
  // The pupil may have asked for high contrast; the built-in colours otherwise.
  const Rgb8Table& table = base::Access().high_contrast ? kHighContrastPalette : kDefaultPalette;
  // The DAC takes 6-bit intensities: the two low bits of each value go.
  for (int n = 0; n < 16; ++n)
    g_default[n] = {static_cast<uint8_t>(table[n][0] / 4), static_cast<uint8_t>(table[n][1] / 4),
                    static_cast<uint8_t>(table[n][2] / 4)};
}

Rgb6 DefaultPaletteColour(int colour) { return g_default[colour & 15]; }

// The adapter's colour table is reached only through the platform layer,
// whose accesses are single steps; nothing can come between the three values
// of one entry.
Rgb6 ReadDacEntry(int entry) {
  const platform::vga::DacEntry e = platform::vga::ReadDac(entry);
  return {e.red, e.green, e.blue};
}

void WriteDacEntry(int entry, Rgb6 colour) {
  platform::vga::WriteDac(entry, {colour.red, colour.green, colour.blue});
}

uint8_t ReadPaletteRegister(int colour) { return platform::vga::PaletteRegister(colour); }

void SetDefaultPalette() {
  std::array<uint8_t, 16> entries{};
  for (int n = 0; n < 16; ++n) entries[n] = ReadPaletteRegister(n);
  raster::WaitVerticalRetrace();
  for (int n = 0; n < 16; ++n) WriteDacEntry(entries[n], g_default[n]);
}

void FadeOut() {
  for (int n = 0; n < 16; ++n) g_fade_target[n] = ReadDacEntry(ReadPaletteRegister(n));
  // One step every two frames, each component one lower until all 16 colours
  // are black; an already black screen still takes its one step.
  for (;;) {
    raster::WaitVerticalRetrace();
    raster::WaitVerticalRetrace();
    for (int n = 0; n < 16; ++n) {
      const uint8_t entry = ReadPaletteRegister(n);
      Rgb6 c = ReadDacEntry(entry);
      if (c.red > 0) --c.red;
      if (c.green > 0) --c.green;
      if (c.blue > 0) --c.blue;
      WriteDacEntry(entry, c);
    }
    std::array<Rgb6, 16> now{};
    for (int n = 0; n < 16; ++n) now[n] = ReadDacEntry(ReadPaletteRegister(n));
    if (AllBlack(now)) return;
  }
}

void FadeIn() {
  // A component rises only while it is below its target and the DAC holds at
  // most 63, so a target above 63 (a picture palette may carry one) could
  // never be reached and the fade would not end. Such targets count as 63,
  // both as the goal and in the largest value that paces the steps.
  std::array<std::array<int, 3>, 16> target{};
  int largest = 0;
  for (int n = 0; n < 16; ++n) {
    const Rgb6& t = g_fade_target[n];
    target[n] = {std::min<int>(t.red, kMaxIntensity), std::min<int>(t.green, kMaxIntensity),
                 std::min<int>(t.blue, kMaxIntensity)};
    for (int v : target[n]) largest = std::max(largest, v);
  }
  // Each component's counter gains its target every step and lets it rise
  // once per `largest`; so all 16 colours arrive together after `largest`
  // steps, and the pass after that, changing nothing, ends the fade.
  std::array<std::array<int, 3>, 16> counter{};
  for (;;) {
    bool changed = false;
    std::array<uint8_t, 16> entries{};
    std::array<Rgb6, 16> next{};
    for (int n = 0; n < 16; ++n) {
      entries[n] = ReadPaletteRegister(n);
      const Rgb6 c = ReadDacEntry(entries[n]);
      std::array<int, 3> value = {c.red, c.green, c.blue};
      for (int k = 0; k < 3; ++k) {
        counter[n][k] += target[n][k];
        if (counter[n][k] >= largest) {
          counter[n][k] -= largest;
          if (value[k] < target[n][k]) {
            ++value[k];
            changed = true;
          }
        }
      }
      next[n] = {static_cast<uint8_t>(value[0]), static_cast<uint8_t>(value[1]), static_cast<uint8_t>(value[2])};
    }
    raster::WaitVerticalRetrace();
    for (int n = 0; n < 16; ++n) WriteDacEntry(entries[n], next[n]);
    if (!changed) return;
  }
}

void ApplyPicturePalette(const uint8_t* palette768) {
  // The picture's palette is an image of the whole DAC; only the entries that
  // the 16 colours are shown through matter.
  for (int n = 0; n < 16; ++n) {
    const uint8_t* e = palette768 + 3 * ReadPaletteRegister(n);
    g_fade_target[n] = {e[0], e[1], e[2]};
  }
}

Rgb6 FadeTargetColour(int colour) { return g_fade_target[colour & 15]; }

}  // namespace resources
