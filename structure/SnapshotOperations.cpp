/*
 * Forwards the snapshot, morph, random and bank members of TInstr, and the bank-array walks of
 * TSModul, to one exchangeable operations object. Each member passes its own object as the first
 * argument and returns the answer unchanged, so callers keep using the instrument or module and
 * need not know which implementation is active. The active object is shared by all instruments and
 * modules; it starts as a built-in default and is replaced through SetSnapshotOperations. A
 * replacement takes effect with the next call.
 */
#include "structure/SnapshotOperations.h"

#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {
ISnapshotOperations gDefaultOperations;
// Never null: it starts at the default object and the setter turns null back into it. The members
// below therefore call through it without a check.
ISnapshotOperations* gOperations = &gDefaultOperations;
}  // namespace

// Calls SelectCurrentBank and not TInstr::SelectBank, which would forward straight back here and
// recurse without end. The undoable argument has no effect in this default.
void ISnapshotOperations::SelectBank(TInstr& instr, int32_t bank, bool undoable) { instr.SelectCurrentBank(bank); }

ISnapshotOperations& GetSnapshotOperations() { return *gOperations; }

// Stores only the pointer and takes no ownership, so the object must live until another one is
// set. Null restores the default, which a caller should do before destroying its own object.
void SetSnapshotOperations(ISnapshotOperations* operations) {
  gOperations = operations != nullptr ? operations : &gDefaultOperations;
}

// ---- TInstr's snapshot members ----

int32_t TInstr::StoreSnapshot(int32_t slot, const TStr& name, bool undoable, int32_t childMode) {
  return gOperations->StoreSnapshot(*this, slot, name, undoable, childMode);
}
void TInstr::StoreSnapshotValues(int32_t slot) { gOperations->StoreSnapshotValues(*this, slot); }
void TInstr::RecallSnapshot(int32_t slot) { gOperations->RecallSnapshot(*this, slot); }
bool TInstr::ApplySnapshot(int32_t slot, bool fromParent) { return gOperations->ApplySnapshot(*this, slot, fromParent); }
bool TInstr::ApplyDefaults(bool fromParent) { return gOperations->ApplyDefaults(*this, fromParent); }
void TInstr::CompareSnapshot(bool on) { gOperations->CompareSnapshot(*this, on); }
void TInstr::KeepUneditedState() { gOperations->KeepUneditedState(*this); }
void TInstr::MarkSnapshotsModified() { gOperations->MarkSnapshotsModified(*this); }
bool TInstr::SnapshotDiffers(int32_t slot) { return gOperations->SnapshotDiffers(*this, slot); }
void TInstr::SetMorphTarget(float target, bool immediate) { gOperations->SetMorphTarget(*this, target, immediate); }
void TInstr::SetMorphTime(float seconds) { gOperations->SetMorphTime(*this, seconds); }
// Both morph sources share one operation; its second argument selects the end, 0 for A and 1 for
// B.
void TInstr::SetMorphSourceA(int32_t bank, int32_t slot) { gOperations->SetMorphSource(*this, 0, bank, slot); }
void TInstr::SetMorphSourceB(int32_t bank, int32_t slot) { gOperations->SetMorphSource(*this, 1, bank, slot); }
bool TInstr::MorphStep() { return gOperations->MorphStep(*this); }
// A second name for MorphStep. It goes through that member, so both names run the same operation.
bool TInstr::StepMorph() { return MorphStep(); }
int32_t TInstr::ApplyMorph() { return gOperations->ApplyMorph(*this); }
bool TInstr::SwitchMorphEnd(bool fromParent, bool takeA) { return gOperations->SwitchMorphEnd(*this, fromParent, takeA); }
void TInstr::SetRandomAmount(int32_t percent, bool fromParent) {
  gOperations->SetRandomAmount(*this, percent, fromParent);
}
bool TInstr::RandomizeValues(bool fromParent) { return gOperations->RandomizeValues(*this, fromParent); }
bool TInstr::RandomMorph(bool fromParent) { return gOperations->RandomMorph(*this, fromParent); }
int32_t TInstr::CreateBank(bool undoable) { return gOperations->CreateBank(*this, undoable); }
void TInstr::CreateNewBank() { gOperations->CreateNewBank(*this); }
void TInstr::DeleteBank(int32_t bank) { gOperations->DeleteBank(*this, bank); }
void TInstr::SelectBank(int32_t bank, bool undoable) { gOperations->SelectBank(*this, bank, undoable); }
int32_t TInstr::InsertSnapshot(int32_t slot, const TStr& name) { return gOperations->InsertSnapshot(*this, slot, name); }
int32_t TInstr::AppendSnapshot(int32_t slot, const TStr& name) { return gOperations->AppendSnapshot(*this, slot, name); }
void TInstr::CopySnapshot(int32_t sourceBank, int32_t sourceSlot, int32_t targetBank, int32_t targetSlot) {
  gOperations->CopySnapshot(*this, sourceBank, sourceSlot, targetBank, targetSlot);
}
void TInstr::DeleteSnapshot(int32_t bank, int32_t slot) { gOperations->DeleteSnapshot(*this, bank, slot); }
bool TInstr::CompressSnapshots() { return gOperations->CompressSnapshots(*this); }
void TInstr::InitSnapshots() { gOperations->InitSnapshots(*this); }
bool TInstr::RenameSnapshot(int32_t slot, const TStr& name) { return gOperations->RenameSnapshot(*this, slot, name); }
void TInstr::CloneBank() { gOperations->CloneBank(*this); }
void TInstr::WriteSnapshots(TInOut& stream, bool withHeader) { gOperations->WriteSnapshots(*this, stream, withHeader); }
int32_t TInstr::ReadSnapshots(TInOut& stream, int32_t firstSlot, bool withHeader) {
  return gOperations->ReadSnapshots(*this, stream, firstSlot, withHeader);
}
// The overloads with a file name and those without reach separate overloads of the operations
// object, so an implementation has to provide for both.
void TInstr::OpenSnapshots(const VM::QB::FileName& name) { gOperations->OpenSnapshots(*this, name); }
void TInstr::SaveSnapshots(const VM::QB::FileName& name) { gOperations->SaveSnapshots(*this, name); }
void TInstr::OpenSnapshots() { gOperations->OpenSnapshots(*this); }
void TInstr::SaveSnapshots() { gOperations->SaveSnapshots(*this); }

// ---- TSModul's bank-array walks ----

void TSModul::AddBankArrays(int32_t bank, bool undoable) { gOperations->AddBankArrays(*this, bank, undoable); }
// These start from any module, not only an instrument, and hand over that module itself; going
// down into its children is left to the operations object.
void TSModul::DeleteBankArrays(int32_t bank) { gOperations->DeleteBankArrays(*this, bank); }
void TSModul::SelectBankArrays(int32_t bank, bool undoable) { gOperations->SelectBankArrays(*this, bank, undoable); }
