/*
 * Carries out undoable edits of an instrument's snapshot banks, of the snapshot values its
 * controls keep per bank and slot, and of the maps that tie a parent's snapshots to a child's.
 * ExecuteSnapshotCommand runs a command through the ensemble's history when there is one. A
 * command's doCmd checks its target and throws BadInitCmdException before changing data, then
 * saves what it overwrites in members; undoCmd writes that back, so it relies on a completed
 * doCmd. Commands hold plain pointers to the instrument or parameter, and refersToModule tells
 * whether a set of module ids includes the owner.
 */
#include "control/SnapshotCommands.h"

#include <algorithm>
#include <bit>

#include "control/TCtrlParam.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandHistory.h"

namespace {

constexpr uint32_t kViewInstrument = 256;

bool ValidBank(int32_t bank) { return bank >= 0 && bank < TInstr::kBanks; }
// This is the full slot range of a bank. Storing or renaming an instrument snapshot is limited
// further, to slots below kUserSlots.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < TSnapBank::kSlots; }

// Null covers a missing parameter, a parameter without a bank table, a bank number out of range
// and a bank with no values yet. Callers can therefore pass unchecked parameters and banks, but
// must check the slot themselves.
float* BankArray(TCtrlParam* p, int32_t bank) {
  if (p == nullptr || p->mppBank == nullptr || !ValidBank(bank)) return nullptr;
  return p->mppBank[bank];
}

// The tempo the ensemble's engine runs at (the default without an engine).
float EngineTempo(const TInstr& instr) {
  const TEnsemble* e = instr.GetEnsemble();
  const IAudioEngine* engine = e != nullptr ? e->GetEngine() : nullptr;
  return engine != nullptr ? engine->GetTempo() : 120.0f;
}

}  // namespace

// A null ensemble and an ensemble without a history both end in the direct run.
void ExecuteSnapshotCommand(TEnsemble* ensemble, BaseCommand* command) {
  if (CommandHistory* history = ensemble != nullptr ? GetCommandHistory(ensemble) : nullptr) {
    history->execute(command);
    return;
  }
  RunCommandDirect(command);
}

// The browser's Structure page shows the banks and their used slots: it is built again too.
InstrSnapshotCommand::InstrSnapshotCommand(TInstr* instr) : mpInstr(instr) {
  addRefreshFlags(kRefreshSnapshots | kRefreshBrowser);
}

void InstrSnapshotCommand::SlotsChanged() const {
  if (mpInstr != nullptr) mpInstr->NotifySnapshotListeners();
}

// An instrument without a module matches no id.
bool InstrSnapshotCommand::refersToModule(const ModuleIdSet& ids) const {
  return mpInstr != nullptr && mpInstr->GetModule() != nullptr && ids.count(mpInstr->GetModule()->mId) != 0;
}

// ---------------------------------------------------------------- StoreSnapCommand

StoreSnapCommand::StoreSnapCommand(TCtrlParam* param, int32_t bank, int32_t slot, std::optional<float> value)
    : mpParam(param), mBank(bank), mSlot(slot), mValue(value) {
  TSModul* owner = param != nullptr ? param->mpOwner : nullptr;
  // An XY control has two parameters, and its second value is stored together with the first.
  mpParam2 = owner != nullptr && owner->mType == kCtrlXY ? owner->mpCtrlParam2 : nullptr;
}

void StoreSnapCommand::doCmd() {
  float* a = BankArray(mpParam, mBank);
  float* b = mpParam2 != nullptr ? BankArray(mpParam2, mBank) : nullptr;
  // Both arrays are checked before either is written, so an XY control is never left with only one
  // of its two values stored.
  if (a == nullptr || !ValidSlot(mSlot) || (mpParam2 != nullptr && b == nullptr))
    throw BadInitCmdException("the control keeps no snapshot values for the bank");
  // The positions of the first do are the ones a redo stores again.
  if (!mValue.has_value()) mValue = mpParam->mPos;
  if (!mValue2.has_value() && mpParam2 != nullptr) mValue2 = mpParam2->mPos;
  mOld[0] = a[mSlot];
  a[mSlot] = *mValue;
  if (b != nullptr) {
    mOld[1] = b[mSlot];
    b[mSlot] = *mValue2;
  }
}

