// Routine ids of the ramp-envelope input handlers ("4-Ramp - Env", "5-Ramp - Env",
// "6-Ramp - Env"); the handlers are entered by RegisterParameterHandlers.
//
// Slots (one voice): 0 segment state, also the value of the event output "St" (1.0 when the
// first ramp starts, -1.0 when the release starts); 1 output; 2 increment per sample and 3 target
// of the current ramp; 4 peak; 5 release rate; 6, 8, 10, 12, 14 rates of ramps 1 to 5; 7, 9, 11,
// 13, 15 levels (fractions of the peak), the last level slot of a type being its sustain level.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineRampEnvGate = 65;
constexpr int32_t kRoutineRampEnvTimeFirst = 73;  // 73 to 77: T1 to T5 (slots 6, 8, .. 14)
constexpr int32_t kRoutineRampEnvTimeRelease = 78;  // TR (slot 5)
constexpr int32_t kRoutineRampEnvLevelFirst = 79;  // 79 to 83: levels 1 to 5 (slots 7, 9, .. 15)

// Least distance kept between neighbouring levels.
constexpr float kRampLevelSeparation = 0.004f;

}  // namespace events
