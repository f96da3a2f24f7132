// The named slot layouts of Stereo Pan (159) and Crossfade (158). At event rate a module of N
// channels has 3N + 1 slots, written by the routines of the inputs (routine ids below); at audio
// rate the kernels read the input links (...Link) and write the output cells (Audio...).
// Channels are numbered from 1.
#pragma once

#include <cstdint>

#include "structure/definitions/PanXFadeDefs.h"

namespace kernels {

// Stereo Pan: "Pan", and per channel k an "In" input and the outputs L (2k - 2) and R (2k - 1).
struct StereoPanCells {
  static constexpr int32_t kMaxChannels = MODDEFS::AudioStereoPanDef::kMaxChannels;
  static constexpr int32_t kPan = 0;
  static constexpr int32_t Left(int32_t k) { return 3 * k - 2; }
  static constexpr int32_t Right(int32_t k) { return 3 * k - 1; }
  static constexpr int32_t In(int32_t k) { return 3 * k; }
  static constexpr int32_t LeftOutput(int32_t k) { return 2 * k - 2; }
  static constexpr int32_t RightOutput(int32_t k) { return 2 * k - 1; }
  static constexpr int32_t Slots(int32_t channels) { return 3 * channels + 1; }
  static constexpr int32_t kRoutinePan = MODDEFS::AudioStereoPanDef::kPanRoutineId;  // 9058
  static constexpr int32_t RoutineIn(int32_t k) { return kRoutinePan + k; }          // 9059 ..
  static constexpr int32_t kPanLink = 0;
  static constexpr int32_t InLink(int32_t k) { return k; }
  static constexpr int32_t AudioLeft(int32_t k) { return 2 * k - 2; }
  static constexpr int32_t AudioRight(int32_t k) { return 2 * k - 1; }
};

// Crossfade: "X", and per channel j the inputs A_j (input 2j - 1) and B_j (input 2j) and the
// output j - 1.
struct CrossfadeCells {
  static constexpr int32_t kMaxChannels = MODDEFS::AudioStereoPanDef::kMaxChannels;
  static constexpr int32_t kX = 0;
  static constexpr int32_t Out(int32_t j) { return 3 * j - 2; }
  static constexpr int32_t A(int32_t j) { return 3 * j - 1; }
  static constexpr int32_t B(int32_t j) { return 3 * j; }
  static constexpr int32_t Output(int32_t j) { return j - 1; }
  static constexpr int32_t Slots(int32_t channels) { return 3 * channels + 1; }
  // Input i = 1 .. 16: its channel and the slot it writes.
  static constexpr int32_t ChannelOfInput(int32_t i) { return (i + 1) / 2; }
  static constexpr int32_t SlotOfInput(int32_t i) { return i % 2 != 0 ? A(ChannelOfInput(i)) : B(ChannelOfInput(i)); }
  static constexpr int32_t kRoutineX = MODDEFS::AudioXFadeDef::kXRoutineId;  // 9000
  static constexpr int32_t RoutineIn(int32_t i) { return kRoutineX + i; }     // 9001 .. 9016
  static constexpr int32_t kXLink = 0;
  static constexpr int32_t ALink(int32_t j) { return 2 * j - 1; }
  static constexpr int32_t BLink(int32_t j) { return 2 * j; }
  static constexpr int32_t AudioOut(int32_t j) { return j - 1; }
};

}  // namespace kernels
