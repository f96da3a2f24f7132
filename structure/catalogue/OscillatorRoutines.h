// Routine ids of the oscillator family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/OscillatorCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::OscillatorCells
constexpr int32_t kOscillatorSymmetry = 18;
constexpr int32_t kOscillatorPulseWidthPar = 19;
constexpr int32_t kOscillatorRampStepFirst = 20;
constexpr int32_t kOscillatorRampStepLast = 33;
constexpr int32_t kOscillatorGeigerRate = 219;
constexpr int32_t kOscillatorGeigerRandom = 220;

}  // namespace routines
