// The named cell layouts of the mixer family: Mixer (156) and Stereo Mixer (157). The level and
// pan handlers write the gain cells, the multi-input kernels read them and write the outputs.
#pragma once

#include <cstdint>

#include "structure/catalogue/MixerRoutines.h"

namespace kernels {

// Mixer with M channels (2 input ports per channel: signal and level).
struct MixerCells {
  static constexpr int32_t kMaxChannels = 32;
  static constexpr int32_t Gain(int32_t channel) { return channel; }   // cells 0 .. M - 1
  static constexpr int32_t Output(int32_t channels) { return channels; }  // cell M
  // + channel: writes Gain(channel)
  static constexpr int32_t kRoutineLevelBase = routines::kMixerLevelBase;
};

// Stereo Mixer with M channels (3 input ports per channel: signal, level and pan).
struct StereoMixerCells {
  static constexpr int32_t kMaxChannels = 21;
  static constexpr int32_t kLeftOutput = 0;
  static constexpr int32_t kRightOutput = 1;
  static constexpr int32_t LeftGain(int32_t channel) { return 2 + 4 * channel; }
  static constexpr int32_t RightGain(int32_t channel) { return 3 + 4 * channel; }
  static constexpr int32_t Pan(int32_t channel) { return 4 + 4 * channel; }
  static constexpr int32_t Level(int32_t channel) { return 5 + 4 * channel; }  // the level's gain
  // + channel: write Level (or Pan), then both side gains.
  static constexpr int32_t kRoutineLevelBase = routines::kStereoMixerLevelBase;
  static constexpr int32_t kRoutinePanBase = routines::kStereoMixerPanBase;
};

}  // namespace kernels
