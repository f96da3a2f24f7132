// Event handlers of the oscillator inputs: pitch, symmetry, pulse width, ramp breakpoints and the
// two inputs of the random event generator.
#include "kernels/events/OscillatorHandlers.h"

#include <cmath>

#include "kernels/events/ParamConversion.h"

namespace events {

namespace {

using C = kernels::OscillatorCells;

// Pitch as a frequency in Hz, unscaled (the kernels of the types with a linear frequency input
// add that input and scale themselves).
template <bool One>
void PitchHz(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kFrequency)) return;
  VoiceCells<One>{m, voice}.Put(C::kFrequency, PitchToHz(ValueOf(bits)));
  RefreshViews(m);
}

// Pitch as a phase increment per sample, held at or below `limit` (just under half the rate).
template <bool One>
inline void StoreIncrement(TModulMem* m, int32_t voice, uint32_t bits, double limit) {
  const double inc = PitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  VoiceCells<One>{m, voice}.Put(C::kFrequency, std::fmin(inc, limit));
}

template <bool One>
void PitchInc(TModulMem* m, int32_t voice, uint32_t bits) {
  if (VoiceCells<One>::Writable(m, voice, C::kFrequency)) StoreIncrement<One>(m, voice, bits, 1.0);
}

template <bool One>
void PitchIncTri(TModulMem* m, int32_t voice, uint32_t bits) {
  if (VoiceCells<One>::Writable(m, voice, C::kFrequency)) StoreIncrement<One>(m, voice, bits, 1.99);
}

template <bool One>
void PitchIncSine(TModulMem* m, int32_t voice, uint32_t bits) {
  if (VoiceCells<One>::Writable(m, voice, C::kFrequency)) StoreIncrement<One>(m, voice, bits, 128.0);
}

// Symmetry coefficients of the triangle/parabola from the symmetry and the increment: the symmetry is kept within 1 - increment of either end.
template <bool One>
inline void UpdateSymmetry(const VoiceCells<One>& s) {
  const double f = s.Get(C::kFrequency);
  double w = s.Get(C::kSymmetry);
  if (w > 1.0 - f) {
    w = 1.0 - f;
  } else if (w < f - 1.0) {
    w = f - 1.0;
  }
  if (std::isnan(w)) w = 0.0;
  const double a = 0.5 * w - 0.5;
  s.Put(C::kSymmetryA, a);
  // a of 0 or -1 (possible only at increment 0) gives an infinity here; the kernel drops it.
  s.Put(C::kSymmetryInverseA, 1.0 / a);
  s.Put(C::kSymmetryInverseA1, 1.0 / (a + 1.0));
}

template <bool One>
void PitchIncSymm(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSymmetry)) return;
  StoreIncrement<One>(m, voice, bits, 1.0);
  UpdateSymmetry(VoiceCells<One>{m, voice});
}

template <bool One>
void Symmetry(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSymmetry)) return;
  const VoiceCells<One> s{m, voice};
  s[C::kSymmetry] = ValueOf(bits);
  UpdateSymmetry(s);
}

template <bool One>
void PulseWidthPar(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kPwmLeftOffset)) return;
  constexpr float kWidthLimit = 0.999f;
  float wf = ValueOf(bits);
  if (wf > kWidthLimit) {
    wf = kWidthLimit;
  } else if (wf < -kWidthLimit) {
    wf = -kWidthLimit;
  } else if (std::isnan(wf)) {
    wf = 0.0f;
  }
  const VoiceCells<One> s{m, voice};
  const double w = wf;
  constexpr double kThird = static_cast<double>(0.333333343f);
  s[C::kPulseWidth] = wf;
  s.Put(C::kPwmRightGain, 3.0 / (w - 1.0));
  s.Put(C::kPwmLeftGain, 3.0 / (1.0 + w));
  s.Put(C::kPwmRightOffset, w * (2.0 + w) * kThird);
  s.Put(C::kPwmLeftOffset, w * (w - 2.0) * kThird);
}

