// Routine ids of the counting, accumulating, dividing, holding and repeating handlers
// (Accumulator, Counter, Freq. Divider, Hold, Value, Iteration, Clock Osc, "S"); they are
// entered by RegisterLogicRoutines.
//
// Slots: Accumulator/Counter/Value/Iteration 0 the output; Freq. Divider 0 output, 1 event
// counter; Hold 0 output, 1 hold timer; Clock Osc 0 output, 1 phase, 2 phase increment;
// "S" 0 current value, 1 step per sample tick, 2 target.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineStoreAndSend = 106;  // Accumulator Set (also 109 and 231)
constexpr int32_t kRoutineAccumulate = 105;
constexpr int32_t kRoutineCounterUp = 107;
constexpr int32_t kRoutineCounterDown = 108;
constexpr int32_t kRoutineCounterSet = 109;
constexpr int32_t kRoutineBraceIn = 231;
constexpr int32_t kRoutineDividerIn = 91;
constexpr int32_t kRoutineDividerReset = 92;
constexpr int32_t kRoutineHoldTrigger = 145;
constexpr int32_t kRoutineValueIn = 117;
constexpr int32_t kRoutineIteration = 362;
constexpr int32_t kRoutineClockFreq = 41;
constexpr int32_t kRoutineClockSync = 42;
constexpr int32_t kRoutineSmootherIn = 104;  // "S" In: new target, ramp time from the control's To

// Most repetitions one Iteration event sends (a huge or infinite "N" would never end).
constexpr int32_t kMaxIterations = 65536;

}  // namespace events
