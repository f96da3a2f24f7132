// Routine ids of the shaping, filtering, timing and gating handlers (control shapers, Quantize,
// Separator, Randomize, Timer, StpFlt) and of the gated, routed and rebuild routines that no
// module type assigns; the handlers are entered by RegisterLogicRoutines.
//
// Slots: shapers and Randomize 0 the output; Quantize 0 "Out", 1 "Err"; Separator 0 "Lo",
// 1 "Hi"; Timer 0 "T" (ms), 1 "F" (Hz), 2 tick count (unsigned, advanced by the kernel);
// StpFlt 0 the last value passed, 1 the tolerance; routine 224 slot k for output k.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineShaper3 = 84;  // three levels (at 0, 0.5, 1)
constexpr int32_t kRoutineShaper4 = 85;  // four levels (at 0, 0.333333, 0.666666, 1)
constexpr int32_t kRoutineShaper5 = 86;  // five levels (quarters)
constexpr int32_t kRoutineGateOpen = 87;    // passes while input 0 is above 0
constexpr int32_t kRoutineGateClosed = 88;  // passes while input 0 is not above 0
constexpr int32_t kRoutineSeparator = 89;
constexpr int32_t kRoutineRandomize = 90;
constexpr int32_t kRoutineQuantize = 93;
constexpr int32_t kRoutineTimer = 94;
constexpr int32_t kRoutineRebuildWithValue = 166;
constexpr int32_t kRoutineRouteToOutput = 224;
constexpr int32_t kRoutineStepFilterIn = 344;
constexpr int32_t kRoutineStepFilterTolerance = 345;

// Outputs of routine 224 (0 to 15).
constexpr int32_t kRouteOutputs = 16;

}  // namespace events