// Breakpoint K of an oscillator with N breakpoints: level S_K in RampLevel(K), the difference
// S_(K+1) - S_K in RampDifference(K), the wrap S_1 - S_N in RampDifference(N).
template <int N, int K, bool One>
void RampStep(TModulMem* m, int32_t voice, uint32_t bits) {
  static_assert(K >= 1 && K <= N);
  // A member of a breakpoint that is neither first nor last never reaches the wrap slot.
  constexpr int32_t kHighest = C::RampDifference((K == 1 || K == N) ? N : K);
  if (!VoiceCells<One>::Writable(m, voice, kHighest)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  s[C::RampLevel(K)] = x;
  const double left = s.Get(C::RampLevel(K == 1 ? N : K - 1));
  const double right = s.Get(C::RampLevel(K == N ? 1 : K + 1));
  s.Put(C::RampDifference(K == 1 ? N : K - 1), static_cast<double>(x) - left);
  s.Put(C::RampDifference(K), right - static_cast<double>(x));
}

// Rate of the random event generator: the probability r of an event per sample as the
// coefficient 1 / ln(1 - r) the kernel draws its waiting times from (0 at one event per sample).
template <bool One>
void GeigerRate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kGeigerCoefficient)) return;
  const double bottom = SharedPitchTable.values[0];
  double r = LevelTableLookup(TablePosition(kPitchSteps, ValueOf(bits), kPitchOffset), bottom);
  if (r == 0.0) r = bottom;
  r *= static_cast<double>(m->mRateFactor);
  // A rate factor of 0 (a memory without a sample rate) would give an infinity: 0 too.
  VoiceCells<One>{m, voice}.Put(C::kGeigerCoefficient, (r >= 1.0 || !(r > 0.0)) ? 0.0 : 1.0 / std::log(1.0 - r));
}

template <bool One>
void GeigerRandom(TModulMem* m, int32_t voice, uint32_t bits) {
  if (VoiceCells<One>::Writable(m, voice, C::kGeigerRandomness)) {
    VoiceCells<One>{m, voice}[C::kGeigerRandomness] = ValueOf(bits);
  }
}

#define QB_REGISTER_STEP(id, n, k) RegisterBoth(id, &RampStep<n, k, false>, &RampStep<n, k, true>)

}  // namespace

void RegisterOscillatorHandlers() {
  EVENTS_REGISTER_BOTH(kRoutinePitchHz, PitchHz);
  EVENTS_REGISTER_BOTH(kRoutinePitchInc, PitchInc);
  EVENTS_REGISTER_BOTH(kRoutinePitchIncSymm, PitchIncSymm);
  EVENTS_REGISTER_BOTH(kRoutinePitchIncTri, PitchIncTri);
  EVENTS_REGISTER_BOTH(kRoutinePitchIncSine, PitchIncSine);
  EVENTS_REGISTER_BOTH(kRoutineSymmetry, Symmetry);
  EVENTS_REGISTER_BOTH(kRoutinePulseWidthPar, PulseWidthPar);
  // Members of breakpoints that are not the last do not depend on the breakpoint count.
  QB_REGISTER_STEP(routines::kOscillatorRampStep1Of4, 4, 1);
  QB_REGISTER_STEP(routines::kOscillatorRampStep1Of5, 5, 1);
  QB_REGISTER_STEP(routines::kOscillatorRampStep1Of6, 6, 1);
  QB_REGISTER_STEP(routines::kOscillatorRampStep1Of8, 8, 1);
  QB_REGISTER_STEP(routines::kOscillatorRampStep2, 8, 2);
  QB_REGISTER_STEP(routines::kOscillatorRampStep3, 8, 3);
  QB_REGISTER_STEP(routines::kOscillatorRampStep4Of4, 4, 4);
  QB_REGISTER_STEP(routines::kOscillatorRampStep4, 8, 4);
  QB_REGISTER_STEP(routines::kOscillatorRampStep5Of5, 5, 5);
  QB_REGISTER_STEP(routines::kOscillatorRampStep5, 8, 5);
  QB_REGISTER_STEP(routines::kOscillatorRampStep6Of6, 6, 6);
  QB_REGISTER_STEP(routines::kOscillatorRampStep6, 8, 6);
  QB_REGISTER_STEP(routines::kOscillatorRampStep7, 8, 7);
  QB_REGISTER_STEP(routines::kOscillatorRampStep8Of8, 8, 8);
  EVENTS_REGISTER_BOTH(kRoutineGeigerRate, GeigerRate);
  EVENTS_REGISTER_BOTH(kRoutineGeigerRandom, GeigerRandom);
}

}  // namespace events
