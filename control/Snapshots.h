// The snapshot code: store, recall, apply, compare, the bank operations, the slot edits and the
// snapshot files of an instrument, installed as the structure's ISnapshotOperations
// (InstallControlServices). Store and recall are in Snapshots.cpp, the slot edits in
// SnapshotSlots.cpp, the files in SnapshotFile.cpp.
#pragma once

#include "structure/SnapshotOperations.h"

class SnapshotOperations final : public ISnapshotOperations {
 public:
  int32_t StoreSnapshot(TInstr& instr, int32_t slot, const TStr& name, bool undoable, int32_t childMode) override;
  void StoreSnapshotValues(TInstr& instr, int32_t slot) override;
  void RecallSnapshot(TInstr& instr, int32_t slot) override;
  bool ApplySnapshot(TInstr& instr, int32_t slot, bool fromParent) override;
  bool ApplyDefaults(TInstr& instr, bool fromParent) override;
  void CompareSnapshot(TInstr& instr, bool on) override;
  void KeepUneditedState(TInstr& instr) override;
  void MarkSnapshotsModified(TInstr& instr) override;
  bool SnapshotDiffers(TInstr& instr, int32_t slot) override;
  void SetMorphTarget(TInstr& instr, float target, bool immediate) override;
  // Morph and random: SnapshotMorph.cpp.
  void SetMorphTime(TInstr& instr, float seconds) override;
  void SetMorphSource(TInstr& instr, int32_t end, int32_t bank, int32_t slot) override;
  bool MorphStep(TInstr& instr) override;
  int32_t ApplyMorph(TInstr& instr) override;
  bool SwitchMorphEnd(TInstr& instr, bool fromParent, bool takeA) override;
  void SetRandomAmount(TInstr& instr, int32_t percent, bool fromParent) override;
  bool RandomizeValues(TInstr& instr, bool fromParent) override;
  bool RandomMorph(TInstr& instr, bool fromParent) override;

  int32_t CreateBank(TInstr& instr, bool undoable) override;
  void CreateNewBank(TInstr& instr) override;
  void DeleteBank(TInstr& instr, int32_t bank) override;
  void SelectBank(TInstr& instr, int32_t bank, bool undoable) override;

  int32_t InsertSnapshot(TInstr& instr, int32_t slot, const TStr& name) override;
  int32_t AppendSnapshot(TInstr& instr, int32_t slot, const TStr& name) override;
  void CopySnapshot(TInstr& instr, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank,
                    int32_t targetSlot) override;
  void DeleteSnapshot(TInstr& instr, int32_t bank, int32_t slot) override;
  bool CompressSnapshots(TInstr& instr) override;
  void InitSnapshots(TInstr& instr) override;
  bool RenameSnapshot(TInstr& instr, int32_t slot, const TStr& name) override;
  void CloneBank(TInstr& instr) override;

  void WriteSnapshots(TInstr& instr, TInOut& stream, bool withHeader) override;
  int32_t ReadSnapshots(TInstr& instr, TInOut& stream, int32_t firstSlot, bool withHeader) override;
  void OpenSnapshots(TInstr& instr, const VM::QB::FileName& name) override;
  void SaveSnapshots(TInstr& instr, const VM::QB::FileName& name) override;
  void OpenSnapshots(TInstr& instr) override;
  void SaveSnapshots(TInstr& instr) override;

  void AddBankArrays(TSModul& module, int32_t bank, bool undoable) override;
  void DeleteBankArrays(TSModul& module, int32_t bank) override;
  void SelectBankArrays(TSModul& module, int32_t bank, bool undoable) override;
};

// The insert of the slot edits in a given store mode (TInstr::StoreMode): the slot stored, or -1
// when nothing was. A store's child propagation inserts this way, in the mode "as requested".
int32_t InsertSnapshotInMode(TInstr& instr, int32_t slot, const TStr& name, int32_t mode);
