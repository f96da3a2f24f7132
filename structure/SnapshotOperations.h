// What an instrument asks of the snapshot code: store, recall, compare and the bank operations.
// The control subsystem owns the control values and installs the implementation at start-up;
// TInstr's snapshot members forward to it. The defaults do nothing and answer "nothing done".
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TInstr;
class TSModul;

class ISnapshotOperations {
 public:
  virtual ~ISnapshotOperations() = default;

  virtual int32_t StoreSnapshot(TInstr& instr, int32_t slot, const TStr& name, bool undoable, int32_t childMode) {
    return -1;
  }
  virtual void StoreSnapshotValues(TInstr& instr, int32_t slot) {}
  virtual void RecallSnapshot(TInstr& instr, int32_t slot) {}
  virtual bool ApplySnapshot(TInstr& instr, int32_t slot, bool fromParent) { return false; }
  virtual bool ApplyDefaults(TInstr& instr, bool fromParent) { return false; }
  virtual void CompareSnapshot(TInstr& instr, bool on) {}
  virtual void KeepUneditedState(TInstr& instr) {}
  virtual void MarkSnapshotsModified(TInstr& instr) {}
  virtual bool SnapshotDiffers(TInstr& instr, int32_t slot) { return false; }
  virtual void SetMorphTarget(TInstr& instr, float target, bool immediate) {}

  virtual int32_t CreateBank(TInstr& instr, bool undoable) { return -1; }
  virtual void CreateNewBank(TInstr& instr) {}
  virtual void DeleteBank(TInstr& instr, int32_t bank) {}
  // The default switches the bank pointer only (there are no control values without the
  // control code).
  virtual void SelectBank(TInstr& instr, int32_t bank, bool undoable);

  // The bank-array walks of a structure module (macros entered, instruments not).
  virtual void AddBankArrays(TSModul& module, int32_t bank, bool undoable) {}
  virtual void DeleteBankArrays(TSModul& module, int32_t bank) {}
  virtual void SelectBankArrays(TSModul& module, int32_t bank, bool undoable) {}
};

// The installed operations; never null.
ISnapshotOperations& GetSnapshotOperations();
// Installs the operations (null restores the defaults). At start-up, or in tests.
void SetSnapshotOperations(ISnapshotOperations* operations);