// A parameter whose array for the bank is gone is skipped.
void StoreSnapCommand::undoCmd() {
  if (float* a = BankArray(mpParam, mBank)) a[mSlot] = mOld[0];
  if (float* b = mpParam2 != nullptr ? BankArray(mpParam2, mBank) : nullptr) b[mSlot] = mOld[1];
}

bool StoreSnapCommand::refersToModule(const ModuleIdSet& ids) const {
  return mpParam != nullptr && mpParam->mpOwner != nullptr && ids.count(mpParam->mpOwner->mId) != 0;
}

// ---------------------------------------------------------------- StoreInstrSnapCommand

StoreInstrSnapCommand::StoreInstrSnapCommand(TInstr* instr, int32_t slot, const TStr& name)
    : InstrSnapshotCommand(instr), mSlot(slot), mNameToStore(name) {
  // The bank is fixed by number when the command is made, so a redo writes to the same bank even
  // if another has become current. Without a current bank the number is -1.
  const TSnapBank* bank = instr != nullptr ? instr->GetCurrentBank() : nullptr;
  mBank = bank != nullptr ? bank->mNumber : -1;
}

// The bank is looked up by number on each run instead of being held by pointer, because the create
// and delete commands move bank objects out of the instrument and back.
TSnapBank* StoreInstrSnapCommand::Bank() const {
  TSnapBank* bank = mpInstr != nullptr ? mpInstr->GetBank(mBank) : nullptr;
  if (bank == nullptr || mSlot < 0 || mSlot >= TSnapBank::kUserSlots)
    throw BadInitCmdException("the instrument has no such snapshot slot");
  return bank;
}

void StoreInstrSnapCommand::doCmd() {
  TSnapBank& b = *Bank();
  const size_t s = static_cast<size_t>(mSlot);
  // The slot's old contents and the instrument's current and last snapshot are all read before the
  // first write; undo needs both, since storing also makes the slot the current one.
  mOld = SnapSlotData::From(b, mSlot);
  mOldCurrent = mpInstr->GetCurrentSnapshot();
  mOldLast = mpInstr->GetLastSlot();
  mOldLastName = mpInstr->GetLastSnapshotName();
  b.mUsed[s] = 1;
  b.mSnapName[s] = mNameToStore;
  b.mSpread[s] = mpInstr->GetUnisonSpread();
  b.mUnisonVoices[s] = mpInstr->GetMaxUnison();
  b.mMinUnisonVoices[s] = mpInstr->GetMinUnison();
  b.mNoteShift[s] = mpInstr->GetNoteShift();
  // The tuning is kept bit for bit in a 32-bit integer array, not converted to a number. A float
  // 1.0 would be held as 0x3F800000, not as 1.
  b.mTuning[s] = std::bit_cast<uint32_t>(mpInstr->GetEffectiveTune());
  // Only the root instrument records a tempo, and only in a bank that has a tempo array; otherwise
  // the slot's tempo stays untouched.
  if (b.mpTempo && mpInstr->IsRootInstrument()) b.mpTempo[s] = EngineTempo(*mpInstr);
  mpInstr->SetCurrentSnapshot(mSlot);
  mpInstr->SetLastSnapshot(mSlot, mNameToStore);
  SlotsChanged();
}

void StoreInstrSnapCommand::undoCmd() {
  mOld.To(*Bank(), mSlot);
  mpInstr->SetCurrentSnapshot(mOldCurrent);
  mpInstr->SetLastSnapshot(mOldLast, mOldLastName);
  SlotsChanged();
}

// ---------------------------------------------------------------- ParentRecallsCommand

