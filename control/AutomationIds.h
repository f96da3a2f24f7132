// The user's edits of automation ids: an instrument's controls renumbered from 1 (in child
// order or sorted by name), its highest used id and its count, its place in the ensemble's
// ranges; each with and without undo, the undoable ones as the named commands below.
// GUI thread.
#pragma once

#include <cstdint>

#include "structure/commands/BaseCommand.h"

class TEnsemble;
class TInstr;
class TSModul;

// Renumbers the instrument's controls from 1 without gaps; the count shrinks to the next
// multiple of 5 above the highest id when that is below it. With undo: one group
// "Compress Automation IDs", then the host hears that every parameter changed.
void CompressAutomationIds(TInstr& instr, bool undoable);
// The same with the controls and macros of each level taken in name order
// ("Sort And Compress Automation IDs").
void SortAndCompressAutomationIds(TInstr& instr, bool undoable);
// The largest id of the instrument's automation table (0 when empty).
int32_t GetHighestAutomationId(const TInstr& instr);
// The walks: the controls below module get the ids counter, counter + 1, ... (XY and Multi
// Picture two); macros are entered, instruments not.
void RenumberAutomationIds(TSModul& module, int32_t& counter, bool undoable);
void SortRenumberAutomationIds(TSModul& module, int32_t& counter, bool undoable);
// The instrument's range one place up (the first one: to base 0) or down.
void MoveAutomationInstrumentUp(TEnsemble& ensemble, TInstr* instr, bool undoable);
void MoveAutomationInstrumentDown(TEnsemble& ensemble, TInstr* instr, bool undoable);

// Tells the root controller's host that the parameter index (-1: all) changed.
void NotifyHostAutomationId(int32_t index);

// Base of the commands: refers to one instrument's or control's module.
class AutomationCommand : public BaseCommand {
 public:
  explicit AutomationCommand(TSModul* module, const char* name);
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  TSModul* mpModule;
};

class ChangeAutomationIdCmd final : public AutomationCommand {
 public:
  ChangeAutomationIdCmd(TSModul* control, int32_t newId, bool notify);
  void doCmd() override;
  void undoCmd() override;

 private:
  void Apply(int32_t first, int32_t second) const;
  // With the notify flag: the host hears of the old and the new indices.
  void Notify() const;
  int32_t mOldId, mOldSecondId, mNewId;
  bool mNotify;
};

class SetLastAutomationIdCmd final : public AutomationCommand {
 public:
  SetLastAutomationIdCmd(TSModul* instrModule, int32_t oldValue, int32_t newValue);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mOld, mNew;
};

class SetMaxNumAutomationParametersCmd final : public AutomationCommand {
 public:
  SetMaxNumAutomationParametersCmd(TInstr* instr, int32_t oldCount, int32_t newCount);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mOld, mNew;
};

class SetBaseAutomationIdCmd final : public AutomationCommand {
 public:
  SetBaseAutomationIdCmd(TInstr* instr, int32_t oldBase, int32_t newBase, const char* name);
  void doCmd() override;
  void undoCmd() override;

 private:
  void Apply(int32_t base) const;
  int32_t mOld, mNew;
};

class SwapAutomationInstrCmd final : public AutomationCommand {
 public:
  SwapAutomationInstrCmd(TInstr* a, TInstr* b, const char* name);
  void doCmd() override;
  void undoCmd() override { doCmd(); }

 private:
  TInstr* mpA;
  TInstr* mpB;
};
