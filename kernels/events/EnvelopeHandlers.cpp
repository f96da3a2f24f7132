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
  if (!VoiceCells<One>::Writable(m, voice, 7)) return;
  const VoiceCells<One> s{m, voice};
  const double step = TimeStep(m, bits);
  s.Put(3, step);
  s.Put(7, step * s.Get(6));
  RefreshViews(m);
}

template <bool One>
void Decay(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 1)) return;
  VoiceCells<One>{m, voice}.Put(1, TimeCoefficient(TimeStep(m, bits)));
  RefreshViews(m);
}

template <bool One>
void NewDecay(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 12)) return;
  const VoiceCells<One> s{m, voice};
  s.Put(1, TimeCoefficient(TimeStep(m, bits)));
  if (s.Int(9) != kEnvRelease) s[12] = s[1];
  RefreshViews(m);
}

template <bool One>
void Release(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 2)) return;
  VoiceCells<One>{m, voice}.Put(2, TimeCoefficient(TimeStep(m, bits)));
  RefreshViews(m);
}

template <bool One>
void NewRelease(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 12)) return;
  const VoiceCells<One> s{m, voice};
  s.Put(2, TimeCoefficient(TimeStep(m, bits)));
  if (s.Int(9) == kEnvRelease) s[12] = s[2];
  RefreshViews(m);
}

template <bool One>
void Decay1(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 12)) return;
  const VoiceCells<One> s{m, voice};
  const double step = TimeStep(m, bits);
  s.Put(12, step);
  if (s[10] < s[6]) s.Put(11, (s.Get(10) - s.Get(6)) * step);
  RefreshViews(m);
}

template <bool One>
void Breakpoint(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 13)) return;
  const VoiceCells<One> s{m, voice};
  double b = ValueOf(bits);
  if (std::isnan(b)) b = 0.0;
  if (b > 1.0) b = 1.0;
  s.Put(13, b);
  s.Put(10, b * s.Get(6));
  s.Put(11, (s.Get(10) - s.Get(6)) * s.Get(12));
  RefreshViews(m);
}

template <bool One>
inline void StoreSustain(const VoiceCells<One>& s, uint32_t bits) {
  const float x = ValueOf(bits);
  s[4] = x;
  s.Put(5, static_cast<double>(x) * s.Get(6));
  s.Put(8, (s.Int(9) == kEnvAttack ? s.Get(6) : s.Get(0)) - s.Get(5));
}

template <bool One>
void Sustain(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 9)) return;
  StoreSustain(VoiceCells<One>{m, voice}, bits);
  RefreshViews(m);
}

template <bool One>
void NewSustain(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 13)) return;
  const VoiceCells<One> s{m, voice};
  StoreSustain(s, bits);
  if (s.Int(9) != kEnvRelease) s[13] = s[5];
  RefreshViews(m);
}

template <bool One>
void Hold(TModulMem* m, int32_t voice, uint32_t bits) {
  if (m == nullptr || m->mpMod == nullptr) return;
  const int32_t type = m->mpMod->mType;
  const int32_t first = type == kTypeAHDSR ? 10 : (type == kTypeAHDBDR ? 14 : 4);
  if (!VoiceCells<One>::Writable(m, voice, first + 1)) return;
  const double rate = m->mRateFactor;
  const double samples = rate > 0.0 ? TimeToSeconds(ValueOf(bits)) / rate : 0.0;
  // The longest times of the scale exceed a 32-bit count at high rates: held at the largest.
  const int32_t n = samples < 2147483647.0 ? static_cast<int32_t>(samples) : 2147483647;
  const VoiceCells<One> s{m, voice};
  if (first == 4) {
    s.PutInt(4, n);
    s.Put(5, n);
  } else {
    s.PutInt(first, n);
    s.PutInt(first + 1, n);
  }
  RefreshViews(m);
}

template <bool One>
void GateAHDSR(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 9)) return;
  if (m->mpMod == nullptr || Resending(m->mpMod)) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (g > 0.0 && s.Get(0) > g) {
    // Above the new peak already: no attack or hold, decay from where the output is.
    s[6] = s[0];
    s.Put(5, s.Get(0) * s.Get(4));
    s.Put(8, s.Get(0) - s.Get(5));
    s.PutInt(9, kEnvDecay);
  } else if (g > 0.0) {
    s.Put(7, s.Get(3) * g);
    s.Put(6, g);
    s.Put(5, s.Get(4) * g);
    s.Put(8, g - s.Get(5));
    s.PutInt(9, kEnvAttack);
  } else {
    s.PutInt(9, kEnvRelease);
  }
}

template <bool One>
void NewGate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 13)) return;
  if (m->mpMod == nullptr || Resending(m->mpMod)) return;
  const VoiceCells<One> s{m, voice};
  const int32_t type = m->mpMod->mType;
  const double g = ValueOf(bits);
  if (!(g > 0.0)) {
    // Release: the ramp above the peak no longer limits; the output decays from where it is.
    s.PutInt(9, kEnvRelease);
    s.Put(7, 0.0);
    s.Put(10, s.Get(6) + 1.0);
    s[11] = s[0];
    s[12] = s[2];
    s.Put(13, 0.0);
    return;
  }
  if (s.Get(0) > g) {
    s[6] = s[0];
    s.PutInt(9, kEnvDecay);
  } else {
    s.Put(7, s.Get(3) * g);
    s.Put(6, g);
    s.PutInt(9, kEnvAttack);
    if (type == kTypeDR || type == kTypeDSR) {  // no attack: the output jumps to the peak
      s.PutInt(9, kEnvDecay);
      s[0] = s[6];
    }
  }
  s.Put(5, s.Get(6) * s.Get(4));
  s.Put(8, s.Get(6) - s.Get(5));
  s[10] = s[0];
  switch (type) {
    case kTypeAR:
      s.Put(12, 1.0);
      s[11] = s[6];
      break;
    case kTypeDR:
    case kTypeDSR:
    case kTypeADR:
      s[12] = s[1];
      s[11] = s[6];
      break;
    case kTypeADSR:
      s[12] = s[1];
      s.Put(11, s.Get(6) - s.Get(5));
      break;
    default:
      VM::QB::MessageBox("EventEnvNewGate: Hüllkurventyp nicht erkannt!", VM::QB::kButtonsOk,
                         VM::QB::kAnswerNone);
      break;
  }
  s[13] = s[5];
}

template <bool One>
void GateBreakpoint(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 13)) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (!(g > 0.0) || m->mpMod == nullptr || Resending(m->mpMod)) {
    s.PutInt(9, kEnvRelease);  // a resent gate releases this family
    return;
  }
  if (s.Get(0) > g) {
    s[6] = s[0];
    s.Put(5, s.Get(0) * s.Get(4));
    s.Put(8, s.Get(0) - s.Get(5));
    s.Put(10, s.Get(0) * s.Get(13));
    s.Put(11, (s.Get(10) - s.Get(0)) * s.Get(12));
    s.PutInt(9, kEnvDecay);
  } else {
    s.Put(7, s.Get(3) * g);
    s.Put(6, g);
    s.Put(5, s.Get(4) * g);
    s.Put(8, g - s.Get(5));
    s.Put(10, s.Get(13) * g);
    s.Put(11, (s.Get(10) - g) * s.Get(12));
    s.PutInt(9, kEnvAttack);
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
