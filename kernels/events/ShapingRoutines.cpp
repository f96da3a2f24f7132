// Event handlers that shape, filter, time and gate a stream of events one event at a time.
#include "kernels/events/ShapingRoutines.h"

#include <cmath>

#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace events {

namespace {

using routines::InputOf;
using routines::SendSlot;
using routines::StoreSend;
using C = kernels::EventShaperCells;
using Q = kernels::QuantizeCells;

// Piecewise linear over `segments` equal segments of the levels at inputs 0..segments; a value
// outside 0..1 extends the end segment, a NaN falls into segment 0.
template <int32_t segments, bool One>
void Shaper(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kOutput)) return;
  const VoiceCells<One> s{m, voice};
  const double x = ValueOf(bits);
  int32_t j = 0;
  double base = 0.0;
  if constexpr (segments == 3) {
    // Boundaries 0.333333 and 0.666666 (not thirds); offsets their single-precision values.
    if (x >= 0.666666) {
      j = 2;
      base = 0.666666f;
    } else if (x >= 0.333333) {
      j = 1;
      base = 0.333333f;
    }
  } else {
    for (int32_t k = segments - 1; k > 0; --k) {
      if (x >= static_cast<double>(k) / segments) {
        j = k;
        break;
      }
    }
    base = static_cast<double>(j) / segments;
  }
  const double lo = InputOf(s, j);
  const double hi = InputOf(s, j + 1);
  StoreSend(s, C::kOutput, C::kOutput, static_cast<float>(lo + (hi - lo) * segments * (x - base)));
}
template <bool One> void Shaper3(TModulMem* m, int32_t v, uint32_t x) { Shaper<2, One>(m, v, x); }
template <bool One> void Shaper4(TModulMem* m, int32_t v, uint32_t x) { Shaper<3, One>(m, v, x); }
template <bool One> void Shaper5(TModulMem* m, int32_t v, uint32_t x) { Shaper<4, One>(m, v, x); }

// Nearest step from the offset (halves away from zero); "Out" then "Err".
template <bool One>
void Quantize(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Q::kError)) return;
  const VoiceCells<One> s{m, voice};
  const double x = ValueOf(bits);
  const double o = InputOf(s, 0);
  const double q = InputOf(s, 1);
  double out = x;
  if (q != 0.0) {
    const double r = (x - o) / q;
    const double n = std::trunc(r <= 0.0 ? r - 0.5 : r + 0.5);
    out = o + n * q;
  }
  const float outF = static_cast<float>(out);
  StoreSend(s, Q::kOutput, Q::kOutput, outF);
  StoreSend(s, Q::kError, Q::kError, q != 0.0 ? static_cast<float>(static_cast<double>(outF) - x) : 0.0f);
}

template <bool One>
void Separator(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kHigh)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  if (x > InputOf(s, 0)) {
    StoreSend(s, C::kHigh, C::kHigh, x);
  } else {
    StoreSend(s, C::kLow, C::kLow, x);
  }
}

// Draws from the instrument's shared generator: d = (s & 0xFFFF) * 3.0518e-05 - 1 (-1.0 up to
// 0.999997), output x + range * d. Draws from the instrument's shared generator; a module without instrument has nothing to draw
// from and sends nothing.
template <bool One>
void Randomize(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kOutput) || m->mpMod == nullptr) return;
  TInstr* instr = m->mpMod->mpInstr;
  if (instr == nullptr) return;
  // The instrument's step gives (s & 0xFFFF) * kRandomScale / 2; doubling it is exact.
  const float d = instr->NextRandom() * 2.0f - 1.0f;
  const VoiceCells<One> s{m, voice};
  StoreSend(s, C::kOutput, C::kOutput, ValueOf(bits) + InputOf(s, 0) * d);
}

