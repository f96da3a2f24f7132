// Event handlers of the ramp envelopes: the gate starts the first ramp or the release ramp and
// reports it on "St", times become per-sample rates, levels are kept apart from their neighbours.
#include "kernels/events/RampHandlers.h"

#include "engine/FanOut.h"
#include "kernels/events/ParamConversion.h"

namespace events {

namespace {

constexpr int32_t kStatePort = 0;  // "St": the module's only event output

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
  if (!VoiceCells<One>::Writable(m, voice, 7)) return;
  const VoiceCells<One> s{m, voice};
  const double g = ValueOf(bits);
  if (g > 0.0) {
    // The first ramp covers the distance from the present output to its target in time T1.
    s.Put(4, g);
    s.Put(3, g * s.Get(7));
    s.Put(2, (s.Get(3) - s.Get(1)) * s.Get(6));
    s.Put(0, 1.0);
    SendState<One>(m, voice, 1.0f);
  } else {
    s.Put(3, 0.0);
    s.Put(2, -s.Get(1) * s.Get(5));
    s.Put(0, -1.0);
    SendState<One>(m, voice, -1.0f);
  }
}

template <int Slot, bool One>
void RampEnvTime(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Slot)) return;
  VoiceCells<One>{m, voice}.Put(Slot, TimeToRate(ValueOf(bits)) * static_cast<double>(m->mRateFactor));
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

// Level in slot L; the previous level is slot L - 2 (none for level 1: 0), the next slot L + 2
// when it is a level slot of the memory's type (the slot count tells the type).
template <int L, bool One>
void RampEnvLevel(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, L)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  float level = x;
  level = Separate(level, x, L == 7 ? 0.0f : s[L - 2]);
  // The last slot of a type is its sustain level: a next level exists below it only.
  if (L + 2 < m->mNumOut) level = Separate(level, x, s[L + 2]);
  s[L] = level;
  RefreshViews(m);
}

#define RAMP_REGISTER_SLOT(id, fn, slot) RegisterBoth(id, &fn<slot, false>, &fn<slot, true>)

}  // namespace

void RegisterRampHandlers() {
  EVENTS_REGISTER_BOTH(kRoutineRampEnvGate, RampEnvGate);
  RAMP_REGISTER_SLOT(73, RampEnvTime, 6);
  RAMP_REGISTER_SLOT(74, RampEnvTime, 8);
  RAMP_REGISTER_SLOT(75, RampEnvTime, 10);
  RAMP_REGISTER_SLOT(76, RampEnvTime, 12);
  RAMP_REGISTER_SLOT(77, RampEnvTime, 14);
  RAMP_REGISTER_SLOT(78, RampEnvTime, 5);
  RAMP_REGISTER_SLOT(79, RampEnvLevel, 7);
  RAMP_REGISTER_SLOT(80, RampEnvLevel, 9);
  RAMP_REGISTER_SLOT(81, RampEnvLevel, 11);
  RAMP_REGISTER_SLOT(82, RampEnvLevel, 13);
  RAMP_REGISTER_SLOT(83, RampEnvLevel, 15);
}

}  // namespace events
