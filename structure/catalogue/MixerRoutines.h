// Routine ids of the mixer family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/MixerCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::MixerCells
constexpr int32_t kMixerLevelBase = 10256;

// kernels::StereoMixerCells
constexpr int32_t kStereoMixerLevelBase = 10288;
constexpr int32_t kStereoMixerPanBase = 10309;

}  // namespace routines
