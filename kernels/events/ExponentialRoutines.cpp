// Event handlers of the event-rate exponential, logarithm, power, difference and "X+" modules,
// and the Saturator 2 coefficient handlers.
#include "kernels/events/ExponentialRoutines.h"

#include <algorithm>
#include <cmath>

#include "engine/EventRoutines.h"
#include "kernels/events/LogicRoutinesCommon.h"

namespace events {

namespace {

using routines::SendSlot;
using routines::StoreSend;
using kernels::MathCells;
using kernels::MulAddCells;
using kernels::TwoOperandCells;

// The shape shared by the one-input converters below: bits carries the input value as a float
// pattern, the result goes into the single output cell and out of output 0 for this voice. One is
// true for a memory with a single voice. The cell test comes first because a memory may lack the
// voice or the cell, and then the event is dropped whole.
template <bool One>
void ExpLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  StoreSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, static_cast<float>(DecibelToGain(ValueOf(bits))));
}

template <bool One>
void ExpPitch(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  StoreSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, static_cast<float>(PitchToHz(ValueOf(bits))));
}

constexpr double kDecibelsPerNeper = 8.685890197753906;
constexpr double kSemitonesPerLn = 17.312339782714844;
constexpr double kPitchOfOneHz = -36.376319885253906;
// Stands in for the logarithm of zero and negative inputs. It is no lower limit: a positive 1e-20
// still gives about -400 dB.
constexpr float kLogFloor = -300.0f;

template <bool One>
void LogAmplitude(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  const float y = x <= 0.0 ? kLogFloor : static_cast<float>(std::log(x) * kDecibelsPerNeper);
  StoreSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, y);
}

template <bool One>
void LogFrequency(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  const float y = x <= 0.0 ? kLogFloor : static_cast<float>(std::log(x) * kSemitonesPerLn + kPitchOfOneHz);
  StoreSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, y);
}

// `self` is the operand cell the routine writes.
template <int32_t self, bool One>
void Power(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = TwoOperandCells;
  // Only kLastY is tested although three cells are used, so it must remain the highest index of
  // the three.
  if (!VoiceCells<One>::Writable(m, voice, C::kLastY)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  const double x = s.Get(C::kLastX);
  const double y = s.Get(C::kLastY);
  // Zero to a negative power would be infinite and is sent as 0. Other cases follow std::pow: 0 to
  // the 0 is 1, and a negative base with a fractional exponent gives NaN, which is stored and
  // sent.
  StoreSend(s, C::kResult, 0, x == 0.0 && y < 0.0 ? 0.0f : static_cast<float>(std::pow(x, y)));
}
template <bool One> void PowerX(TModulMem* m, int32_t v, uint32_t x) {
  Power<TwoOperandCells::kLastX, One>(m, v, x);
}
template <bool One> void PowerY(TModulMem* m, int32_t v, uint32_t x) {
  Power<TwoOperandCells::kLastY, One>(m, v, x);
}

// Both inputs are hot: an event on either one stores its operand and sends a new difference using
// the last value of the other. From zeroed cells, X = 5 sends 5 and then Y = 7 sends -2.
template <int32_t self, bool One>
void Minus(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = TwoOperandCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kLastY)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  s[C::kResult] = s[C::kLastX] - s[C::kLastY];
  SendSlot(s, 0, C::kResult);
}
template <bool One> void MinusX(TModulMem* m, int32_t v, uint32_t x) {
  Minus<TwoOperandCells::kLastX, One>(m, v, x);
}
template <bool One> void MinusY(TModulMem* m, int32_t v, uint32_t x) {
  Minus<TwoOperandCells::kLastY, One>(m, v, x);
}

// Computes A * B + C from the last value of each input and sends after each event, so setting
// three inputs sends three results: from zeroed cells A = 2, B = 3, C = 1 sends 0, 6, 7.
template <int32_t self, bool One>
void MulAdd(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = MulAddCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kLastC)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  s[C::kResult] = s[C::kLastA] * s[C::kLastB] + s[C::kLastC];
  SendSlot(s, 0, C::kResult);
}
template <bool One> void MulAddA(TModulMem* m, int32_t v, uint32_t x) {
  MulAdd<MulAddCells::kLastA, One>(m, v, x);
}
template <bool One> void MulAddB(TModulMem* m, int32_t v, uint32_t x) {
  MulAdd<MulAddCells::kLastB, One>(m, v, x);
}
template <bool One> void MulAddC(TModulMem* m, int32_t v, uint32_t x) {
  MulAdd<MulAddCells::kLastC, One>(m, v, x);
}

