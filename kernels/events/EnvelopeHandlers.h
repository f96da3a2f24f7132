// Routine ids of the segment-envelope input handlers (gates, times, levels) and the slot layout
// they share with the envelope kernels; the handlers are entered by RegisterParameterHandlers.
//
// Slots (one voice): 0 output, 1 decay coefficient, 2 release coefficient, 3 attack step per
// unit of peak, 4 sustain factor, 5 sustain level, 6 peak, 7 attack step, 8 decay distance,
// 9 segment state (integer: 0 release, 1 decay, 2 second decay, 3 attack, 4 hold); then per family
// ADSR family (DR, DSR, AR, ADR, ADSR): 10 ramp value, 11 decaying span, 12 coefficient and
// 13 target of the current segment; AHDSR: 10 hold length, 11 hold counter (integers);
// breakpoint family: 10 breakpoint level, 11 first-decay step, 12 first-decay rate,
// 13 breakpoint factor, and for AHDBDR 14 hold length, 15 hold counter (integers).
// "H - Env" and "HR - Env" hold their hold length in slot 4 (integer) and slot 5 (float).
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineEnvGateAHDSR = 63;
constexpr int32_t kRoutineEnvGateBreakpoint = 64;
constexpr int32_t kRoutineEnvHold = 66;
constexpr int32_t kRoutineEnvAttack = 67;
constexpr int32_t kRoutineEnvDecay = 68;
constexpr int32_t kRoutineEnvDecay1 = 69;
constexpr int32_t kRoutineEnvRelease = 70;
constexpr int32_t kRoutineEnvSustain = 71;
constexpr int32_t kRoutineEnvBreakpoint = 72;
constexpr int32_t kRoutineEnvNewGate = 226;
constexpr int32_t kRoutineEnvNewAttack = 227;
constexpr int32_t kRoutineEnvNewDecay = 228;
constexpr int32_t kRoutineEnvNewRelease = 229;
constexpr int32_t kRoutineEnvNewSustain = 230;

// Segment states of slot 9.
constexpr int32_t kEnvRelease = 0;
constexpr int32_t kEnvDecay = 1;
constexpr int32_t kEnvDecay2 = 2;
constexpr int32_t kEnvAttack = 3;
constexpr int32_t kEnvHold = 4;

}  // namespace events
