// Event handlers of the segment envelopes: gates start or release a voice, time inputs become
// per-sample steps and coefficients, sustain and breakpoint inputs become levels of the peak.
#include "kernels/events/EnvelopeHandlers.h"

#include <cmath>

#include "kernels/events/LogicRoutinesCommon.h"
#include "kernels/events/ParamConversion.h"
#include "qb/Diagnostics.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace events {

namespace {

using C = kernels::EnvelopeCells;

constexpr int32_t kTypeDR = 265;
constexpr int32_t kTypeDSR = 266;
constexpr int32_t kTypeAR = 270;
constexpr int32_t kTypeADR = 271;
constexpr int32_t kTypeADSR = 272;
constexpr int32_t kTypeAHDSR = 275;
constexpr int32_t kTypeAHDBDR = 276;

// While the ensemble sends its stored values again, gates start nothing.
inline bool Resending(const TSModul* mod) { return routines::ModuleResending(mod); }

// Step per sample for a time of 10^(x/20) ms (the envelopes' rate factor is 1 / sample rate).
inline double TimeStep(const TModulMem* m, uint32_t bits) {
  return TimeToRate(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
}
// Per-sample multiplier of a decaying distance; 0 for times shorter than one sample.
inline double TimeCoefficient(double step) { return step <= 1.0 ? 1.0 - step : 0.0; }

template <bool One>
void Attack(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kAttackStep)) return;
  const VoiceCells<One> s{m, voice};
  const double step = TimeStep(m, bits);
  s.Put(C::kAttackRate, step);
  s.Put(C::kAttackStep, step * s.Get(C::kPeak));
  RefreshViews(m);
}

template <bool One>
void Decay(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kDecay)) return;
  VoiceCells<One>{m, voice}.Put(C::kDecay, TimeCoefficient(TimeStep(m, bits)));
  RefreshViews(m);
}

template <bool One>
void NewDecay(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSegmentCoefficient)) return;
  const VoiceCells<One> s{m, voice};
  s.Put(C::kDecay, TimeCoefficient(TimeStep(m, bits)));
  if (s.Int(C::kState) != kEnvRelease) s[C::kSegmentCoefficient] = s[C::kDecay];
  RefreshViews(m);
}

template <bool One>
void Release(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kRelease)) return;
  VoiceCells<One>{m, voice}.Put(C::kRelease, TimeCoefficient(TimeStep(m, bits)));
  RefreshViews(m);
}

template <bool One>
void NewRelease(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSegmentCoefficient)) return;
  const VoiceCells<One> s{m, voice};
  s.Put(C::kRelease, TimeCoefficient(TimeStep(m, bits)));
  if (s.Int(C::kState) == kEnvRelease) s[C::kSegmentCoefficient] = s[C::kRelease];
  RefreshViews(m);
}

template <bool One>
void Decay1(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kFirstDecayRate)) return;
  const VoiceCells<One> s{m, voice};
  const double step = TimeStep(m, bits);
  s.Put(C::kFirstDecayRate, step);
  if (s[C::kBreakpointLevel] < s[C::kPeak]) s.Put(C::kFirstDecayStep, (s.Get(C::kBreakpointLevel) - s.Get(C::kPeak)) * step);
  RefreshViews(m);
}

template <bool One>
void Breakpoint(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kBreakpointFactor)) return;
  const VoiceCells<One> s{m, voice};
  double b = ValueOf(bits);
  if (std::isnan(b)) b = 0.0;
  if (b > 1.0) b = 1.0;
  s.Put(C::kBreakpointFactor, b);
  s.Put(C::kBreakpointLevel, b * s.Get(C::kPeak));
  s.Put(C::kFirstDecayStep, (s.Get(C::kBreakpointLevel) - s.Get(C::kPeak)) * s.Get(C::kFirstDecayRate));
  RefreshViews(m);
}

template <bool One>
inline void StoreSustain(const VoiceCells<One>& s, uint32_t bits) {
  const float x = ValueOf(bits);
  s[C::kSustain] = x;
  s.Put(C::kSustainLevel, static_cast<double>(x) * s.Get(C::kPeak));
  s.Put(C::kDecayDistance, (s.Int(C::kState) == kEnvAttack ? s.Get(C::kPeak) : s.Get(C::kOutput)) - s.Get(C::kSustainLevel));
}

