// Routine ids of the voice-routing family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/VoiceRoutingCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::VoiceRoutingCells
constexpr int32_t kVoiceRoutingMerge = 95;
constexpr int32_t kVoiceRoutingToVoice = 207;
constexpr int32_t kVoiceRoutingFromVoice = 225;

// kernels::SpreadCells
constexpr int32_t kSpreadIn = 122;

}  // namespace routines
