// The undoable commands on internal connections between control parameters, on the send lists
// of Receive terminals, and on the event-loop guard.
//
// A connection command notes the receive-id lists, internal-send flags and table entries of
// every control it changes before it changes them, and undo puts exactly those back.
//
// A Receive's send list is reached through the instrument's module access
// (IInstrModuleAccess::FillSendListEntry, RemoveSendListEntry, HasSendListEntry).
#pragma once

#include <cstdint>
#include <vector>

#include "structure/TConnectionManager.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ModuleRef.h"

class TCtrlParam;
class TEnsemble;
class TSModul;

// A control parameter of a module of the tree: the first (which 0) or the second (which 1).
struct CtrlParamRef {
  ModuleRef module;
  int32_t which = 0;

  // The reference of a module's parameter; unset when the module has no such parameter.
  static CtrlParamRef Of(TSModul* module, int32_t which);
  // The reference of a parameter of its ensemble's tree, found through its owner.
  static CtrlParamRef Of(TCtrlParam* param);
  TCtrlParam* Resolve(TEnsemble* ensemble) const;
};

// The connection state of the controls a command changed, as it was before.
struct ConnectionState {
  struct Param {
    CtrlParamRef ref;
    IConnectionParams::ReceiveList list;
    int32_t sendsInternal = 0;
  };
  struct TableEntry {
    ModuleRef module;
    bool contained = false;
  };
  std::vector<Param> params;
  std::vector<TableEntry> entries;
};

// Base of the connection commands: do notes the state of every control of the tree, applies
// the change and keeps what changed; undo restores it.
class ConnectionCommand : public BaseCommand {
 public:
  explicit ConnectionCommand(TEnsemble* ensemble) : mpEnsemble(ensemble) {}
  void doCmd() final;
  void undoCmd() final;
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  // Changes the connections; throws (BadInitCmdException) before changing anything.
  virtual void apply() = 0;
  TEnsemble* mpEnsemble;

 private:
  ConnectionState mBefore;
};

// "Internal Connection": the receiver lists the sender's connection id (the list is created when
// it has none), the sender sends internally, the receiver's module enters the tables. Refused
// when the receiver lists the sender already or its 16 slots are taken.
class AddConnectionCommand final : public ConnectionCommand {
 public:
  AddConnectionCommand(TCtrlParam* receiver, TCtrlParam* sender);
  AddConnectionCommand(const CtrlParamRef& receiver, const CtrlParamRef& sender, TEnsemble* ensemble);

 private:
  void apply() override;
  CtrlParamRef mReceiver, mSender;
};

// "Delete Connection": the destination no longer lists the source's id; an emptied list is
// deleted and its module leaves the tables; the source stops sending internally when no control
// receives from it any more. Refused when the destination does not list the source.
class DelConnectionCommand final : public ConnectionCommand {
 public:
  DelConnectionCommand(TCtrlParam* destination, TCtrlParam* source);

 private:
  void apply() override;
  CtrlParamRef mDestination, mSource;
};

// "Delete SendId": removes one receive id from the module's first control parameter; an emptied
// list is deleted and the module leaves the tables.
class DelModSendIdCmd final : public ConnectionCommand {
 public:
  DelModSendIdCmd(TSModul* module, int32_t id);
  // Runs it through the history of the module's ensemble (inside an open group), or directly.
  static void Execute(TSModul* module, int32_t id);

 private:
  void apply() override;
  ModuleRef mModule;
  int32_t mId;
};

// "Delete Module Connections": every internal connection of the module and of the modules below
// it, as receivers and as senders.
class DeleteModuleConnectionsCommand final : public ConnectionCommand {
 public:
  explicit DeleteModuleConnectionsCommand(TSModul* module);
  // Whether a control at or below the module receives, or is received from.
  static bool HasConnections(TSModul* module);

 private:
  void apply() override;
  ModuleRef mModule;
};

// The connection learned from a moved control, as the group "Connect": each learner receives
// from the moved control (receiver learn mode) or the moved control receives from each learner
// (sender learn mode); then both learn modes are off (one connection per learn). Learners that
// are connected so already are left out. Answers how many connections were made.
int32_t CreateLearnedConnection(const std::vector<TCtrlParam*>& learners, TCtrlParam* moved);

// "EnQueue Send Terminal": enters the send in the Receive's send list at index (the send-list
// entry of the instrument's module access); undo removes the entry at index, but only when do
// entered it (a Send listed already keeps its entry).
class EnQueueSendTerminalCommand final : public BaseCommand {
 public:
  EnQueueSendTerminalCommand(TSModul* receive, TSModul* send, int32_t index, int32_t flag);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mReceive, mSend;
  int32_t mIndex, mFlag;
  bool mEntered = false;
};

// "Enable Event Loops": the event-loop guard (true = loops disabled) of the module and of every
// module below it; undo gives each module the guard it had.
class SetEnableEventLoopsCmd final : public BaseCommand {
 public:
  SetEnableEventLoopsCmd(TSModul* module, bool guard);
  void doCmd() override;
  void undoCmd() override;
  // "Enable Event Loops on" when the command enables the loops (clears the guard), else "off".
  TStr getName() const override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  bool mGuard;
  std::vector<uint8_t> mPrevious;  // guards before do, in walk order
};

// The function pages' switch: in the group "Enable Event Loops", the guard of the module and its
// subtree becomes the opposite of enabled.
void SetEventLoopsEnabled(TSModul* module, bool enabled);

// Runs a command through the ensemble's history, or directly when it has none.
void ExecuteCommand(TEnsemble* ensemble, BaseCommand* command);
