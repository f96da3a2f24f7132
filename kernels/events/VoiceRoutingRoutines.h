// Routine ids of the handlers that move events between voices: "}" (443) merges every voice
// into one output, To Voice (450) sends to one chosen voice, From Voice (451) passes one chosen
// voice, Spread (463) gives each unison voice its own offset. ("{" 520 uses the store-and-send
// handler of CountingRoutines.h.) RegisterVoiceRoutingRoutines enters them into both tables.
//
// Slots: "}", From Voice 0 the output (voice 0 only); To Voice 0 the output per voice; Spread 0
// the offset per voice, 1 the unison index per voice, 2 the amount (voice 0 only). To Voice and
// From Voice read the chosen voice (1 upwards) at audio input 0 of voice 0.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineVoiceMerge = 95;   // "}" In
constexpr int32_t kRoutineToVoice = 207;     // To Voice In
constexpr int32_t kRoutineFromVoice = 225;   // From Voice In
constexpr int32_t kRoutineSpread = 122;      // Spread

void RegisterVoiceRoutingRoutines();

}  // namespace events
