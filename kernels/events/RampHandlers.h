// Routine ids of the ramp-envelope input handlers ("4-Ramp - Env", "5-Ramp - Env",
// "6-Ramp - Env"); the handlers are entered by RegisterParameterHandlers.
//
// The cells they write are named in kernels/bodies/EnvelopeCells.h (RampEnvelopeCells).
#pragma once

#include <cstdint>

#include "kernels/bodies/EnvelopeCells.h"

namespace events {

constexpr int32_t kRoutineRampEnvGate = kernels::RampEnvelopeCells::kRoutineGate;
constexpr int32_t kRoutineRampEnvTimeFirst = kernels::RampEnvelopeCells::kRoutineTimeFirst;  // T1 to T5
constexpr int32_t kRoutineRampEnvTimeRelease = kernels::RampEnvelopeCells::kRoutineTimeRelease;  // TR
constexpr int32_t kRoutineRampEnvLevelFirst = kernels::RampEnvelopeCells::kRoutineLevelFirst;  // L1 to L5

// Least distance kept between neighbouring levels.
constexpr float kRampLevelSeparation = 0.004f;

}  // namespace events
