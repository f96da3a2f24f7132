/*
 * Moves a parameter's bank arrays in and out as undoable steps. Add and Delete work through Detach
 * and Attach, and an array taken out belongs to the command until undo hands it back or release
 * frees it. mpBankValues aliases one of the bank arrays, so both commands note whether it pointed
 * at theirs and re-point it afterwards. Select moves only that alias.
 */
#include "control/CtrlSnapArrayCommands.h"

#include "control/SnapshotCommands.h"
#include "control/TCtrlParam.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

SnapArrayCommand::SnapArrayCommand(TCtrlParam* param, int32_t bank) : mpParam(param), mBank(bank) {}

bool SnapArrayCommand::refersToModule(const ModuleIdSet& ids) const {
  return mpParam->mpOwner != nullptr && ids.count(mpParam->mpOwner->mId) != 0;
}

// The caller takes ownership. The alias is cleared too, since it would dangle once the array is
// freed.
float* SnapArrayCommand::Detach() {
  float* values = mpParam->mppBank[mBank];
  mpParam->mppBank[mBank] = nullptr;
  if (values != nullptr && mpParam->mpBankValues == values) mpParam->mpBankValues = nullptr;
  return values;
}

void SnapArrayCommand::Attach(float* values) { mpParam->mppBank[mBank] = values; }

AddSnapArrayCommand::AddSnapArrayCommand(TCtrlParam* param, int32_t bank) : SnapArrayCommand(param, bank) {
  setName("Add Snapshot Array");
}

void AddSnapArrayCommand::doCmd() {
  std::unique_ptr<float[]> fresh(mpParam->NewBankArray());
  // Must be read before Detach, which clears the alias. The null test keeps an empty bank from
  // counting as current when no array is selected.
  const bool wasCurrent = mpParam->mppBank[mBank] != nullptr && mpParam->mpBankValues == mpParam->mppBank[mBank];
  mpReplaced = Detach();
  Attach(fresh.release());
  if (wasCurrent) mpParam->mpBankValues = mpParam->mppBank[mBank];
}

void AddSnapArrayCommand::undoCmd() {
  const bool wasCurrent = mpParam->mpBankValues == mpParam->mppBank[mBank];
  delete[] Detach();
  // If the bank was empty before, mpReplaced is null and the bank becomes empty again.
  Attach(mpReplaced);
  if (wasCurrent) mpParam->mpBankValues = mpReplaced;
  // The parameter owns the array again, so a later release must not free it.
  mpReplaced = nullptr;
}

void AddSnapArrayCommand::release() {
  delete[] mpReplaced;
  mpReplaced = nullptr;
}

DelSnapArrayCommand::DelSnapArrayCommand(TCtrlParam* param, int32_t bank) : SnapArrayCommand(param, bank) {
  setName("Delete Snapshot Array");
}

void DelSnapArrayCommand::doCmd() {
  mWasCurrent = mpParam->mppBank[mBank] != nullptr && mpParam->mpBankValues == mpParam->mppBank[mBank];
  mpRemoved = Detach();
}

void DelSnapArrayCommand::undoCmd() {
  Attach(mpRemoved);
  if (mWasCurrent) mpParam->mpBankValues = mpRemoved;
  mpRemoved = nullptr;
}

void DelSnapArrayCommand::release() {
  delete[] mpRemoved;
  mpRemoved = nullptr;
}

SelectSnapArrayCommand::SelectSnapArrayCommand(TCtrlParam* param, int32_t bank, int32_t currentBank)
    : SnapArrayCommand(param, bank), mPrevious(currentBank) {
  setName("Select Snapshot Array");
}

// Passing false makes SelectBank move the pointer directly; true would create another select
// command from inside this one.
void SelectSnapArrayCommand::doCmd() { mpParam->SelectBank(mBank, false); }
void SelectSnapArrayCommand::undoCmd() { mpParam->SelectBank(mPrevious, false); }

void ExecuteSnapArrayCommand(SnapArrayCommand* command, TCtrlParam* param) {
  ExecuteSnapshotCommand(param->mpOwner != nullptr ? param->mpOwner->mpEnsemble : nullptr, command);
}
