// The undoable edits of the property pages: the OSC addresses a module receives from, the OSC
// instances its control sends to, and the instrument that is the snapshot master.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ModuleRef.h"

class TEnsemble;
class TInstr;
class TSModul;

// "Connect to OSC Source": the module reacts to the OSC address (a connection is made for an
// address the tables do not know yet: three values for an instrument, one per output for an
// OSC Receive, else one). Refused when the module listens to it already, or when the tables
// have no room for the address or the connection no room for the module.
class ConnectOscSourceCommand final : public BaseCommand {
 public:
  ConnectOscSourceCommand(TSModul* module, const TStr& address);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  TStr mAddress;
};

// "Disconnect OSC Source": the module no longer reacts to the address (the connection stays in
// the tables); undo puts it back at its place. Refused when the module does not listen to it.
class DisconnectOscSourceCommand final : public BaseCommand {
 public:
  DisconnectOscSourceCommand(TSModul* module, const TStr& address);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  TStr mAddress;
  int32_t mIndex = -1;
};

// "Connect to OSC Target": the ident of an OSC instance (its ident-list entry's ident) joins
// the OSC target list of the module's control (the list is made when it has none), so the
// control's values are sent there. Undo takes it out again, and the list when do made it.
// Refused for a module without a control, an ident listed already or a full list (16).
class ConnectOscTargetCommand final : public BaseCommand {
 public:
  ConnectOscTargetCommand(TSModul* module, const TStr& ident);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  TStr mIdent;
  bool mMadeList = false;
};

// "Disconnect OSC Target": the ident leaves the module's target list; undo puts it back at its
// place. Refused when the list does not hold it.
class DisconnectOscTargetCommand final : public BaseCommand {
 public:
  DisconnectOscTargetCommand(TSModul* module, const TStr& ident);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  TStr mIdent;
  int32_t mIndex = -1;
};

// "Set Snapshot Master": the instrument becomes the snapshot master of the ensemble's root
// controller; undo makes the previous one the master again.
class SnapMasterCommand final : public BaseCommand {
 public:
  explicit SnapMasterCommand(TInstr* instr);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mInstr;
  ModuleRef mPrevious;  // unset: the master was the ensemble's own instrument
};
