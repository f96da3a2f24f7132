// Port blocks of a module: inserting and removing ranges of ports, and the undoable port-block
// commands.
#pragma once

#include <cstdint>
#include <vector>

#include "base/TStr.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ModuleRef.h"

class TEnsemble;
class TSModul;

// A wire of a port range, by both ends.
struct PortWire {
  ModuleRef source;
  int32_t sourcePort = -1;
  ModuleRef target;
  int32_t targetPort = -1;
};

// What the port edits change on the ports that stay: kept before an edit, put back by its undo.
struct PortStates {
  struct In {
    int32_t state, routineId;
    uint32_t flags;
    TStr name, description;
  };
  struct Out {
    int32_t state, valueCell;
    uint32_t flags;
    TStr name, description;
  };
  std::vector<In> ins;
  std::vector<Out> outs;
};
PortStates SavePortStates(const TSModul* module);
// Puts the states back when the port counts match what was saved (the pending-update mark stays).
void RestorePortStates(TSModul* module, const PortStates& states);

// Inserts inCount new inputs at inPos and outCount new outputs at outPos, each initialised from
// the definition (or the catalogue) for its final index; then the input refresh. Throws
// BadInitCmdException with message 20037 / 20197 when a side would pass 40 ports, and for
// positions outside the module's ports; nothing changes then.
void InsertPortRange(TSModul* module, int32_t inPos, int32_t inCount, int32_t outPos, int32_t outCount);
// Records the wires of the ranges into `wires`, disconnects and deletes those ports, then the
// input refresh.
void RemovePortRange(TSModul* module, int32_t inPos, int32_t inCount, int32_t outPos, int32_t outCount,
                     std::vector<PortWire>& wires);
// Connects the recorded wires again whose ends are in the tree.
void ReconnectPortWires(TEnsemble* ensemble, const std::vector<PortWire>& wires);
// Input refresh: every input's routine id assigned again (a changed event routine released and
// marked 0x40), every output's value cell, numbered names; ports of a mono module made mono.
void RefreshModulePorts(TSModul* module);

// Inserts port blocks: (module, input position, input count, output position, output count).
class PortBlockCreateCommand : public BaseCommand {
 public:
  PortBlockCreateCommand(TSModul* module, int32_t inPos, int32_t inCount, int32_t outPos, int32_t outCount);
  // The command that adds one growing group at the end of the inputs (side 1) or the outputs
  // (side 2), or of both sides for a definition that grows them together (side 0).
  // BadInitCmdException when the definition refuses another group.
  static PortBlockCreateCommand* ForNewGroup(TSModul* module, int32_t side);

  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;  // the ensemble whose history holds the command
  ModuleRef mModule;
  int32_t mInPos, mInCount, mOutPos, mOutCount;
  std::vector<PortWire> mWires;  // wires of the new ports when they were taken out
  PortStates mBefore;            // the module's ports before the insertion
};

// Removes growing group g of a module: side 0 the whole group, 1 its inputs, 2 its outputs.
class PortBlockDeleteCommand : public BaseCommand {
 public:
  // BadInitCmdException unless the module keeps more groups than its minimum and the group is free.
  PortBlockDeleteCommand(TSModul* module, int32_t group, int32_t side = 0);

  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  // Computes the ranges and checks the removal rule for the module as it is now.
  void Plan(TSModul* module);

  TEnsemble* mpEnsemble;  // the ensemble whose history holds the command
  ModuleRef mModule;
  int32_t mGroup, mSide;
  int32_t mInPos = 0, mInCount = 0, mOutPos = 0, mOutCount = 0;
  std::vector<PortWire> mWires;  // wires of the removed ports
  PortStates mBefore;            // the module's ports before the removal
};
