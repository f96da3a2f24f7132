// Routine ids of the oscillator family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/OscillatorCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::OscillatorCells
constexpr int32_t kOscillatorSymmetry = 18;
constexpr int32_t kOscillatorPulseWidthPar = 19;

// The breakpoint inputs of the N-ramp oscillators: breakpoint K of N. The first and the last
// breakpoint also write the wrap difference, so their routine depends on N; the others serve
// every breakpoint count.
constexpr int32_t kOscillatorRampStep1Of4 = 20;
constexpr int32_t kOscillatorRampStep1Of5 = 21;
constexpr int32_t kOscillatorRampStep1Of6 = 22;
constexpr int32_t kOscillatorRampStep1Of8 = 23;
constexpr int32_t kOscillatorRampStep2 = 24;
constexpr int32_t kOscillatorRampStep3 = 25;
constexpr int32_t kOscillatorRampStep4Of4 = 26;
constexpr int32_t kOscillatorRampStep4 = 27;
constexpr int32_t kOscillatorRampStep5Of5 = 28;
constexpr int32_t kOscillatorRampStep5 = 29;
constexpr int32_t kOscillatorRampStep6Of6 = 30;
constexpr int32_t kOscillatorRampStep6 = 31;
constexpr int32_t kOscillatorRampStep7 = 32;
constexpr int32_t kOscillatorRampStep8Of8 = 33;
constexpr int32_t kOscillatorRampStepFirst = kOscillatorRampStep1Of4;
constexpr int32_t kOscillatorRampStepLast = kOscillatorRampStep8Of8;

constexpr int32_t kOscillatorGeigerRate = 219;
constexpr int32_t kOscillatorGeigerRandom = 220;

}  // namespace routines
