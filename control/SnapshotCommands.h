// The undoable snapshot edits: a control's stored value, an instrument's slot, a parent-recall
// entry, and the bank table (create, delete, a bank's parent-recall table, select).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/TStr.h"
#include "structure/commands/BaseCommand.h"

class TCtrlParam;
class TEnsemble;
class TInstr;
class TSnapBank;

// Runs the command through the ensemble's history (in the open group), or directly without one.
void ExecuteSnapshotCommand(TEnsemble* ensemble, BaseCommand* command);

// Base of the commands on an instrument: refers to the instrument's module.
class InstrSnapshotCommand : public BaseCommand {
 public:
  explicit InstrSnapshotCommand(TInstr* instr);
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  // Tells the instrument's snapshot-list subscribers that a slot's name or used mark changed
  // (after a do, an undo and a redo alike).
  void SlotsChanged() const;
  TInstr* mpInstr;
};

// Stores a control's position into slot of the bank's array (XY: both parameters), or the
// value given (Snap Value stores its input); undo restores the old values. A control without
// an array for the bank cannot store.
class StoreSnapCommand final : public BaseCommand {
 public:
  StoreSnapCommand(TCtrlParam* param, int32_t bank, int32_t slot, std::optional<float> value = std::nullopt);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TCtrlParam* mpParam;
  TCtrlParam* mpParam2;  // XY's second parameter, or null
  int32_t mBank, mSlot;
  std::optional<float> mValue, mValue2;  // what is stored (x, y)
  float mOld[2] = {0.0f, 0.0f};
};

// The instrument settings one slot of a bank holds (with its name and used mark).
struct SnapSlotData {
  int32_t used = 0;
  TStr name;
  float spread = 0.05f;
  int32_t unison = 1, minUnison = 1, noteShift = 0;
  uint32_t tuning = 0;
  float tempo = -1.0f;  // banks with tempo entries only
  static SnapSlotData From(const TSnapBank& bank, int32_t slot);
  void To(TSnapBank& bank, int32_t slot) const;
};

// Marks the current bank's slot used, names it, copies the instrument settings (and the engine
// tempo for the ensemble's own instrument) and makes it current and last; undo restores it.
class StoreInstrSnapCommand final : public InstrSnapshotCommand {
 public:
  StoreInstrSnapCommand(TInstr* instr, int32_t slot, const TStr& name);
  void doCmd() override;
  void undoCmd() override;

 private:
  TSnapBank* Bank() const;
  int32_t mBank, mSlot;
  TStr mNameToStore;
  SnapSlotData mOld;
  int32_t mOldCurrent = 0, mOldLast = -1;
  TStr mOldLastName;
};

// "Store ParentRecalls": the child's parent-recall entry (parent bank, parent slot) becomes
// child bank * 256 + child slot; the table is created when missing.
class ParentRecallsCommand final : public InstrSnapshotCommand {
 public:
  ParentRecallsCommand(TInstr* child, int32_t parentBank, int32_t childBank, int32_t parentSlot, int32_t childSlot);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mParentBank, mParentSlot, mCode;
  int32_t mOld = -1;
  bool mCreated = false;
};

// "Create Snap Bank": a new bank enters the table; undo takes it out (kept for redo).
class CreateSnapBankCommand final : public InstrSnapshotCommand {
 public:
  CreateSnapBankCommand(TInstr* instr, int32_t bank);
  ~CreateSnapBankCommand() override;
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mBank;
  std::unique_ptr<TSnapBank> mpKept;
};

// "Delete Snap Bank": the bank leaves the table (kept); undo puts it back.
class DeleteSnapBankCommand final : public InstrSnapshotCommand {
 public:
  DeleteSnapBankCommand(TInstr* instr, int32_t bank);
  ~DeleteSnapBankCommand() override;
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mBank;
  std::unique_ptr<TSnapBank> mpKept;
};

// "Delete ParentRecalls for Bank": the instrument's parent-recall table for a bank of its
// parent leaves (kept); undo puts it back.
class DeleteParentBankRecallsCommand final : public InstrSnapshotCommand {
 public:
  DeleteParentBankRecallsCommand(TInstr* instr, int32_t bank);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mBank;
  std::unique_ptr<int32_t[]> mpKept;
};

// "Select Snap Bank": the bank becomes current (the instrument's views refresh); undo selects
// the bank that was current.
class SelectBankCommand final : public InstrSnapshotCommand {
 public:
  SelectBankCommand(TInstr* instr, int32_t bank);
  void doCmd() override;
  void undoCmd() override;

 private:
  void Select(int32_t bank);
  int32_t mBank;
  int32_t mPrevious = 0;
};

// "Copy Instrument Snap": the target slot takes the source slot's name, used mark, settings
// and (between banks that have them) tempo entry; undo restores the target.
class CopyInstrSnapCommand final : public InstrSnapshotCommand {
 public:
  CopyInstrSnapCommand(TInstr* instr, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank, int32_t targetSlot);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mSourceBank, mSourceSlot, mTargetBank, mTargetSlot;
  SnapSlotData mOld;
};

// "Copy Module Snapshot": one control's stored value (XY: both parameters) from one bank slot
// to another; undo restores the target. A missing source array copies the no-value marker.
class CopySnapCommand final : public BaseCommand {
 public:
  CopySnapCommand(TCtrlParam* param, int32_t sourceBank, int32_t sourceSlot, int32_t targetBank, int32_t targetSlot);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TCtrlParam* mpParams[2];
  int32_t mSourceBank, mSourceSlot, mTargetBank, mTargetSlot;
  float mOld[2] = {0.0f, 0.0f};
};

// "Delete Instr Snap": the slot becomes free (its data stays for undo).
class DeleteSnapCommand final : public InstrSnapshotCommand {
 public:
  DeleteSnapCommand(TInstr* instr, int32_t bank, int32_t slot);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mBank, mSlot;
  int32_t mOld = 0;
};

// "Delete ParentRecalls for Snap": what a child instrument recalls for one slot of its parent's
// bank is cleared; undo puts the entry back.
class DeleteParentRecallsCommand final : public InstrSnapshotCommand {
 public:
  DeleteParentRecallsCommand(TInstr* child, int32_t parentBank, int32_t parentSlot);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mBank, mSlot;
  int32_t mOld = -1;
};

// "Delete Module Snap": one control's stored value (XY: both) becomes the no-value marker.
class DeleteModSnapCommand final : public BaseCommand {
 public:
  DeleteModSnapCommand(TCtrlParam* param, int32_t bank, int32_t slot);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TCtrlParam* mpParams[2];
  int32_t mBank, mSlot;
  float mOld[2] = {0.0f, 0.0f};
};

// "Rename Snap": a slot of the current bank gets a new name; undo gives back the old one.
class RenameSnapCommand final : public InstrSnapshotCommand {
 public:
  RenameSnapCommand(TInstr* instr, int32_t slot, const TStr& name);
  void doCmd() override;
  void undoCmd() override;

 private:
  TSnapBank& Bank() const;
  int32_t mBank, mSlot;
  TStr mName, mOld;
};

// "Rename Bank": the current bank's name; undo gives back the old one.
class SetBankNameCmd final : public InstrSnapshotCommand {
 public:
  SetBankNameCmd(TInstr* instr, const TStr& name);
  void doCmd() override;
  void undoCmd() override;

 private:
  TStr mName, mOld;
};
