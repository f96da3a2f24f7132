// Routine ids of the segment-envelope input handlers (gates, times, levels); the handlers are
// entered by RegisterParameterHandlers. The cells they share with the envelope kernels are
// named in kernels/bodies/EnvelopeCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/EnvelopeCells.h"

namespace events {

constexpr int32_t kRoutineEnvGateAHDSR = kernels::EnvelopeCells::kRoutineGateAHDSR;
constexpr int32_t kRoutineEnvGateBreakpoint = kernels::EnvelopeCells::kRoutineGateBreakpoint;
constexpr int32_t kRoutineEnvHold = kernels::EnvelopeCells::kRoutineHold;
constexpr int32_t kRoutineEnvAttack = kernels::EnvelopeCells::kRoutineAttack;
constexpr int32_t kRoutineEnvDecay = kernels::EnvelopeCells::kRoutineDecay;
constexpr int32_t kRoutineEnvDecay1 = kernels::EnvelopeCells::kRoutineDecay1;
constexpr int32_t kRoutineEnvRelease = kernels::EnvelopeCells::kRoutineRelease;
constexpr int32_t kRoutineEnvSustain = kernels::EnvelopeCells::kRoutineSustain;
constexpr int32_t kRoutineEnvBreakpoint = kernels::EnvelopeCells::kRoutineBreakpoint;
constexpr int32_t kRoutineEnvNewGate = kernels::EnvelopeCells::kRoutineNewGate;
constexpr int32_t kRoutineEnvNewAttack = kernels::EnvelopeCells::kRoutineNewAttack;
constexpr int32_t kRoutineEnvNewDecay = kernels::EnvelopeCells::kRoutineNewDecay;
constexpr int32_t kRoutineEnvNewRelease = kernels::EnvelopeCells::kRoutineNewRelease;
constexpr int32_t kRoutineEnvNewSustain = kernels::EnvelopeCells::kRoutineNewSustain;

// Segment states of EnvelopeCells::kState.
constexpr int32_t kEnvRelease = kernels::EnvelopeCells::kStateRelease;
constexpr int32_t kEnvDecay = kernels::EnvelopeCells::kStateDecay;
constexpr int32_t kEnvDecay2 = kernels::EnvelopeCells::kStateDecay2;
constexpr int32_t kEnvAttack = kernels::EnvelopeCells::kStateAttack;
constexpr int32_t kEnvHold = kernels::EnvelopeCells::kStateHold;

}  // namespace events
