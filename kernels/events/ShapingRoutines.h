// Routine ids of the shaping, filtering, timing and gating handlers (control shapers, Quantize,
// Separator, Randomize, Timer, StpFlt) and of the gated, routed and rebuild routines that no
// module type assigns; the handlers are entered by RegisterLogicRoutines.
//
// The cells they write are named in kernels/bodies/ShaperCells.h (EventShaperCells, QuantizeCells).
#pragma once

#include <cstdint>

#include "kernels/bodies/ShaperCells.h"

namespace events {

constexpr int32_t kRoutineShaper3 = kernels::EventShaperCells::kRoutineShaper3;
constexpr int32_t kRoutineShaper4 = kernels::EventShaperCells::kRoutineShaper4;
constexpr int32_t kRoutineShaper5 = kernels::EventShaperCells::kRoutineShaper5;
constexpr int32_t kRoutineGateOpen = kernels::EventShaperCells::kRoutineGateOpen;
constexpr int32_t kRoutineGateClosed = kernels::EventShaperCells::kRoutineGateClosed;
constexpr int32_t kRoutineSeparator = kernels::EventShaperCells::kRoutineSeparator;
constexpr int32_t kRoutineRandomize = kernels::EventShaperCells::kRoutineRandomize;
constexpr int32_t kRoutineQuantize = kernels::QuantizeCells::kRoutineEvent;
constexpr int32_t kRoutineTimer = kernels::EventShaperCells::kRoutineTimer;
constexpr int32_t kRoutineRebuildWithValue = 166;
constexpr int32_t kRoutineRouteToOutput = kernels::EventShaperCells::kRoutineRouteToOutput;
constexpr int32_t kRoutineStepFilterIn = kernels::EventShaperCells::kRoutineStepFilterIn;
constexpr int32_t kRoutineStepFilterTolerance = kernels::EventShaperCells::kRoutineStepFilterTolerance;

// Outputs of routine 224 (0 to 15).
constexpr int32_t kRouteOutputs = kernels::EventShaperCells::kRouteOutputs;

}  // namespace events
