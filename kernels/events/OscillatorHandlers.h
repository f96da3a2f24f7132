// Routine ids of the oscillator input handlers (pitch, symmetry, pulse width, ramp breakpoints,
// random event generator); the handlers are entered by RegisterParameterHandlers.
//
// Slot 0 of every oscillator holds its frequency control: Hz (kRoutinePitchHz) or a phase
// increment per sample held below half the sample rate (the others). "Tri/Par Symm" keeps the
// symmetry coefficients a, 1/a, 1/(a + 1) in slots 4 to 6 and the last symmetry in slot 7;
// "Par PWM" the limited width in slot 3 and its four coefficients in slots 4 to 7; an N-ramp
// oscillator the breakpoint levels in slots 4 to 3 + N and their differences in slots 12 to
// 11 + N; "Geiger" 1 / ln(1 - r) in slot 3 and the randomness in slot 4.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineSymmetry = 18;
constexpr int32_t kRoutinePulseWidthPar = 19;
constexpr int32_t kRoutineRampStepFirst = 20;  // 20 to 33: breakpoint members
constexpr int32_t kRoutineRampStepLast = 33;
constexpr int32_t kRoutinePitchHz = 34;
constexpr int32_t kRoutinePitchInc = 35;
constexpr int32_t kRoutinePitchIncSymm = 36;
constexpr int32_t kRoutinePitchIncTri = 37;
constexpr int32_t kRoutinePitchIncSine = 38;
constexpr int32_t kRoutineGeigerRate = 219;
constexpr int32_t kRoutineGeigerRandom = 220;

}  // namespace events
