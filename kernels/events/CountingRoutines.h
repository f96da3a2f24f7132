// Routine ids of the counting, accumulating, dividing, holding and repeating handlers
// (Accumulator, Counter, Freq. Divider, Hold, Value, Iteration, Clock Osc, "S"); they are
// entered by RegisterLogicRoutines.
//
// The cells they write are named in kernels/bodies/CountingCells.h (CountingCells,
// DividerCells, HoldCells, ClockOscCells, SmootherCells).
#pragma once

#include <cstdint>

#include "kernels/bodies/CountingCells.h"

namespace events {

constexpr int32_t kRoutineStoreAndSend = kernels::CountingCells::kRoutineStoreAndSend;
constexpr int32_t kRoutineAccumulate = kernels::CountingCells::kRoutineAccumulate;
constexpr int32_t kRoutineCounterUp = kernels::CountingCells::kRoutineCounterUp;
constexpr int32_t kRoutineCounterDown = kernels::CountingCells::kRoutineCounterDown;
constexpr int32_t kRoutineCounterSet = kernels::CountingCells::kRoutineCounterSet;
constexpr int32_t kRoutineBraceIn = kernels::CountingCells::kRoutineBraceIn;
constexpr int32_t kRoutineDividerIn = kernels::DividerCells::kRoutineIn;
constexpr int32_t kRoutineDividerReset = kernels::DividerCells::kRoutineReset;
constexpr int32_t kRoutineHoldTrigger = kernels::HoldCells::kRoutineTrigger;
constexpr int32_t kRoutineValueIn = kernels::CountingCells::kRoutineValueIn;
constexpr int32_t kRoutineIteration = kernels::CountingCells::kRoutineIteration;
constexpr int32_t kRoutineClockFreq = kernels::ClockOscCells::kRoutineFreq;
constexpr int32_t kRoutineClockSync = kernels::ClockOscCells::kRoutineSync;
constexpr int32_t kRoutineSmootherIn = kernels::SmootherCells::kRoutineIn;

// Most repetitions one Iteration event sends (a huge or infinite "N" would never end).
constexpr int32_t kMaxIterations = 65536;

}  // namespace events
