// Routine ids of the handlers that move events between voices: "}" (443) merges every voice
// into one output, To Voice (450) sends to one chosen voice, From Voice (451) passes one chosen
// voice, Spread (463) gives each unison voice its own offset. ("{" 520 uses the store-and-send
// handler of CountingRoutines.h.) RegisterVoiceRoutingRoutines enters them into both tables.
//
// The cells they write are named in kernels/bodies/VoiceRoutingCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/VoiceRoutingCells.h"

namespace events {

constexpr int32_t kRoutineVoiceMerge = kernels::VoiceRoutingCells::kRoutineMerge;
constexpr int32_t kRoutineToVoice = kernels::VoiceRoutingCells::kRoutineToVoice;
constexpr int32_t kRoutineFromVoice = kernels::VoiceRoutingCells::kRoutineFromVoice;
constexpr int32_t kRoutineSpread = kernels::SpreadCells::kRoutineIn;

void RegisterVoiceRoutingRoutines();

}  // namespace events