ParentRecallsCommand::ParentRecallsCommand(TInstr* child, int32_t parentBank, int32_t childBank, int32_t parentSlot,
                                           int32_t childSlot)
    : InstrSnapshotCommand(child), mParentBank(parentBank), mParentSlot(parentSlot), mCode(childBank * 256 + childSlot) {
  setName("Store ParentRecalls");
}

void ParentRecallsCommand::doCmd() {
  if (mpInstr == nullptr || !ValidBank(mParentBank) || mParentSlot < 0 || mParentSlot >= TInstr::kMapEntries)
    throw BadInitCmdException("no such parent snapshot");
  // This has to be asked before EnsureParentMap, after which a map exists either way. The answer
  // decides whether undo removes the whole map or puts back one entry.
  mCreated = mpInstr->GetParentMap(mParentBank) == nullptr;
  int32_t* map = mpInstr->EnsureParentMap(mParentBank);
  mOld = map[mParentSlot];
  // The code packs the child's bank and slot as bank * 256 + slot: bank 2, slot 5 gives 517, and
  // bank 0, slot 0 gives 0. An entry without a recall is -1, which no valid pair produces.
  map[mParentSlot] = mCode;
}

void ParentRecallsCommand::undoCmd() {
  if (mCreated) {
    // The map taken out is dropped, as it did not exist before this command ran.
    mpInstr->TakeParentMap(mParentBank);
    return;
  }
  if (int32_t* map = mpInstr->GetParentMap(mParentBank)) map[mParentSlot] = mOld;
}

// ---------------------------------------------------------------- bank table

CreateSnapBankCommand::CreateSnapBankCommand(TInstr* instr, int32_t bank) : InstrSnapshotCommand(instr), mBank(bank) {
  setName("Create Snap Bank");
}
CreateSnapBankCommand::~CreateSnapBankCommand() = default;

void CreateSnapBankCommand::doCmd() {
  if (mpInstr == nullptr || !ValidBank(mBank) || mpInstr->GetBank(mBank) != nullptr)
    throw BadInitCmdException("the bank number is taken");
  // Only the first run makes a new bank. Undo takes the bank back into mpKept, so a redo puts in
  // the same object with whatever contents it had by then.
  if (!mpKept) mpKept = std::make_unique<TSnapBank>(mBank, mpInstr->IsRootInstrument());
  mpInstr->PutBank(mBank, std::move(mpKept));
}

void CreateSnapBankCommand::undoCmd() { mpKept = mpInstr->TakeBank(mBank); }

DeleteSnapBankCommand::DeleteSnapBankCommand(TInstr* instr, int32_t bank) : InstrSnapshotCommand(instr), mBank(bank) {
  setName("Delete Snap Bank");
}
DeleteSnapBankCommand::~DeleteSnapBankCommand() = default;

void DeleteSnapBankCommand::doCmd() {
  if (mpInstr == nullptr || mpInstr->GetBank(mBank) == nullptr) throw BadInitCmdException("no such bank");
  // The command owns the bank while it is deleted, with all its slots, and undo hands the same
  // object back.
  mpKept = mpInstr->TakeBank(mBank);
}

void DeleteSnapBankCommand::undoCmd() { mpInstr->PutBank(mBank, std::move(mpKept)); }

DeleteParentBankRecallsCommand::DeleteParentBankRecallsCommand(TInstr* instr, int32_t bank)
    : InstrSnapshotCommand(instr), mBank(bank) {
  setName("Delete ParentRecalls for Bank");
}

void DeleteParentBankRecallsCommand::doCmd() {
  if (mpInstr == nullptr || !ValidBank(mBank)) throw BadInitCmdException("no such bank");
  // The map moves into the command whole, so undo restores every entry at once without saving them
  // one by one.
  mpKept = mpInstr->TakeParentMap(mBank);
}

void DeleteParentBankRecallsCommand::undoCmd() { mpInstr->PutParentMap(mBank, std::move(mpKept)); }