// ---- Saturator 2 ----

using Sat = kernels::Saturator2Cells;

// Derives the knee cells from level and knee factor; call it after either changes. The negative
// side keeps its sign throughout: level -2 with factor 0.5 gives start -1, inverse width -1 and
// span -2, as SaturatorCurve expects for u < 0.
template <bool One>
void RecomputeKnee(const VoiceCells<One>& s) {
  s[Sat::kPosKneeStart] = s[Sat::kPosLevel] * s[Sat::kPosKneeFactor];
  s[Sat::kNegKneeStart] = s[Sat::kNegLevel] * s[Sat::kNegKneeFactor];
  const long double wp = static_cast<long double>(s[Sat::kPosLevel]) - s[Sat::kPosKneeStart];
  const long double wn = static_cast<long double>(s[Sat::kNegLevel]) - s[Sat::kNegKneeStart];
  // The width is level * (1 - factor). It cannot reach 0 while the level and hardness handlers
  // hold their inputs within 0.99, which keeps this reciprocal finite.
  s[Sat::kPosInverseWidth] = static_cast<float>(1.0L / wp);
  s[Sat::kNegInverseWidth] = static_cast<float>(1.0L / wn);
  s[Sat::kPosKneeSpan] = static_cast<float>(2.0L * wp);
  s[Sat::kNegKneeSpan] = static_cast<float>(2.0L * wn);
}

// Bases that make the output F(u) - F(-offset), so a silent input stays silent.
template <bool One>
void RecomputeCompensation(const VoiceCells<One>& s) {
  // The kernel evaluates the curve at input minus offset, so this is the u of a silent input.
  const float u = -s[Sat::kOffset];
  const float y = u >= 0.0f ? SaturatorCurve(u, s[Sat::kPosKneeStart], s[Sat::kPosKneeSpan],
                                             s[Sat::kPosInverseWidth], s[Sat::kPosKneeStart])
                            : SaturatorCurve(u, s[Sat::kNegKneeStart], s[Sat::kNegKneeSpan],
                                             s[Sat::kNegInverseWidth], s[Sat::kNegKneeStart]);
  // Both sides are shifted by the same y, because later samples can fall on either side whichever
  // one silence lies on. With neutral levels and offset 0.5, y is about -0.493 and both bases
  // become +0.493.
  s[Sat::kPosBase] = s[Sat::kPosKneeStart] - y;
  s[Sat::kNegBase] = s[Sat::kNegKneeStart] - y;
}

// Asymmetry only ever reduces one side's factor: a positive value the positive side, a negative
// value the negative side. Hardness 0.5 with asymmetry 1 gives factors 0 and 0.5. The knee is
// recomputed before the compensation, which reads the knee cells.
template <bool One>
void KneeFactors(const VoiceCells<One>& s) {
  s[Sat::kPosKneeFactor] = s[Sat::kHardness] * (1.0f - std::max(s[Sat::kAsymmetry], 0.0f));
  s[Sat::kNegKneeFactor] = s[Sat::kHardness] * (1.0f + std::min(s[Sat::kAsymmetry], 0.0f));
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

// Limits that NaN passes as the lower bound.
inline float Limit(float x, float lo, float hi) { return x > hi ? hi : (x >= lo ? x : lo); }

// Lowers one side's ceiling and leaves the other at 2 in magnitude: 0.99 gives levels 0.02 and -2.
// The limit keeps either level from reaching 0. Like the other Saturator 2 handlers it writes
// coefficients and sends no event.
template <bool One>
void SaturatorLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  // Testing the last cell up front means a memory too short for the full set is left untouched,
  // not half updated.
  if (!VoiceCells<One>::Writable(m, voice, Sat::kCells - 1)) return;
  const VoiceCells<One> s{m, voice};
  const float a = Limit(ValueOf(bits), -0.99f, 0.99f);
  s[Sat::kPosLevel] = 2.0f * (1.0f - std::max(a, 0.0f));
  s[Sat::kNegLevel] = -2.0f * (1.0f + std::min(a, 0.0f));
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

template <bool One>
void SaturatorHardness(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Sat::kCells - 1)) return;
  const VoiceCells<One> s{m, voice};
  // A hardness of 1 would put the knee start on the level itself and leave a knee of width 0.
  s[Sat::kHardness] = Limit(ValueOf(bits), -0.99f, 0.99f);
  KneeFactors(s);
}

