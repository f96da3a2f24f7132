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

template <bool One>
void ExpLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 0)) return;
  StoreSend(VoiceCells<One>{m, voice}, 0, 0, static_cast<float>(DecibelToGain(ValueOf(bits))));
}

template <bool One>
void ExpPitch(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 0)) return;
  StoreSend(VoiceCells<One>{m, voice}, 0, 0, static_cast<float>(PitchToHz(ValueOf(bits))));
}

constexpr double kDecibelsPerNeper = 8.685890197753906;
constexpr double kSemitonesPerLn = 17.312339782714844;
constexpr double kPitchOfOneHz = -36.376319885253906;
constexpr float kLogFloor = -300.0f;

template <bool One>
void LogAmplitude(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 0)) return;
  const double x = ValueOf(bits);
  const float y = x <= 0.0 ? kLogFloor : static_cast<float>(std::log(x) * kDecibelsPerNeper);
  StoreSend(VoiceCells<One>{m, voice}, 0, 0, y);
}

template <bool One>
void LogFrequency(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 0)) return;
  const double x = ValueOf(bits);
  const float y = x <= 0.0 ? kLogFloor : static_cast<float>(std::log(x) * kSemitonesPerLn + kPitchOfOneHz);
  StoreSend(VoiceCells<One>{m, voice}, 0, 0, y);
}

template <int32_t self, bool One>
void Power(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 2)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  const double x = s.Get(1);
  const double y = s.Get(2);
  StoreSend(s, 0, 0, x == 0.0 && y < 0.0 ? 0.0f : static_cast<float>(std::pow(x, y)));
}
template <bool One> void PowerX(TModulMem* m, int32_t v, uint32_t x) { Power<1, One>(m, v, x); }
template <bool One> void PowerY(TModulMem* m, int32_t v, uint32_t x) { Power<2, One>(m, v, x); }

template <int32_t self, bool One>
void Minus(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 2)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  s[0] = s[1] - s[2];
  SendSlot(s, 0, 0);
}
template <bool One> void MinusX(TModulMem* m, int32_t v, uint32_t x) { Minus<1, One>(m, v, x); }
template <bool One> void MinusY(TModulMem* m, int32_t v, uint32_t x) { Minus<2, One>(m, v, x); }

template <int32_t self, bool One>
void MulAdd(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 3)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  s[0] = s[1] * s[2] + s[3];
  SendSlot(s, 0, 0);
}
template <bool One> void MulAddA(TModulMem* m, int32_t v, uint32_t x) { MulAdd<1, One>(m, v, x); }
template <bool One> void MulAddB(TModulMem* m, int32_t v, uint32_t x) { MulAdd<2, One>(m, v, x); }
template <bool One> void MulAddC(TModulMem* m, int32_t v, uint32_t x) { MulAdd<3, One>(m, v, x); }

// ---- Saturator 2 ----

template <bool One>
void RecomputeKnee(const VoiceCells<One>& s) {
  s[2] = s[10] * s[14];
  s[6] = s[11] * s[15];
  const long double wp = static_cast<long double>(s[10]) - s[2];
  const long double wn = static_cast<long double>(s[11]) - s[6];
  s[4] = static_cast<float>(1.0L / wp);
  s[8] = static_cast<float>(1.0L / wn);
  s[3] = static_cast<float>(2.0L * wp);
  s[7] = static_cast<float>(2.0L * wn);
}

// Bases that make the output F(u) - F(-offset), so a silent input stays silent.
template <bool One>
void RecomputeCompensation(const VoiceCells<One>& s) {
  const float u = -s[1];
  const float y = u >= 0.0f ? SaturatorCurve(u, s[2], s[3], s[4], s[2]) : SaturatorCurve(u, s[6], s[7], s[8], s[6]);
  s[5] = s[2] - y;
  s[9] = s[6] - y;
}

template <bool One>
void KneeFactors(const VoiceCells<One>& s) {
  s[14] = s[12] * (1.0f - std::max(s[13], 0.0f));
  s[15] = s[12] * (1.0f + std::min(s[13], 0.0f));
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

// Limits that NaN passes as the lower bound.
inline float Limit(float x, float lo, float hi) { return x > hi ? hi : (x >= lo ? x : lo); }

template <bool One>
void SaturatorLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, kSaturatorSlots - 1)) return;
  const VoiceCells<One> s{m, voice};
  const float a = Limit(ValueOf(bits), -0.99f, 0.99f);
  s[10] = 2.0f * (1.0f - std::max(a, 0.0f));
  s[11] = -2.0f * (1.0f + std::min(a, 0.0f));
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

template <bool One>
void SaturatorHardness(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, kSaturatorSlots - 1)) return;
  const VoiceCells<One> s{m, voice};
  s[12] = Limit(ValueOf(bits), -0.99f, 0.99f);
  KneeFactors(s);
}

template <bool One>
void SaturatorAsymmetry(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, kSaturatorSlots - 1)) return;
  const VoiceCells<One> s{m, voice};
  s[13] = Limit(ValueOf(bits), -1.0f, 1.0f);
  KneeFactors(s);
}

template <bool One>
void SaturatorOffset(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, kSaturatorSlots - 1)) return;
  const VoiceCells<One> s{m, voice};
  s[1] = ValueOf(bits);
  RecomputeCompensation(s);
}

template <bool One>
void ResetVoice(TModulMem* m, int32_t voice) {
  const VoiceCells<One> s{m, voice};
  s[10] = 2.0f;
  s[11] = -2.0f;
  s[12] = 0.0f;
  s[13] = 0.0f;
  RecomputeKnee(s);
  RecomputeCompensation(s);
}

}  // namespace

void ResetSaturatorVoice(TModulMem* m, int32_t voice) {
  if (m != nullptr && m->mNumVoices == 1) {
    if (VoiceCells<true>::Writable(m, voice, kSaturatorSlots - 1)) ResetVoice<true>(m, voice);
  } else if (VoiceCells<false>::Writable(m, voice, kSaturatorSlots - 1)) {
    ResetVoice<false>(m, voice);
  }
}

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
  RegisterVoiceReset(kTypeSaturator2, &ResetSaturatorVoice);
}

}  // namespace events
