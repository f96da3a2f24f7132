// Event handlers that set the module's panel control, store the event in a state word, or send
// the state words as one OSC message.
#include <cmath>

#include "engine/EventRoutines.h"
#include "kernels/events/ControlRoutines.h"
#include "kernels/events/OscillatorHandlers.h"
#include "kernels/events/ParamConversion.h"
#include "structure/CtrlModuleOps.h"
#include "structure/ModuleAccessors.h"
#include "structure/TSModul.h"

namespace events {

namespace {

using kernels::ControlSetterInputs;
using kernels::OscSendCells;
using kernels::WordStoreCells;

constexpr int32_t kTypeSnapValue = 464;
// The largest whole position routine 235 hands on (every float above is whole too; an infinity
// must not reach the steps).
constexpr float kLargestWholePosition = 16777216.0f;

// 127 from 1.0 on, else 0, through the full value path.
void SwitchPosition(TModulMem* m, int32_t, uint32_t bits) {
  const float p = ValueOf(bits) >= 1.0f ? 127.0f : 0.0f;
  GetCtrlModuleOps().SetValueAndSend(m, p, ControlSetterInputs::kDispatchAll, false);
}

// The whole part from 1.0 on, else 0, through the full value path.
void WholePosition(TModulMem* m, int32_t, uint32_t bits) {
  const float v = ValueOf(bits);
  const float p = v >= 1.0f ? std::trunc(std::fmin(v, kLargestWholePosition)) : 0.0f;
  GetCtrlModuleOps().SetValueAndSend(m, p, ControlSetterInputs::kDispatchAll, false);
}

// The control's step count times the value (0 below 0 and for NaN, the count from 1.0 on),
// handed to the value path as its position; the path quantises it to the steps.
void StepsPosition(TModulMem* m, int32_t, uint32_t bits) {
  TSModul* mod = m->mpMod;
  if (mod == nullptr) return;
  const float v = ValueOf(bits);
  const int32_t steps = GetCtrlModuleOps().GetCtrlSteps(mod);
  float p = 0.0f;
  if (v >= 1.0f) {
    p = static_cast<float>(steps);
  } else if (v > 0.0f) {
    p = std::trunc(static_cast<float>(steps) * v);
  }
  GetCtrlModuleOps().SetValueAndSend(m, p, ControlSetterInputs::kDispatchAll, false);
}

// The position without sending: a Snap Value takes the value itself, any other control the
// value quantised to its steps; the views redraw their value. An unchanged value does nothing.
void QuietPosition(TModulMem* m, int32_t, uint32_t bits) {
  TSModul* mod = m->mpMod;
  if (mod == nullptr || mod->mpCtrlParam == nullptr) return;
  float v = ValueOf(bits);
  if (std::isnan(v)) v = 0.0f;
  ICtrlParamWords& words = GetCtrlParamWords();
  if (v == words.GetPosition(mod->mpCtrlParam)) return;
  words.StorePosition(mod->mpCtrlParam, mod->mType == kTypeSnapValue ? v : words.QuantisePosition(mod->mpCtrlParam, v));
  RefreshViews(m);
}

// The event's bits into state word k, unchanged.
template <int32_t k>
void StoreWord(TModulMem* m, int32_t, uint32_t bits) {
  if (VoiceCells<true>::Writable(m, 0, WordStoreCells::Word(k))) VoiceCells<true>{m}.PutBits(WordStoreCells::Word(k), bits);
}

template <int32_t... k>
void RegisterWordStores(std::integer_sequence<int32_t, k...>) {
  (RegisterSingleVoiceEventRoutine(WordStoreCells::kRoutineWordBase + k, &StoreWord<k>), ...);
}

// Stores the first input's value, then sends every state word (one per input) with the
// engine's time through the module's control parameter.
void OscSendFirst(TModulMem* m, int32_t, uint32_t bits) {
  if (!VoiceCells<true>::Writable(m, 0, OscSendCells::Word(0))) return;
  const VoiceCells<true> cells{m};
  cells.PutBits(OscSendCells::Word(0), bits);
  TSModul* mod = m->mpMod;
  if (mod == nullptr || mod->mpCtrlParam == nullptr) return;
  GetCtrlParamWords().SendOscValues(mod->mpCtrlParam, cells.At(OscSendCells::Word(0)), m->mNumOut);
}

}  // namespace

void RegisterControlSetterRoutines() {
  using C = ControlSetterInputs;
  RegisterSingleVoiceEventRoutine(C::kSwitchPosition, &SwitchPosition);
  RegisterSingleVoiceEventRoutine(C::kWholePosition, &WholePosition);
  RegisterSingleVoiceEventRoutine(C::kStepsPosition, &StepsPosition);
  RegisterSingleVoiceEventRoutine(C::kQuietPosition, &QuietPosition);
  RegisterWordStores(std::integer_sequence<int32_t, 1, 2, 3, 5, 6, 7, 8, 9>{});
  RegisterSingleVoiceEventRoutine(WordStoreCells::kRoutineSnapValue, &StoreWord<1>);
  // Word 4 is Geiger's Rnd: the same handler.
  RegisterSingleVoiceEventRoutine(WordStoreCells::kRoutineGeigerWord, GetSingleVoiceEventRoutine(kRoutineGeigerRandom));
  RegisterSingleVoiceEventRoutine(OscSendCells::kRoutineFirstInput, &OscSendFirst);
}

}  // namespace events
