// Event handlers of the ramp envelopes: the gate starts the first ramp or the release ramp and
// reports it on "St", times become per-sample rates, levels are kept apart from their neighbours.
#include "kernels/events/RampHandlers.h"

#include "engine/FanOut.h"
#include "kernels/events/ParamConversion.h"

namespace events {

namespace {

using R = kernels::RampEnvelopeCells;

constexpr int32_t kStatePort = R::kStatePort;  // "St": the module's only event output

template <bool One>
inline void SendState(TModulMem* m, int32_t voice, float state) {
  const uint32_t bits = Bits(state);
  if constexpr (One) {
    FanOutEventAllVoices(m, kStatePort, [bits] { return bits; });
  } else {
    FanOutEvent(m, kStatePort, voice, [bits] { return bits; });
  }
}

template <bool One>
void RampEnvGate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, R::Level(1))) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (g > 0.0) {
    // The first ramp covers the distance from the present output to its target in time T1.
    s.Put(R::kPeak, g);
    s.Put(R::kTarget, g * s.Get(R::Level(1)));
    s.Put(R::kIncrement, (s.Get(R::kTarget) - s.Get(R::kOutput)) * s.Get(R::Rate(1)));
    s.Put(R::kState, 1.0);
    SendState<One>(m, voice, 1.0f);
  } else {
    s.Put(R::kTarget, 0.0);
    s.Put(R::kIncrement, -s.Get(R::kOutput) * s.Get(R::kReleaseRate));
    s.Put(R::kState, -1.0);
    SendState<One>(m, voice, -1.0f);
  }
}

// The rate of a time in cell Cell: a ramp's R::Rate or R::kReleaseRate.
template <int Cell, bool One>
void RampEnvTime(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Cell)) return;
  const double rate = TimeToRate(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  VoiceCells<One>{m, voice}.Put(Cell, rate);
  RefreshViews(m);
}

// Moves a level that lies within the separation of neighbour p to that distance from it.
inline float Separate(float level, float x, float p) {
  const float lower = p - kRampLevelSeparation;
  const float upper = p + kRampLevelSeparation;
  if (lower < x && x < p) return lower;
  if (p <= x && x < upper) return upper;
  return level;
}

// The level of ramp `ramp`; its neighbours are the levels of the ramps before (none for ramp 1:
// 0) and after, when that is a level of the memory's type (the cell count tells the type).
template <int ramp, bool One>
void RampEnvLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  constexpr int32_t L = R::Level(ramp);
  if (!VoiceCells<One>::Writable(m, voice, L)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  float level = x;
  level = Separate(level, x, ramp == 1 ? 0.0f : s[R::Level(ramp - 1)]);
  // The last cell of a type is its sustain level: a next level exists below it only.
  if (R::Level(ramp + 1) < m->mNumOut) level = Separate(level, x, s[R::Level(ramp + 1)]);
  s[L] = level;
  RefreshViews(m);
}

#define RAMP_REGISTER_WITH(id, fn, n) RegisterBoth(id, &fn<n, false>, &fn<n, true>)

}  // namespace

void RegisterRampHandlers() {
  EVENTS_REGISTER_BOTH(kRoutineRampEnvGate, RampEnvGate);
  RAMP_REGISTER_WITH(routines::RampEnvelopeTime(1), RampEnvTime, R::Rate(1));
  RAMP_REGISTER_WITH(routines::RampEnvelopeTime(2), RampEnvTime, R::Rate(2));
  RAMP_REGISTER_WITH(routines::RampEnvelopeTime(3), RampEnvTime, R::Rate(3));
  RAMP_REGISTER_WITH(routines::RampEnvelopeTime(4), RampEnvTime, R::Rate(4));
  RAMP_REGISTER_WITH(routines::RampEnvelopeTime(5), RampEnvTime, R::Rate(5));
  RAMP_REGISTER_WITH(R::kRoutineTimeRelease, RampEnvTime, R::kReleaseRate);
  RAMP_REGISTER_WITH(routines::RampEnvelopeLevel(1), RampEnvLevel, 1);
  RAMP_REGISTER_WITH(routines::RampEnvelopeLevel(2), RampEnvLevel, 2);
  RAMP_REGISTER_WITH(routines::RampEnvelopeLevel(3), RampEnvLevel, 3);
  RAMP_REGISTER_WITH(routines::RampEnvelopeLevel(4), RampEnvLevel, 4);
  RAMP_REGISTER_WITH(routines::RampEnvelopeLevel(5), RampEnvLevel, 5);
}

}  // namespace events
