// Routine ids of the oscillator input handlers (pitch, symmetry, pulse width, ramp breakpoints,
// random event generator); the handlers are entered by RegisterParameterHandlers. The cells
// they write are named in kernels/bodies/OscillatorCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/OscillatorCells.h"

namespace events {

constexpr int32_t kRoutineSymmetry = kernels::OscillatorCells::kRoutineSymmetry;
constexpr int32_t kRoutinePulseWidthPar = kernels::OscillatorCells::kRoutinePulseWidthPar;
constexpr int32_t kRoutineRampStepFirst = kernels::OscillatorCells::kRoutineRampStepFirst;
constexpr int32_t kRoutineRampStepLast = kernels::OscillatorCells::kRoutineRampStepLast;
constexpr int32_t kRoutinePitchHz = kernels::OscillatorCells::kRoutinePitchHz;
constexpr int32_t kRoutinePitchInc = kernels::OscillatorCells::kRoutinePitchInc;
constexpr int32_t kRoutinePitchIncSymm = kernels::OscillatorCells::kRoutinePitchIncSymm;
constexpr int32_t kRoutinePitchIncTri = kernels::OscillatorCells::kRoutinePitchIncTri;
constexpr int32_t kRoutinePitchIncSine = kernels::OscillatorCells::kRoutinePitchIncSine;
constexpr int32_t kRoutineGeigerRate = kernels::OscillatorCells::kRoutineGeigerRate;
constexpr int32_t kRoutineGeigerRandom = kernels::OscillatorCells::kRoutineGeigerRandom;

}  // namespace events
