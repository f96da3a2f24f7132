// Event handlers that move events between voices.
#include "kernels/events/VoiceRoutingRoutines.h"

#include <cmath>
#include <cstring>

#include "engine/EventRoutines.h"
#include "kernels/events/CountingRoutines.h"
#include "kernels/events/LogicRoutinesCommon.h"

namespace events {

namespace {

using kernels::SpreadCells;
using kernels::VoiceRoutingCells;
using routines::InputOf;

constexpr int32_t kOutPort = 0;  // the one event output

inline void PutBits(float& cell, uint32_t bits) { std::memcpy(&cell, &bits, sizeof bits); }

// Calls a destination's routine directly: no busy mark, no muted test. The per-thread depth
// bound of the fan-out still applies, so a cycle of direct calls ends instead of overflowing
// the stack.
inline void CallDirect(EventRoutine routine, TModulMem* dest, int32_t voice, uint32_t bits) {
  if (tEventDepth >= kMaxEventDepth) {
    if (dest->mpMod != nullptr) RecordEventLoop(dest->mpMod);
    return;
  }
  ++tEventDepth;
  routine(dest, voice, bits);
  --tEventDepth;
}

// The chosen voice, counted from 0, from the monophonic "V" input (1 upwards); -1 for none.
template <bool One>
int32_t ChosenVoice(TModulMem* m) {
  const double v = InputOf(VoiceCells<One>{m, 0}, VoiceRoutingCells::kVoiceInput);
  if (!(v >= 1.0)) return -1;
  const double k = std::trunc(v) - 1.0;
  return k < 2147483647.0 ? static_cast<int32_t>(k) : 2147483647;
}

template <bool One>
void VoiceMerge(TModulMem* m, int32_t, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, 0, VoiceRoutingCells::kOutput)) return;
  PutBits(VoiceCells<One>{m, 0}[VoiceRoutingCells::kOutput], bits);
  FanOutEventAllVoices(m, kOutPort, [bits] { return bits; });
}

template <bool One>
void ToVoice(TModulMem* m, int32_t, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, 0, VoiceRoutingCells::kOutput)) return;
  const int32_t k = ChosenVoice<One>(m);
  if (k < 0) return;
  if (k < m->mNumVoices) PutBits(VoiceCells<One>{m, k}[VoiceRoutingCells::kOutput], bits);
  if (m->mNumFanOut <= kOutPort) return;
  // The destination count is read again after every call (a call may change the list).
  for (int32_t i = 0; i < m->mpNumDest[kOutPort]; ++i) {
    TModulMem* d = m->mppDest[kOutPort][i];
    if (d != nullptr && k < d->mNumVoices) CallDirect(m->mppHandler[kOutPort][i], d, k, bits);
  }
}

template <bool One>
void FromVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, VoiceRoutingCells::kOutput)) return;
  if (ChosenVoice<One>(m) != (One ? 0 : voice)) return;
  PutBits(VoiceCells<One>{m, 0}[VoiceRoutingCells::kOutput], bits);
  FanOutEventAllVoices(m, kOutPort, [bits] { return bits; });
}

// The unison index cell as a whole number (NaN and infinities as 0).
inline int64_t UnisonIndex(float f) {
  if (!std::isfinite(f)) return 0;
  return static_cast<int64_t>(std::trunc(std::fmax(std::fmin(f, 2147483647.0f), -2147483648.0f)));
}

// Voice j of each destination gets 0, +x, -x, +2x, -2x ... by its unison index. Only voices
// that this module also has are served: its own slots hold their indices and offsets.
template <bool One>
void Spread(TModulMem* m, int32_t, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, 0, SpreadCells::kAmount)) return;
  const float x = ValueOf(bits);
  PutBits(VoiceCells<One>{m, 0}[SpreadCells::kAmount], bits);
  if (m->mNumFanOut <= kOutPort) return;
  for (int32_t i = 0; i < m->mpNumDest[kOutPort]; ++i) {
    TModulMem* d = m->mppDest[kOutPort][i];
    if (d == nullptr) continue;
    for (int32_t j = 0; j < d->mNumVoices && j < m->mNumVoices; ++j) {
      const VoiceCells<One> s{m, j};
      const int64_t n = UnisonIndex(s[SpreadCells::kUnisonIndex]);
      const int64_t steps = n % 2 == 0 ? -(n / 2) : (n + 1) / 2;
      const float o = static_cast<float>(steps) * x;
      s[SpreadCells::kOffset] = o;
      CallDirect(m->mppHandler[kOutPort][i], d, j, Bits(o));
    }
  }
}

}  // namespace

void RegisterVoiceRoutingRoutines() {
  // With one voice there is nothing to merge: "}" is the store-and-send of Accumulator Set
  // (registered before this by RegisterLogicRoutines), the same handler.
  RegisterPerVoiceEventRoutine(kRoutineVoiceMerge, &VoiceMerge<false>);
  RegisterSingleVoiceEventRoutine(kRoutineVoiceMerge, GetSingleVoiceEventRoutine(kRoutineStoreAndSend));
  EVENTS_REGISTER_BOTH(kRoutineToVoice, ToVoice);
  EVENTS_REGISTER_BOTH(kRoutineFromVoice, FromVoice);
  EVENTS_REGISTER_BOTH(kRoutineSpread, Spread);
}

}  // namespace events