template <bool One>
void Timer(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kTicks) || !(ValueOf(bits) > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  const uint32_t ticks = Bits(s[C::kTicks]);
  s[C::kTimeMs] = static_cast<float>(ticks) * m->mRateFactor;
  s[C::kTicks] = FloatOf(0);
  SendSlot(s, C::kTimeMs, C::kTimeMs);
  if (s[C::kTimeMs] > 0.0f) {
    s[C::kFrequency] = 1000.0f / s[C::kTimeMs];
    SendSlot(s, C::kFrequency, C::kFrequency);
  }
}

template <bool One>
void StepFilterTolerance(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kTolerance)) return;
  VoiceCells<One>{m, voice}[C::kTolerance] = std::fabs(ValueOf(bits));
}

template <bool One>
void StepFilterIn(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kTolerance)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  const float t = s[C::kTolerance];
  const float p = s[C::kLastPassed];
  bool pass;
  if (t == 0.0f || std::isnan(t)) {
    pass = x < p || x > p;
  } else {
    pass = x < p - t || !(x <= p + t);
  }
  if (pass) StoreSend(s, C::kLastPassed, C::kLastPassed, x);
}

template <bool open, bool One>
void Gate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::kOutput)) return;
  const VoiceCells<One> s{m, voice};
  if ((InputOf(s, 0) > 0.0f) == open) StoreSend(s, C::kOutput, C::kOutput, ValueOf(bits));
}
template <bool One> void GateOpen(TModulMem* m, int32_t v, uint32_t x) { Gate<true, One>(m, v, x); }
template <bool One> void GateClosed(TModulMem* m, int32_t v, uint32_t x) { Gate<false, One>(m, v, x); }

template <bool One>
void RouteToOutput(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, C::RouteOutput(0))) return;
  const VoiceCells<One> s{m, voice};
  const float c = InputOf(s, 0);
  int32_t k = 0;
  if (c >= 15.0f) {
    k = kRouteOutputs - 1;
  } else if (c >= 1.0f) {
    k = static_cast<int32_t>(c);
  }
  if (C::RouteOutput(k) >= m->mNumOut) return;  // a memory without that slot has no such output either
  StoreSend(s, C::RouteOutput(k), k, ValueOf(bits));
}

// Writes the truncated value into the linked object's integer and asks for a rebuild.
template <bool One>
void RebuildWithValue(TModulMem* m, int32_t, uint32_t bits) {
  if (m == nullptr || m->mpAssoc == nullptr) return;
  const float x = ValueOf(bits);
  int32_t n = 0;
  if (x >= 2147483520.0f) {
    n = INT32_MAX;
  } else if (x <= -2147483648.0f) {
    n = INT32_MIN;
  } else if (!std::isnan(x)) {
    n = static_cast<int32_t>(x);
  }
  *static_cast<int32_t*>(m->mpAssoc) = n;
  if (m->mpMod != nullptr && m->mpMod->mpEnsemble != nullptr) m->mpMod->mpEnsemble->RequestRebuild(1);
}

}  // namespace

void RegisterShapingRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineShaper3, Shaper3);
  EVENTS_REGISTER_BOTH(kRoutineShaper4, Shaper4);
  EVENTS_REGISTER_BOTH(kRoutineShaper5, Shaper5);
  EVENTS_REGISTER_BOTH(kRoutineGateOpen, GateOpen);
  EVENTS_REGISTER_BOTH(kRoutineGateClosed, GateClosed);
  EVENTS_REGISTER_BOTH(kRoutineSeparator, Separator);
  EVENTS_REGISTER_BOTH(kRoutineRandomize, Randomize);
  EVENTS_REGISTER_BOTH(kRoutineQuantize, Quantize);
  EVENTS_REGISTER_BOTH(kRoutineTimer, Timer);
  EVENTS_REGISTER_BOTH(kRoutineRebuildWithValue, RebuildWithValue);
  EVENTS_REGISTER_BOTH(kRoutineRouteToOutput, RouteToOutput);
  EVENTS_REGISTER_BOTH(kRoutineStepFilterIn, StepFilterIn);
  EVENTS_REGISTER_BOTH(kRoutineStepFilterTolerance, StepFilterTolerance);
}

}  // namespace events
