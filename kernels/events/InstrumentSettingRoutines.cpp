// Event handlers that change a setting of the module's instrument or of the whole ensemble.
#include <cmath>

#include "engine/EventRoutines.h"
#include "kernels/events/ControlRoutines.h"
#include "kernels/events/ParamConversion.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace events {

namespace {

using kernels::InstrumentSettingInputs;

// The instrument the module memory belongs to; null when it has none.
TInstr* InstrOf(TModulMem* m) { return m->mpInstr; }

// The ensemble's own instrument (at the root), reached through the owner module.
TInstr* RootInstrOf(TModulMem* m) {
  TSModul* mod = m->mpMod;
  if (mod == nullptr || mod->mpEnsemble == nullptr) return nullptr;
  TSModul* root = mod->mpEnsemble->GetRootModule();
  return root != nullptr ? root->mpInstr : nullptr;
}

// Tunings and the spread take the value as it is; a NaN would make every pitch NaN, so it is
// dropped.
void Tune(TModulMem* m, int32_t, uint32_t bits) {
  const float v = ValueOf(bits);
  if (TInstr* instr = InstrOf(m); instr != nullptr && !std::isnan(v)) instr->SetTune(v, false);
}

void Spread(TModulMem* m, int32_t, uint32_t bits) {
  const float v = ValueOf(bits);
  if (TInstr* instr = InstrOf(m); instr != nullptr && !std::isnan(v)) instr->SetUnisonSpread(v);
}

void Shift(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetNoteShift(TruncatedSetting(ValueOf(bits)));
}

void UpperNote(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetUpperNote(TruncatedSetting(ValueOf(bits)));
}

void LowerNote(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetLowerNote(TruncatedSetting(ValueOf(bits)));
}

// The channel setters clamp to 1..16.
void ReceiveChannel(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetReceiveChannel(TruncatedSetting(ValueOf(bits)));
}

void SendChannel(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetSendChannel(TruncatedSetting(ValueOf(bits)));
}

void MasterTune(TModulMem* m, int32_t, uint32_t bits) {
  const float v = ValueOf(bits);
  if (TInstr* root = RootInstrOf(m); root != nullptr && !std::isnan(v)) root->SetTune(v, false);
}

void MasterLevel(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* root = RootInstrOf(m)) root->SetMasterLevel(ValueOf(bits));
}

template <int which>
void RebuildSetting(TModulMem* m, int32_t, uint32_t bits) {
  if (TInstr* instr = InstrOf(m)) instr->SetRebuildSetting(which, TruncatedSetting(ValueOf(bits)));
}

void RandomSeed(TModulMem* m, int32_t, uint32_t bits) {
  TSModul* mod = m->mpMod;
  if (mod != nullptr && mod->mpInstr != nullptr) mod->mpInstr->SetRandomSeed(RandomSeedOf(ValueOf(bits)));
}

bool MasterLevelGain(float decibels, float* gain) {
  if (!SharedTablesReady()) return false;
  *gain = static_cast<float>(DecibelToGain(decibels));
  return true;
}

}  // namespace

int32_t TruncatedSetting(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

uint32_t RandomSeedOf(float v) {
  const uint32_t s = static_cast<uint32_t>(TruncatedSetting(v));
  return (s << 9) ^ s ^ (s << 18) ^ InstrumentSettingInputs::kSeedMask;
}

void RegisterInstrumentSettingRoutines() {
  using I = InstrumentSettingInputs;
  RegisterSingleVoiceEventRoutine(I::kTune, &Tune);
  RegisterSingleVoiceEventRoutine(I::kSpread, &Spread);
  RegisterSingleVoiceEventRoutine(I::kShift, &Shift);
  RegisterSingleVoiceEventRoutine(I::kUpperNote, &UpperNote);
  RegisterSingleVoiceEventRoutine(I::kLowerNote, &LowerNote);
  RegisterSingleVoiceEventRoutine(I::kReceiveChannel, &ReceiveChannel);
  RegisterSingleVoiceEventRoutine(I::kSendChannel, &SendChannel);
  RegisterSingleVoiceEventRoutine(I::kMasterTune, &MasterTune);
  RegisterSingleVoiceEventRoutine(I::kMasterLevel, &MasterLevel);
  RegisterSingleVoiceEventRoutine(I::kRandomSeed, &RandomSeed);
  // The two rebuild settings act on the instrument whatever the module's voice count.
  RegisterBoth(I::kFirstRebuildSetting, &RebuildSetting<0>, &RebuildSetting<0>);
  RegisterBoth(I::kSecondRebuildSetting, &RebuildSetting<1>, &RebuildSetting<1>);
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.masterLevelGain = &MasterLevelGain;
  SetEnsembleHooks(hooks);
}

}  // namespace events