SelectBankCommand::SelectBankCommand(TInstr* instr, int32_t bank) : InstrSnapshotCommand(instr), mBank(bank) {
  setName("Select Snap Bank");
}

// Shared by do and undo, so an undo whose previous bank no longer exists throws as well. Views are
// updated only after the selection succeeded.
void SelectBankCommand::Select(int32_t bank) {
  if (!mpInstr->SelectCurrentBank(bank)) throw BadInitCmdException("no such bank");
  if (TSModul* m = mpInstr->GetModule()) m->UpdateViews(kViewInstrument);
}

void SelectBankCommand::doCmd() {
  if (mpInstr == nullptr) throw BadInitCmdException("no instrument");
  const TSnapBank* current = mpInstr->GetCurrentBank();
  // With no current bank, undo will select bank 0.
  mPrevious = current != nullptr ? current->mNumber : 0;
  Select(mBank);
}

void SelectBankCommand::undoCmd() { Select(mPrevious); }

// ---------------------------------------------------------------- slot editing

SnapSlotData SnapSlotData::From(const TSnapBank& b, int32_t slot) {
  const size_t s = static_cast<size_t>(slot);
  // A tempo of -1 fills the field when the bank has no tempo array. It is a placeholder, not a
  // tempo to be written to a bank that has one.
  return {b.mUsed[s], b.mSnapName[s], b.mSpread[s], b.mUnisonVoices[s], b.mMinUnisonVoices[s], b.mNoteShift[s],
          b.mTuning[s], b.mpTempo ? b.mpTempo[s] : -1.0f};
}

void SnapSlotData::To(TSnapBank& b, int32_t slot) const {
  const size_t s = static_cast<size_t>(slot);
  b.mUsed[s] = used;
  b.mSnapName[s] = name;
  b.mSpread[s] = spread;
  b.mUnisonVoices[s] = unison;
  b.mMinUnisonVoices[s] = minUnison;
  b.mNoteShift[s] = noteShift;
  b.mTuning[s] = tuning;
  // A bank without a tempo array takes every other field and ignores the tempo.
  if (b.mpTempo) b.mpTempo[s] = tempo;
}

namespace {

// The bank of an instrument that holds the slot (0..129); throws when there is none.
TSnapBank& SlotBank(TInstr* instr, int32_t bank, int32_t slot) {
  // The bank number goes to GetBank unchecked and a null result is refused; the slot is checked
  // here because callers index the bank's arrays with it directly.
  TSnapBank* b = instr != nullptr ? instr->GetBank(bank) : nullptr;
  if (b == nullptr || !ValidSlot(slot)) throw BadInitCmdException("the instrument has no such snapshot slot");
  return *b;
}

// A control's parameters whose snapshot values a slot edit changes: the first, and XY's second.
void SnapParams(TCtrlParam* param, TCtrlParam* (&out)[2]) {
  out[0] = param;
  TSModul* owner = param != nullptr ? param->mpOwner : nullptr;
  // The second entry is left null when the parameter passed is itself the XY control's second, so
  // it is not edited twice. Passing the first gives first and second; passing the second gives
  // second and null.
  out[1] = owner != nullptr && owner->mType == kCtrlXY && owner->mpCtrlParam2 != param ? owner->mpCtrlParam2 : nullptr;
}

bool ParamRefersTo(const TCtrlParam* p, const ModuleIdSet& ids) {
  return p != nullptr && p->mpOwner != nullptr && ids.count(p->mpOwner->mId) != 0;
}

}  // namespace

CopyInstrSnapCommand::CopyInstrSnapCommand(TInstr* instr, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank,
                                           int32_t targetSlot)
    : InstrSnapshotCommand(instr),
      mSourceBank(sourceBank),
      mSourceSlot(sourceSlot),
      mTargetBank(targetBank),
      mTargetSlot(targetSlot) {
  setName("Copy Instrument Snap");
}

