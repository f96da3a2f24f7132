// Helpers shared by the event-module handlers: sends of one slot or one value in both memory
// layouts, the ensemble resend test and the control parameter's range.
#pragma once

#include <cstdint>

#include "engine/FanOut.h"
#include "kernels/events/ParamConversion.h"
#include "structure/ModuleAccessors.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

// Registration of the counting, exponential and shaping handlers (RegisterLogicRoutines calls
// them).
namespace events {
void RegisterCountingRoutines();
void RegisterExponentialRoutines();
void RegisterShapingRoutines();
}  // namespace events

namespace events::routines {

// Sends `value` on output k (held for the whole fan-out).
template <bool One>
inline void SendValue(const VoiceCells<One>& s, int32_t k, float value) {
  const uint32_t bits = Bits(value);
  if constexpr (One) {
    FanOutEventAllVoices(s.Mem(), k, [bits] { return bits; });
  } else {
    FanOutEvent(s.Mem(), k, s.Voice(), [bits] { return bits; });
  }
}

// Sends slot `slot` on output k, read afresh for every destination.
template <bool One>
inline void SendSlot(const VoiceCells<One>& s, int32_t k, int32_t slot) {
  if constexpr (One) {
    FanOutEventAllVoices(s.Mem(), k, [&] { return Bits(s[slot]); });
  } else {
    FanOutEvent(s.Mem(), k, s.Voice(), [&] { return Bits(s[slot]); });
  }
}

// Writes slot k and sends the written value on output `port`.
template <bool One>
inline void StoreSend(const VoiceCells<One>& s, int32_t k, int32_t port, float value) {
  s[k] = value;
  SendValue(s, port, value);
}

// Audio input i of the voice (0.0 when the memory has no such input).
template <bool One>
inline float InputOf(const VoiceCells<One>& s, int32_t i) {
  const TModulMem* m = s.Mem();
  if (m->mppIn == nullptr || i < 0 || i >= m->mNumIn || m->mppIn[i] == nullptr) return 0.0f;
  return m->mppIn[i][One ? 0 : s.Voice()];
}

// Whether the module's ensemble is sending stored values again (its recall depth is raised
// around voice updates, engine rebuilds and snapshot recalls); false without an ensemble.
inline bool ModuleResending(const TSModul* mod) {
  return mod->mpEnsemble != nullptr && mod->mpEnsemble->GetRecallDepth() != 0;
}

// The range values From and To of the module's control parameter; a module without one has a
// new parameter's range 0.0 to 1.0.
struct CtrlRange {
  float from = 0.0f;
  float to = 1.0f;
};
inline CtrlRange ModuleCtrlRange(const TSModul* mod) {
  if (mod->mpCtrlParam == nullptr) return {};
  const ICtrlParamWords& words = GetCtrlParamWords();
  return {words.GetRangeFrom(mod->mpCtrlParam), words.GetRangeTo(mod->mpCtrlParam)};
}

}  // namespace events::routines