template <bool One>
void SaturatorAsymmetry(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Sat::kCells - 1)) return;
  const VoiceCells<One> s{m, voice};
  // The full range up to 1 is allowed here, since asymmetry can only scale a factor towards 0.
  s[Sat::kAsymmetry] = Limit(ValueOf(bits), -1.0f, 1.0f);
  KneeFactors(s);
}

// The knee does not depend on the offset, so only the bases are recomputed.
template <bool One>
void SaturatorOffset(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Sat::kCells - 1)) return;
  const VoiceCells<One> s{m, voice};
  s[Sat::kOffset] = ValueOf(bits);
  RecomputeCompensation(s);
}

// Performs no cell check; the caller must have made it. The knee factors are not derived again
// from the zeroed hardness and asymmetry: a factor of 0.5 still gives knee starts of 1 and -1
// until the next hardness or asymmetry event. The offset is kept too and enters the new bases.
template <bool One>
void ResetVoice(TModulMem* m, int32_t voice) {
  const VoiceCells<One> s{m, voice};
  s[Sat::kPosLevel] = 2.0f;
  s[Sat::kNegLevel] = -2.0f;
  s[Sat::kHardness] = 0.0f;
  s[Sat::kAsymmetry] = 0.0f;
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

}  // namespace

void ResetSaturatorVoice(TModulMem* m, int32_t voice) {
  // The null test must precede the read of mNumVoices; a null memory falls through to the
  // per-voice check.
  if (m != nullptr && m->mNumVoices == 1) {
    if (VoiceCells<true>::Writable(m, voice, Sat::kCells - 1)) ResetVoice<true>(m, voice);
  } else if (VoiceCells<false>::Writable(m, voice, Sat::kCells - 1)) {
    ResetVoice<false>(m, voice);
  }
}

// The handlers have internal linkage, so other code reaches them only through the ids entered
// here; a new handler needs its own line.
void RegisterExponentialRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineExpLevel, ExpLevel);
  EVENTS_REGISTER_BOTH(kRoutineExpPitch, ExpPitch);
  EVENTS_REGISTER_BOTH(kRoutineLogAmplitude, LogAmplitude);
  EVENTS_REGISTER_BOTH(kRoutineLogFrequency, LogFrequency);
  EVENTS_REGISTER_BOTH(kRoutinePowerX, PowerX);
  EVENTS_REGISTER_BOTH(kRoutinePowerY, PowerY);
  EVENTS_REGISTER_BOTH(kRoutineMinusX, MinusX);
  EVENTS_REGISTER_BOTH(kRoutineMinusY, MinusY);
  EVENTS_REGISTER_BOTH(kRoutineMulAddA, MulAddA);
  EVENTS_REGISTER_BOTH(kRoutineMulAddB, MulAddB);
  EVENTS_REGISTER_BOTH(kRoutineMulAddC, MulAddC);
  EVENTS_REGISTER_BOTH(kRoutineSaturatorLevel, SaturatorLevel);
  EVENTS_REGISTER_BOTH(kRoutineSaturatorHardness, SaturatorHardness);
  EVENTS_REGISTER_BOTH(kRoutineSaturatorAsymmetry, SaturatorAsymmetry);
  EVENTS_REGISTER_BOTH(kRoutineSaturatorOffset, SaturatorOffset);
  // A voice whose cells are all 0 has knee spans of 0 and puts out 0 for any input, so it needs
  // this reset before it can pass sound.
  RegisterVoiceReset(kTypeSaturator2, &ResetSaturatorVoice);
}

}  // namespace events