void CopyInstrSnapCommand::doCmd() {
  const TSnapBank& source = SlotBank(mpInstr, mSourceBank, mSourceSlot);
  TSnapBank& target = SlotBank(mpInstr, mTargetBank, mTargetSlot);
  mOld = SnapSlotData::From(target, mTargetSlot);
  SnapSlotData copy = SnapSlotData::From(source, mSourceSlot);
  // A source bank without tempos would bring the placeholder -1 along, so the target keeps its
  // own: a target slot at 120 stays at 120 while its other fields are replaced.
  if (!source.mpTempo) copy.tempo = mOld.tempo;
  copy.To(target, mTargetSlot);
  SlotsChanged();
}

void CopyInstrSnapCommand::undoCmd() {
  mOld.To(SlotBank(mpInstr, mTargetBank, mTargetSlot), mTargetSlot);
  SlotsChanged();
}

CopySnapCommand::CopySnapCommand(TCtrlParam* param, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank,
                                 int32_t targetSlot)
    : mSourceBank(sourceBank), mSourceSlot(sourceSlot), mTargetBank(targetBank), mTargetSlot(targetSlot) {
  SnapParams(param, mpParams);
  setName("Copy Module Snapshot");
}

void CopySnapCommand::doCmd() {
  if (!ValidSlot(mSourceSlot) || !ValidSlot(mTargetSlot)) throw BadInitCmdException("no such snapshot slot");
  // Both target arrays are checked before the loop below writes, so a failure cannot leave an XY
  // control half copied. A missing source array is no error.
  for (TCtrlParam* p : mpParams)
    if (p != nullptr && BankArray(p, mTargetBank) == nullptr)
      throw BadInitCmdException("the control keeps no snapshot values for the bank");
  for (int i = 0; i < 2; ++i) {
    TCtrlParam* p = mpParams[i];
    if (p == nullptr) continue;
    const float* source = BankArray(p, mSourceBank);
    float* target = BankArray(p, mTargetBank);
    mOld[i] = target[mTargetSlot];
    // A source bank with no values copies as the parameter's no-value marker, so the target slot
    // ends up empty instead of keeping its old value.
    target[mTargetSlot] = source != nullptr ? source[mSourceSlot] : p->NoValueMarker();
  }
}

void CopySnapCommand::undoCmd() {
  // BankArray returns null for a null parameter, so the unused second entry needs no check of its
  // own.
  for (int i = 0; i < 2; ++i)
    if (float* target = BankArray(mpParams[i], mTargetBank)) target[mTargetSlot] = mOld[i];
}

// The second parameter, when present, was taken from the first one's owner, so checking the first
// covers both.
bool CopySnapCommand::refersToModule(const ModuleIdSet& ids) const { return ParamRefersTo(mpParams[0], ids); }

DeleteSnapCommand::DeleteSnapCommand(TInstr* instr, int32_t bank, int32_t slot)
    : InstrSnapshotCommand(instr), mBank(bank), mSlot(slot) {
  setName("Delete Instr Snap");
}

void DeleteSnapCommand::doCmd() {
  TSnapBank& b = SlotBank(mpInstr, mBank, mSlot);
  // Deleting clears only the used flag. Name, tuning and the other fields stay in the bank, so the
  // flag is all that undo has to restore.
  mOld = b.mUsed[static_cast<size_t>(mSlot)];
  b.mUsed[static_cast<size_t>(mSlot)] = 0;
  SlotsChanged();
}

void DeleteSnapCommand::undoCmd() {
  SlotBank(mpInstr, mBank, mSlot).mUsed[static_cast<size_t>(mSlot)] = mOld;
  SlotsChanged();
}

DeleteParentRecallsCommand::DeleteParentRecallsCommand(TInstr* child, int32_t parentBank, int32_t parentSlot)
    : InstrSnapshotCommand(child), mBank(parentBank), mSlot(parentSlot) {
  setName("Delete ParentRecalls for Snap");
}

