// What an instrument asks of the snapshot code: store, recall, compare, the bank operations, the
// slot edits and the snapshot files.
// The control subsystem owns the control values and installs the implementation at start-up;
// TInstr's snapshot members forward to it. The defaults do nothing and answer "nothing done".
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TInOut;
class TInstr;
class TSModul;
namespace VM::QB {
class FileName;
}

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
  // Morph and random. The defaults do nothing (MorphStep: nothing ended).
  virtual void SetMorphTime(TInstr& instr, float seconds) {}
  virtual void SetMorphSource(TInstr& instr, int32_t end, int32_t bank, int32_t slot) {}
  virtual bool MorphStep(TInstr& instr) { return false; }
  virtual int32_t ApplyMorph(TInstr& instr) { return 0; }
  virtual bool SwitchMorphEnd(TInstr& instr, bool fromParent, bool takeA) { return false; }
  virtual void SetRandomAmount(TInstr& instr, int32_t percent, bool fromParent) {}
  virtual bool RandomizeValues(TInstr& instr, bool fromParent) { return false; }
  virtual bool RandomMorph(TInstr& instr, bool fromParent) { return false; }

  virtual int32_t CreateBank(TInstr& instr, bool undoable) { return -1; }
  virtual void CreateNewBank(TInstr& instr) {}
  virtual void DeleteBank(TInstr& instr, int32_t bank) {}
  // The default switches the bank pointer only (there are no control values without the
  // control code).
  virtual void SelectBank(TInstr& instr, int32_t bank, bool undoable);

  // Slot editing, undoable (Part of the history's open group, or a group of their own).
  virtual int32_t InsertSnapshot(TInstr& instr, int32_t slot, const TStr& name) { return 0; }
  virtual int32_t AppendSnapshot(TInstr& instr, int32_t slot, const TStr& name) { return 0; }
  virtual void CopySnapshot(TInstr& instr, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank,
                            int32_t targetSlot) {}
  virtual void DeleteSnapshot(TInstr& instr, int32_t bank, int32_t slot) {}
  virtual bool CompressSnapshots(TInstr& instr) { return false; }
  virtual void InitSnapshots(TInstr& instr) {}
  virtual bool RenameSnapshot(TInstr& instr, int32_t slot, const TStr& name) { return false; }
  virtual void CloneBank(TInstr& instr) {}

  // Snapshot files of the current bank.
  virtual void WriteSnapshots(TInstr& instr, TInOut& stream, bool withHeader) {}
  virtual int32_t ReadSnapshots(TInstr& instr, TInOut& stream, int32_t firstSlot, bool withHeader) { return 0; }
  virtual void OpenSnapshots(TInstr& instr, const VM::QB::FileName& name) {}
  virtual void SaveSnapshots(TInstr& instr, const VM::QB::FileName& name) {}
  virtual void OpenSnapshots(TInstr& instr) {}
  virtual void SaveSnapshots(TInstr& instr) {}

  // The bank-array walks of a structure module (macros entered, instruments not).
  virtual void AddBankArrays(TSModul& module, int32_t bank, bool undoable) {}
  virtual void DeleteBankArrays(TSModul& module, int32_t bank) {}
  virtual void SelectBankArrays(TSModul& module, int32_t bank, bool undoable) {}
};

// The installed operations; never null.
ISnapshotOperations& GetSnapshotOperations();
// Installs the operations (null restores the defaults). At start-up, or in tests.
void SetSnapshotOperations(ISnapshotOperations* operations);
