// Module accessors that reach the control parameters, the instrument's snapshots and automation.
#include "base/TStr.h"
#include "structure/CtrlModuleOps.h"
#include "structure/ModuleAccessors.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

// The text is both stored in out and returned by value, so a caller may use either one.
TStr TSModul::GetSnapshotName(TStr& out, int32_t index) const {
  // Only the 128 user snapshots have names; any other index gives the empty text.
  if (index < 0 || index >= TSnapBank::kUserSlots) {
    // out is overwritten on this path too, so a name left from an earlier call does not survive a
    // bad index.
    out = TStr();
    return out;
  }
  // A module without an instrument, or an instrument without a current bank, reads like an unused
  // slot and gives "<empty>".
  const TSnapBank* bank = mpInstr != nullptr ? mpInstr->GetCurrentBank() : nullptr;
  // The used mark decides, not the text: a name still stored in a slot whose mark is 0 is not
  // shown. The range check above must come first, because index goes straight into both arrays.
  if (bank == nullptr || bank->mUsed[static_cast<size_t>(index)] == 0)
    out = TStr("<empty>");
  else
    out = bank->mSnapName[static_cast<size_t>(index)];
  return out;
}

void TSModul::ChangeAutomationId(int32_t id, bool second) {
  // An id of 0 or below, or a module without an instrument, is dropped silently, so the caller
  // gets no sign that nothing was changed.
  if (id > 0 && mpInstr != nullptr) mpInstr->ChangeAutomationId(this, id, second);
}

// The learn modes belong to the ensemble's connection tables; a module outside an ensemble has
// none to set and reads them off.
namespace {
// Looked up anew on each call, so no module keeps its own copy of a mode. The result can be null
// and each caller has to test it.
TConnectionManager* TablesOf(const TSModul* m) {
  return m->mpEnsemble != nullptr ? m->mpEnsemble->GetConnections() : nullptr;
}
}  // namespace

void TSModul::SetSenderLearnMode(bool on) {
  // The tables keep the mode as a number; on is stored as 1 and off as 0.
  if (TConnectionManager* cm = TablesOf(this)) cm->SetSenderLearnMode(on ? 1 : 0);
}

bool TSModul::IsSenderLearnMode() const {
  const TConnectionManager* cm = TablesOf(this);
  // Any non-zero word counts as on, not just the 1 that the setter writes.
  return cm != nullptr && cm->GetSenderLearnMode() != 0;
}

void TSModul::SetReceiverLearnMode(bool on) {
  // Independent of the sender mode: setting one leaves the other as it was.
  if (TConnectionManager* cm = TablesOf(this)) cm->SetReceiverLearnMode(on ? 1 : 0);
}

bool TSModul::IsReceiverLearnMode() const {
  const TConnectionManager* cm = TablesOf(this);
  return cm != nullptr && cm->GetReceiverLearnMode() != 0;
}

int32_t TSModul::GetCtrlValueWord() const {
  // A result of 0 can mean a stored 0 or no parameter at all; a caller who needs the difference
  // must look at mpCtrlParam.
  return mpCtrlParam != nullptr ? GetCtrlParamWords().GetValueWord(mpCtrlParam) : 0;
}

void TSModul::SetCtrlValueWord(int32_t value) {
  if (mpCtrlParam != nullptr) GetCtrlParamWords().SetValueWord(mpCtrlParam, value);
}

int32_t TSModul::GetCtrl2ValueWord() const {
  return mpCtrlParam2 != nullptr ? GetCtrlParamWords().GetValueWord(mpCtrlParam2) : 0;
}

int32_t TSModul::SetCtrlAuxWord(int32_t value) {
  // The value comes back even when there is no parameter to store it in, so the result does not
  // prove that it was stored.
  if (mpCtrlParam != nullptr) GetCtrlParamWords().SetAuxWord(mpCtrlParam, value);
  return value;
}

int32_t TSModul::GetCtrlMode() const {
  return mpCtrlParam != nullptr ? GetCtrlParamWords().GetModeWord(mpCtrlParam) : 0;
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
  // The second parameter is tested on its own; a module may have the first and lack this one, and
  // then the call does nothing.
  if (mpCtrlParam2 != nullptr) GetCtrlParamWords().SetFlag(mpCtrlParam2, on);
}