template <bool One>
void Sustain(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kState)) return;
  StoreSustain(VoiceCells<One>{m, voice}, bits);
  RefreshViews(m);
}

template <bool One>
void NewSustain(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSegmentTarget)) return;
  const VoiceCells<One> s{m, voice};
  StoreSustain(s, bits);
  if (s.Int(C::kState) != kEnvRelease) {
    // The curve keeps its value: the offset moves to the new sustain level and the span takes
    // up the difference, so a change during the attack or the decay makes no jump.
    s.Put(C::kSpan, s.Get(C::kSpan) + s.Get(C::kSegmentTarget) - s.Get(C::kSustainLevel));
    s[C::kSegmentTarget] = s[C::kSustainLevel];
  }
  RefreshViews(m);
}

template <bool One>
void Hold(TModulMem* m, int32_t voice, uint32_t bits) {
  if (m == nullptr || m->mpMod == nullptr) return;
  const int32_t type = m->mpMod->mType;
  const int32_t first = type == kTypeAHDSR    ? C::kAhdsrHoldLength
                        : type == kTypeAHDBDR ? C::kAhdbdrHoldLength
                                              : C::kHoldLength;
  if (!VoiceCells<One>::Writable(m, voice, first + 1)) return;
  const double rate = m->mRateFactor;
  const double samples = rate > 0.0 ? TimeToSeconds(ValueOf(bits)) / rate : 0.0;
  // The longest times of the scale exceed a 32-bit count at high rates: held at the largest.
  const int32_t n = samples < 2147483647.0 ? static_cast<int32_t>(samples) : 2147483647;
  const VoiceCells<One> s{m, voice};
  if (first == C::kHoldLength) {
    s.PutInt(C::kHoldLength, n);
    s.Put(C::kHoldLengthFloat, n);
  } else {
    s.PutInt(first, n);  // the length, then its counter
    s.PutInt(first + 1, n);
  }
  RefreshViews(m);
}

template <bool One>
void GateAHDSR(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kState)) return;
  if (m->mpMod == nullptr || Resending(m->mpMod)) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (g > 0.0 && s.Get(C::kOutput) > g) {
    // Above the new peak already: no attack or hold, decay from where the output is.
    s[C::kPeak] = s[C::kOutput];
    s.Put(C::kSustainLevel, s.Get(C::kOutput) * s.Get(C::kSustain));
    s.Put(C::kDecayDistance, s.Get(C::kOutput) - s.Get(C::kSustainLevel));
    s.PutInt(C::kState, kEnvDecay);
  } else if (g > 0.0) {
    s.Put(C::kAttackStep, s.Get(C::kAttackRate) * g);
    s.Put(C::kPeak, g);
    s.Put(C::kSustainLevel, s.Get(C::kSustain) * g);
    s.Put(C::kDecayDistance, g - s.Get(C::kSustainLevel));
    s.PutInt(C::kState, kEnvAttack);
  } else {
    s.PutInt(C::kState, kEnvRelease);
  }
}

template <bool One>
void NewGate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kSegmentTarget)) return;
  if (m->mpMod == nullptr || Resending(m->mpMod)) return;
  const VoiceCells<One> s{m, voice};
  const int32_t type = m->mpMod->mType;
  const double g = ValueOf(bits);
  if (!(g > 0.0)) {
    // Release: the ramp above the peak no longer limits; the output decays from where it is.
    s.PutInt(C::kState, kEnvRelease);
    s.Put(C::kAttackStep, 0.0);
    s.Put(C::kRampValue, s.Get(C::kPeak) + 1.0);
    s[C::kSpan] = s[C::kOutput];
    s[C::kSegmentCoefficient] = s[C::kRelease];
    s.Put(C::kSegmentTarget, 0.0);
    return;
  }
  if (s.Get(C::kOutput) > g) {
    // Already above the new peak: the ramp is parked above it, so the decay starts at once.
    s[C::kPeak] = s[C::kOutput];
    s.PutInt(C::kState, kEnvDecay);
    s.Put(C::kRampValue, s.Get(C::kPeak) + 1.0);
  } else {
    s.Put(C::kAttackStep, s.Get(C::kAttackRate) * g);
    s.Put(C::kPeak, g);
    s.PutInt(C::kState, kEnvAttack);
    if (type == kTypeDR || type == kTypeDSR) {  // no attack: the output jumps to the peak
      s.PutInt(C::kState, kEnvDecay);
      s[C::kOutput] = s[C::kPeak];
    }
    s[C::kRampValue] = s[C::kOutput];  // the ramp starts from the output
  }
  s.Put(C::kSustainLevel, s.Get(C::kPeak) * s.Get(C::kSustain));
  s.Put(C::kDecayDistance, s.Get(C::kPeak) - s.Get(C::kSustainLevel));
  switch (type) {
    case kTypeAR:
      s.Put(C::kSegmentCoefficient, 1.0);
      s[C::kSpan] = s[C::kPeak];
      break;
    case kTypeDR:
    case kTypeADR:
      s[C::kSegmentCoefficient] = s[C::kDecay];
      s[C::kSpan] = s[C::kPeak];
      break;
    case kTypeDSR:  // falls toward the sustain level: the span lies above it
    case kTypeADSR:
      s[C::kSegmentCoefficient] = s[C::kDecay];
      s.Put(C::kSpan, s.Get(C::kPeak) - s.Get(C::kSustainLevel));
      break;
    default:
      VM::QB::MessageBox("EventEnvNewGate: Hüllkurventyp nicht erkannt!", VM::QB::kButtonsOk,
                         VM::QB::kAnswerNone);
      break;
  }
  s[C::kSegmentTarget] = s[C::kSustainLevel];
}

