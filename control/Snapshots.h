// The snapshot code: store, recall, apply, compare and the bank operations of an instrument,
// installed as the structure's ISnapshotOperations (InstallControlServices).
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

  int32_t CreateBank(TInstr& instr, bool undoable) override;
  void CreateNewBank(TInstr& instr) override;
  void DeleteBank(TInstr& instr, int32_t bank) override;
  void SelectBank(TInstr& instr, int32_t bank, bool undoable) override;

  void AddBankArrays(TSModul& module, int32_t bank, bool undoable) override;
  void DeleteBankArrays(TSModul& module, int32_t bank) override;
  void SelectBankArrays(TSModul& module, int32_t bank, bool undoable) override;
};
