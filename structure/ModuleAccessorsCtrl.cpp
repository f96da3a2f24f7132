// Module accessors that reach the control parameters, the instrument's snapshots and automation.
#include "base/TStr.h"
#include "structure/ModuleAccessors.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

TStr TSModul::GetSnapshotName(TStr& out, int32_t index) const {
  // Only the 128 user snapshots have names; any other index gives the empty text.
  if (index < 0 || index >= TSnapBank::kUserSlots) {
    out = TStr();
    return out;
  }
  const TSnapBank* bank = mpInstr != nullptr ? mpInstr->GetCurrentBank() : nullptr;
  if (bank == nullptr || bank->mUsed[static_cast<size_t>(index)] == 0)
    out = TStr("<empty>");
  else
    out = bank->mSnapName[static_cast<size_t>(index)];
  return out;
}

void TSModul::ChangeAutomationId(int32_t id, bool second) {
  if (id > 0 && mpInstr != nullptr) mpInstr->ChangeAutomationId(this, id, second);
}

int32_t TSModul::GetCtrlValueWord() const {
  return mpCtrlParam != nullptr ? GetCtrlParamWords().GetValueWord(mpCtrlParam) : 0;
}

void TSModul::SetCtrlValueWord(int32_t value) {
  if (mpCtrlParam != nullptr) GetCtrlParamWords().SetValueWord(mpCtrlParam, value);
}

int32_t TSModul::GetCtrl2ValueWord() const {
  return mpCtrlParam2 != nullptr ? GetCtrlParamWords().GetValueWord(mpCtrlParam2) : 0;
}

int32_t TSModul::SetCtrlAuxWord(int32_t value) {
  if (mpCtrlParam != nullptr) GetCtrlParamWords().SetAuxWord(mpCtrlParam, value);
  return value;
}

int32_t TSModul::GetCtrlLimit() const {
  return mpCtrlParam != nullptr ? GetCtrlParamWords().GetLimit(mpCtrlParam) : 0;
}

void TSModul::SetCtrlFlag(bool on) {
  if (mpCtrlParam != nullptr) GetCtrlParamWords().SetFlag(mpCtrlParam, on);
}

bool TSModul::GetCtrlFlag() const {
  return mpCtrlParam != nullptr && GetCtrlParamWords().GetFlag(mpCtrlParam);
}

void TSModul::SetCtrl2Flag(bool on) {
  if (mpCtrlParam2 != nullptr) GetCtrlParamWords().SetFlag(mpCtrlParam2, on);
}

bool TSModul::GetCtrl2Flag() const {
  return mpCtrlParam2 != nullptr && GetCtrlParamWords().GetFlag(mpCtrlParam2);
}
