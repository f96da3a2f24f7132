// The named cell layouts of the voice-routing family: the event handlers that move events
// between voices ("}", To Voice, From Voice, Spread).
#pragma once

#include <cstdint>

#include "structure/catalogue/VoiceRoutingRoutines.h"

namespace kernels {

// "}" (443) and From Voice (451): the output, kept in voice 0 only. To Voice (450): the output
// of each voice. To Voice and From Voice read the chosen voice (1 upwards) at the monophonic
// input link kVoiceInput of voice 0.
struct VoiceRoutingCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kVoiceInput = 0;
  static constexpr int32_t kRoutineMerge = routines::kVoiceRoutingMerge;  // "}" In
  static constexpr int32_t kRoutineToVoice = routines::kVoiceRoutingToVoice;  // To Voice In
  static constexpr int32_t kRoutineFromVoice = routines::kVoiceRoutingFromVoice;  // From Voice In
};

// Spread (463): per voice the offset sent to it and its unison index; the amount in voice 0.
struct SpreadCells {
  static constexpr int32_t kOffset = 0;
  static constexpr int32_t kUnisonIndex = 1;
  static constexpr int32_t kAmount = 2;
  // kAmount, then kOffset of every voice
  static constexpr int32_t kRoutineIn = routines::kSpreadIn;
};

}  // namespace kernels