template <bool One>
void GateBreakpoint(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kBreakpointFactor)) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (!(g > 0.0) || m->mpMod == nullptr || Resending(m->mpMod)) {
    s.PutInt(C::kState, kEnvRelease);  // a resent gate releases this family
    return;
  }
  if (s.Get(C::kOutput) > g) {
    s[C::kPeak] = s[C::kOutput];
    s.Put(C::kSustainLevel, s.Get(C::kOutput) * s.Get(C::kSustain));
    s.Put(C::kDecayDistance, s.Get(C::kOutput) - s.Get(C::kSustainLevel));
    s.Put(C::kBreakpointLevel, s.Get(C::kOutput) * s.Get(C::kBreakpointFactor));
    s.Put(C::kFirstDecayStep, (s.Get(C::kBreakpointLevel) - s.Get(C::kOutput)) * s.Get(C::kFirstDecayRate));
    s.PutInt(C::kState, kEnvDecay);
  } else {
    s.Put(C::kAttackStep, s.Get(C::kAttackRate) * g);
    s.Put(C::kPeak, g);
    s.Put(C::kSustainLevel, s.Get(C::kSustain) * g);
    s.Put(C::kDecayDistance, g - s.Get(C::kSustainLevel));
    s.Put(C::kBreakpointLevel, s.Get(C::kBreakpointFactor) * g);
    s.Put(C::kFirstDecayStep, (s.Get(C::kBreakpointLevel) - g) * s.Get(C::kFirstDecayRate));
    s.PutInt(C::kState, kEnvAttack);
  }
}

}  // namespace

void RegisterEnvelopeHandlers() {
  EVENTS_REGISTER_BOTH(kRoutineEnvNewGate, NewGate);
  EVENTS_REGISTER_BOTH(kRoutineEnvGateAHDSR, GateAHDSR);
  EVENTS_REGISTER_BOTH(kRoutineEnvGateBreakpoint, GateBreakpoint);
  EVENTS_REGISTER_BOTH(kRoutineEnvNewAttack, Attack);
  EVENTS_REGISTER_BOTH(kRoutineEnvAttack, Attack);
  EVENTS_REGISTER_BOTH(kRoutineEnvHold, Hold);
  EVENTS_REGISTER_BOTH(kRoutineEnvNewDecay, NewDecay);
  EVENTS_REGISTER_BOTH(kRoutineEnvDecay, Decay);
  EVENTS_REGISTER_BOTH(kRoutineEnvDecay1, Decay1);
  EVENTS_REGISTER_BOTH(kRoutineEnvBreakpoint, Breakpoint);
  EVENTS_REGISTER_BOTH(kRoutineEnvNewSustain, NewSustain);
  EVENTS_REGISTER_BOTH(kRoutineEnvSustain, Sustain);
  EVENTS_REGISTER_BOTH(kRoutineEnvNewRelease, NewRelease);
  EVENTS_REGISTER_BOTH(kRoutineEnvRelease, Release);
}

}  // namespace events