bool TSModul::GetCtrl2Flag() const {
  return mpCtrlParam2 != nullptr && GetCtrlParamWords().GetFlag(mpCtrlParam2);
}

// ---- value path: the control subsystem's operations ----

void TSModul::SetCtrlStep(int32_t step, bool rebuild, bool force) {
  GetCtrlModuleOps().SetCtrlStep(this, step, rebuild, force);
}

void TSModul::SetCtrlStepY(int32_t step) { GetCtrlModuleOps().SetCtrlStepY(this, step); }

// The last argument picks the axis: false is the plain control, true is its Y side. The getters of
// step, value and controller number use the same convention.
int32_t TSModul::StepCtrl(int32_t delta) { return GetCtrlModuleOps().StepCtrl(this, delta, false); }

int32_t TSModul::StepCtrlY(int32_t delta) { return GetCtrlModuleOps().StepCtrl(this, delta, true); }

int32_t TSModul::GetCtrlStep() const { return GetCtrlModuleOps().GetCtrlStep(this, false); }

int32_t TSModul::GetCtrlStepY() const { return GetCtrlModuleOps().GetCtrlStep(this, true); }

void TSModul::SetCtrlFrom(float value) { GetCtrlModuleOps().SetCtrlFrom(this, value); }

void TSModul::SetCtrlTo(float value) { GetCtrlModuleOps().SetCtrlTo(this, value); }

void TSModul::SetCtrlStepSize(float value) { GetCtrlModuleOps().SetCtrlStepSize(this, value); }

void TSModul::SetCtrlNoSnapshot(bool on) {
  // The choice is kept twice, in the module's own word and through the control operations.
  // GetCtrlNoSnapshot reads it through the operations, so both writes must stay together or the
  // two would disagree.
  mNoSnapshot = on ? 1 : 0;
  GetCtrlModuleOps().SetCtrlNoSnapshot(this, on);
}

float TSModul::GetCtrlValue() const { return GetCtrlModuleOps().GetCtrlValue(this, false); }

float TSModul::GetCtrlValueY() const { return GetCtrlModuleOps().GetCtrlValue(this, true); }

void TSModul::SetEventOutput(int32_t output, int32_t cell, float value) {
  GetCtrlModuleOps().SetEventOutput(this, output, cell, value);
}

void TSModul::RefreshOutputs() { GetCtrlModuleOps().RefreshOutputs(this); }

float TSModul::GetCtrlFrom() const { return GetCtrlModuleOps().GetCtrlFrom(this); }
float TSModul::GetCtrlTo() const { return GetCtrlModuleOps().GetCtrlTo(this); }
int32_t TSModul::GetCtrlSteps() const { return GetCtrlModuleOps().GetCtrlSteps(this); }
int32_t TSModul::GetCtrlAutomationId() const { return GetCtrlModuleOps().GetCtrlAutomationId(this); }
bool TSModul::GetCtrlNotAutomatable() const { return GetCtrlModuleOps().GetCtrlNotAutomatable(this); }
bool TSModul::GetCtrlSoftTakeover() const { return GetCtrlModuleOps().GetCtrlSoftTakeover(this); }
int32_t TSModul::GetCtrlNumberX() const { return GetCtrlModuleOps().GetCtrlNumber(this, false); }
void TSModul::SetCtrlNumberX(int32_t number) { GetCtrlModuleOps().SetCtrlNumber(this, false, number); }
int32_t TSModul::GetCtrlNumberY() const { return GetCtrlModuleOps().GetCtrlNumber(this, true); }
// Only XY and Multi Picture controls have a second controller number.
void TSModul::SetCtrlNumberY(int32_t number) {
  // Other types ignore the call without a sign, while GetCtrlNumberY asks the operations whatever
  // the type is.
  if (mType == 25 || mType == 33) GetCtrlModuleOps().SetCtrlNumber(this, true, number);
}
bool TSModul::GetCtrlNoSnapshot() const { return GetCtrlModuleOps().GetCtrlNoSnapshot(this); }
bool TSModul::GetCtrlNoRandomize() const { return GetCtrlModuleOps().GetCtrlNoRandomize(this); }