void DeleteParentRecallsCommand::doCmd() {
  if (mpInstr == nullptr || !ValidBank(mBank) || mSlot < 0 || mSlot >= TInstr::kMapEntries)
    throw BadInitCmdException("no such parent snapshot");
  int32_t* map = mpInstr->GetParentMap(mBank);
  // Without a map there is no recall to delete: the command still succeeds, mOld is -1 and no map
  // is created.
  mOld = map != nullptr ? map[mSlot] : -1;
  if (map != nullptr) map[mSlot] = -1;
}

void DeleteParentRecallsCommand::undoCmd() {
  if (int32_t* map = mpInstr->GetParentMap(mBank)) map[mSlot] = mOld;
}

DeleteModSnapCommand::DeleteModSnapCommand(TCtrlParam* param, int32_t bank, int32_t slot) : mBank(bank), mSlot(slot) {
  SnapParams(param, mpParams);
  setName("Delete Module Snap");
}

void DeleteModSnapCommand::doCmd() {
  if (!ValidSlot(mSlot)) throw BadInitCmdException("no such snapshot slot");
  for (int i = 0; i < 2; ++i) {
    float* a = BankArray(mpParams[i], mBank);
    if (a == nullptr) continue;  // nothing stored for the bank
    mOld[i] = a[mSlot];
    // The slot gets the parameter's own no-value marker, the same one a copy from a bank without
    // values writes.
    a[mSlot] = mpParams[i]->NoValueMarker();
  }
}

void DeleteModSnapCommand::undoCmd() {
  for (int i = 0; i < 2; ++i)
    if (float* a = BankArray(mpParams[i], mBank)) a[mSlot] = mOld[i];
}

bool DeleteModSnapCommand::refersToModule(const ModuleIdSet& ids) const { return ParamRefersTo(mpParams[0], ids); }

RenameSnapCommand::RenameSnapCommand(TInstr* instr, int32_t slot, const TStr& name)
    : InstrSnapshotCommand(instr), mSlot(slot), mName(name) {
  // As with storing, the bank current at construction is the one renamed in on every later run.
  const TSnapBank* bank = instr != nullptr ? instr->GetCurrentBank() : nullptr;
  mBank = bank != nullptr ? bank->mNumber : -1;
  setName("Rename Snap");
}

TSnapBank& RenameSnapCommand::Bank() const {
  TSnapBank& b = SlotBank(mpInstr, mBank, mSlot);
  // SlotBank accepts the full slot range, so the narrower limit for named slots is tested here,
  // for undo as well as for do.
  if (mSlot >= TSnapBank::kUserSlots) throw BadInitCmdException("no such snapshot slot");
  return b;
}

void RenameSnapCommand::doCmd() {
  TSnapBank& b = Bank();
  mOld = b.mSnapName[static_cast<size_t>(mSlot)];
  b.mSnapName[static_cast<size_t>(mSlot)] = mName;
  SlotsChanged();
}

void RenameSnapCommand::undoCmd() {
  Bank().mSnapName[static_cast<size_t>(mSlot)] = mOld;
  SlotsChanged();
}

SetBankNameCmd::SetBankNameCmd(TInstr* instr, const TStr& name) : InstrSnapshotCommand(instr), mName(name) {
  setName("Rename Bank");
}

void SetBankNameCmd::doCmd() {
  if (mpInstr == nullptr || mpInstr->GetCurrentBank() == nullptr) throw BadInitCmdException("no bank");
  // No bank number is kept, unlike in RenameSnapCommand: the old name is read from whichever bank
  // is current when the command runs. Undo therefore counts on that bank being current again, as
  // it is when later bank selections are undone first.
  mOld = mpInstr->GetCurrentBankName();
  mpInstr->SetBankName(mName);
}

void SetBankNameCmd::undoCmd() { mpInstr->SetBankName(mOld); }
