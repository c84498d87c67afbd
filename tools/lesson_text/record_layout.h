// What the lesson compiler and the decompiler agree on: the bytes of the
// header and of a task record that no task key reads, the thrust levels a
// disabled set can name, and the bits of each flag byte that the game reads
// (the others are kept only through the raw keys).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lesson/task.h"

namespace lesson_text {

inline constexpr std::size_t kHeaderBytes = 34;
inline constexpr std::size_t kHeaderReserved = 32;  // the title's bytes, from offset 2
inline constexpr std::size_t kRecordReserved = 32;
inline constexpr int kReservedByte = 48;

// Thrust levels a disabled set can name: bits 0..23 of its three bytes.
inline constexpr int kLowestLevel = -8;
inline constexpr int kHighestLevel = 15;

inline constexpr uint8_t kTrackBitsUsed = lesson::flag::kRightPupilColour;
inline constexpr uint8_t kModeBitsUsed = lesson::flag::kAidMask | lesson::flag::kPupilSteps;
inline constexpr uint8_t kInstrumentBitsUsed = lesson::flag::kInstrumentsMask | lesson::flag::kNoPrediction |
                                               lesson::flag::kManualOrigin | lesson::flag::kGrid;
inline constexpr uint8_t kFuelBitsUsed = lesson::flag::kFuelInUse;
inline constexpr uint8_t kBaseBitsUsed = lesson::flag::kHiddenBase;

}  // namespace lesson_text
