// Connection, send-list and event-loop commands.
#include "structure/commands/ConnectionCommands.h"

#include <algorithm>
#include <memory>
#include <string>

#include "structure/InstrModuleAccess.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

namespace {

using ReceiveList = IConnectionParams::ReceiveList;

IConnectionParams& P() { return GetConnectionParams(); }

// A value of which other than 1 selects the first parameter. The result may be null, as a module
// can have one parameter, both or neither.
TCtrlParam* ParamOf(TSModul* m, int32_t which) {
  if (m == nullptr) return nullptr;
  return which == 1 ? m->mpCtrlParam2 : m->mpCtrlParam;
}

TConnectionManager* Tables(TEnsemble* e) { return e != nullptr ? e->GetConnections() : nullptr; }

// Instruments and other modules are looked up through separate calls. Without a connection manager
// a module counts as not contained.
bool InTables(TConnectionManager* c, const TSModul* m) {
  if (c == nullptr) return false;
  return m->mType == kTypeInstrument ? c->ContainsInstrument(m) : c->ContainsModule(m);
}

bool HasAnyList(const TSModul* m) { return TConnectionManager::HasReceiveList(m); }

// An absent list matches nothing, whatever its slots hold; a present one is searched over its full
// slot array, not just the first count entries.
bool Lists(const ReceiveList& list, int32_t id) {
  return list.present && std::find(std::begin(list.slots), std::end(list.slots), id) != std::end(list.slots);
}

// Removes every slot holding the id, keeping the others in order at the front.
bool RemoveFromList(ReceiveList& list, int32_t id) {
  if (!Lists(list, id)) return false;
  ReceiveList out;
  out.present = true;
  int32_t kept = 0;
  // Negative slots are free and are skipped. Removing 5 from 5, 8, 5, 9 leaves 8, 9 with a count
  // of 2.
  for (int32_t v : list.slots)
    if (v >= 0 && v != id) out.slots[kept++] = v;
  out.count = kept;
  list = out;
  return true;
}

// Writes the list back: an emptied list is deleted, and the module's table entry follows
// whether any of its parameters still has a list.
void StoreList(TEnsemble* e, TSModul* m, TCtrlParam* param, ReceiveList list) {
  if (list.present && list.count == 0) list = ReceiveList{};
  P().SetReceiveList(param, list);
  TConnectionManager* c = Tables(e);
  if (c == nullptr) return;
  // Asked after the write, because the answer covers both parameters of the module: deleting the
  // list of one keeps the table entry while the other still has a list.
  if (HasAnyList(m)) {
    c->AddConnection(m);
  } else {
    c->RemoveConnection(m);
  }
}

// Every module of the tree with a control parameter.
template <typename Fn>
void ForEachParamModule(TEnsemble* e, Fn&& fn) {
  TSModul* root = e != nullptr ? e->GetRootModule() : nullptr;
  if (root == nullptr) return;
  root->Walk([&fn](TSModul* m) {
    if (m->mpCtrlParam != nullptr || m->mpCtrlParam2 != nullptr) fn(m);
    return true;
  });
}

// Whether some control of the tree lists the id.
bool IsReceivedFrom(TEnsemble* e, int32_t id) {
  bool found = false;
  ForEachParamModule(e, [&](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w)
      if (TCtrlParam* p = ParamOf(m, w); p != nullptr && Lists(P().GetReceiveList(p), id)) found = true;
  });
  return found;
}

// The sender stops sending internally once no control receives from it.
void ClearSendsWhenUnreceived(TEnsemble* e, TCtrlParam* sender) {
  if (sender == nullptr) return;
  const int32_t id = P().GetConnectionId(sender);
  if (!IsReceivedFrom(e, id)) P().SetSendsInternal(sender, 0);
}

TCtrlParam* ResolveParam(TEnsemble* e, const CtrlParamRef& ref, const char* what) {
  TCtrlParam* p = ref.Resolve(e);
  if (p == nullptr) throw BadInitCmdException(std::string(what) + " is not in the structure");
  return p;
}

void RequireInTree(const CtrlParamRef& a, const CtrlParamRef& b) {
  if (!a.module.IsSet() || !b.module.IsSet()) throw BadInitCmdException("the connected controls are not in the structure");
}

// Takes the state of the whole tree, so a derived command need not say in advance which controls
// it will touch. References are stored instead of pointers and are resolved again on undo.
ConnectionState Capture(TEnsemble* e) {
  ConnectionState s;
  TConnectionManager* c = Tables(e);
  ForEachParamModule(e, [&](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w) {
      TCtrlParam* p = ParamOf(m, w);
      if (p == nullptr) continue;
      s.params.push_back({CtrlParamRef::Of(m, w), P().GetReceiveList(p), P().GetSendsInternal(p)});
    }
    s.entries.push_back({ModuleRef::Of(m), InTables(c, m)});
  });
  return s;
}

// Keeps the entries of before that differ from the state now.
ConnectionState Changed(TEnsemble* e, const ConnectionState& before) {
  ConnectionState out;
  TConnectionManager* c = Tables(e);
  for (const auto& p : before.params) {
    TCtrlParam* now = p.ref.Resolve(e);
    if (now == nullptr) continue;
    if (!(P().GetReceiveList(now) == p.list) || P().GetSendsInternal(now) != p.sendsInternal) out.params.push_back(p);
  }
  for (const auto& t : before.entries) {
    TSModul* m = t.module.Resolve(e);
    if (m != nullptr && InTables(c, m) != t.contained) out.entries.push_back(t);
  }
  return out;
}

// Writes the lists directly and not through StoreList, because table membership was recorded
// separately and is put back as it was, rather than derived again from the lists. A reference that
// no longer resolves throws.
void Restore(TEnsemble* e, const ConnectionState& s) {
  for (const auto& p : s.params) {
    TCtrlParam* now = ResolveParam(e, p.ref, "the connected control");
    P().SetReceiveList(now, p.list);
    P().SetSendsInternal(now, p.sendsInternal);
  }
  TConnectionManager* c = Tables(e);
  if (c == nullptr) return;
  for (const auto& t : s.entries) {
    TSModul* m = ResolveOrThrow(e, t.module, "the connected module");
    if (t.contained) {
      c->AddConnection(m);
    } else {
      c->RemoveConnection(m);
    }
  }
}

TEnsemble* EnsembleOfParam(TCtrlParam* p) {
  TSModul* owner = p != nullptr ? P().GetOwner(p) : nullptr;
  return owner != nullptr ? owner->mpEnsemble : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- references

CtrlParamRef CtrlParamRef::Of(TSModul* module, int32_t which) {
  CtrlParamRef ref;
  // A module without that parameter gives an unset reference, which RequireInTree later turns into
  // an exception.
  if (ParamOf(module, which) == nullptr) return ref;
  ref.module = ModuleRef::Of(module);
  ref.which = which;
  return ref;
}

CtrlParamRef CtrlParamRef::Of(TCtrlParam* param) {
  TSModul* owner = param != nullptr ? P().GetOwner(param) : nullptr;
  if (owner == nullptr) return {};
  // The owner is asked which of its two parameters this is; anything but the second is taken as
  // the first.
  return Of(owner, owner->mpCtrlParam2 == param ? 1 : 0);
}

TCtrlParam* CtrlParamRef::Resolve(TEnsemble* ensemble) const {
  return ParamOf(module.Resolve(ensemble), which);
}

// Takes over the command on both paths, also when it fails, so the caller must not delete or use
// it afterwards. Without a CommandHistory it runs once and cannot be undone.
void ExecuteCommand(TEnsemble* ensemble, BaseCommand* command) {
  if (CommandHistory* history = GetCommandHistory(ensemble)) {
    history->execute(command);
    return;
  }
  RunCommandDirect(command);
}

// ---------------------------------------------------------------- ConnectionCommand

void ConnectionCommand::doCmd() {
  ConnectionState before = Capture(mpEnsemble);
  apply();
  mBefore = Changed(mpEnsemble, before);
}

void ConnectionCommand::undoCmd() { Restore(mpEnsemble, mBefore); }

bool ConnectionCommand::refersToModule(const ModuleIdSet& ids) const {
  for (const auto& p : mBefore.params)
    if (ids.count(p.ref.module.id) != 0) return true;
  for (const auto& t : mBefore.entries)
    if (ids.count(t.module.id) != 0) return true;
  return false;
}

// ---------------------------------------------------------------- add and delete

AddConnectionCommand::AddConnectionCommand(TCtrlParam* receiver, TCtrlParam* sender)
    : AddConnectionCommand(CtrlParamRef::Of(receiver), CtrlParamRef::Of(sender), EnsembleOfParam(receiver)) {}

AddConnectionCommand::AddConnectionCommand(const CtrlParamRef& receiver, const CtrlParamRef& sender,
                                           TEnsemble* ensemble)
    : ConnectionCommand(ensemble), mReceiver(receiver), mSender(sender) {
  setName("Internal Connection");
  RequireInTree(mReceiver, mSender);
}

// The checks come before the first write, so a refusal leaves both controls as they were.
// AppendReceiveId works on a local copy, which reaches the receiver only through StoreList.
void AddConnectionCommand::apply() {
  TCtrlParam* r = ResolveParam(mpEnsemble, mReceiver, "the receiving control");
  TCtrlParam* s = ResolveParam(mpEnsemble, mSender, "the sending control");
  const int32_t id = P().GetConnectionId(s);
  if (id < 0) throw BadInitCmdException("the sending control has no connection id");
  ReceiveList list = P().GetReceiveList(r);
  if (Lists(list, id)) throw BadInitCmdException("the control receives from that control already");
  if (!AppendReceiveId(list, id)) throw BadInitCmdException("the control receives from 16 controls already");
  StoreList(mpEnsemble, mReceiver.module.Resolve(mpEnsemble), r, list);
  P().SetSendsInternal(s, 1);
}

DelConnectionCommand::DelConnectionCommand(TCtrlParam* destination, TCtrlParam* source)
    : ConnectionCommand(EnsembleOfParam(destination)),
      mDestination(CtrlParamRef::Of(destination)),
      mSource(CtrlParamRef::Of(source)) {
  setName("Delete Connection");
  RequireInTree(mDestination, mSource);
}

// The list is stored before the sender is examined; in the other order the search would still find
// this receiver, and the sender would keep its sending flag.
void DelConnectionCommand::apply() {
  TCtrlParam* d = ResolveParam(mpEnsemble, mDestination, "the receiving control");
  TCtrlParam* s = ResolveParam(mpEnsemble, mSource, "the sending control");
  ReceiveList list = P().GetReceiveList(d);
  if (!RemoveFromList(list, P().GetConnectionId(s))) throw BadInitCmdException("the controls are not connected");
  StoreList(mpEnsemble, mDestination.module.Resolve(mpEnsemble), d, list);
  ClearSendsWhenUnreceived(mpEnsemble, s);
}

DelModSendIdCmd::DelModSendIdCmd(TSModul* module, int32_t id)
    : ConnectionCommand(module != nullptr ? module->mpEnsemble : nullptr), mModule(ModuleRef::Of(module)), mId(id) {
  setName("Delete SendId");
  // The reference is tested first, so module is dereferenced only when it was found in the
  // structure.
  if (!mModule.IsSet() || module->mpCtrlParam == nullptr)
    throw BadInitCmdException("the module has no control in the structure");
}

void DelModSendIdCmd::Execute(TSModul* module, int32_t id) {
  if (module == nullptr) return;
  ExecuteCommand(module->mpEnsemble, new DelModSendIdCmd(module, id));
}

void DelModSendIdCmd::apply() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  ReceiveList list = P().GetReceiveList(m->mpCtrlParam);
  // An id that is not listed is no error here: nothing is written, so the recorded difference is
  // empty and undo changes nothing.
  if (RemoveFromList(list, mId)) StoreList(mpEnsemble, m, m->mpCtrlParam, list);
}

DeleteModuleConnectionsCommand::DeleteModuleConnectionsCommand(TSModul* module)
    : ConnectionCommand(module != nullptr ? module->mpEnsemble : nullptr), mModule(ModuleRef::Of(module)) {
  setName("Delete Module Connections");
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

namespace {

// The connection ids of the controls at or below the module.
std::vector<int32_t> IdsBelow(TSModul* module) {
  // May contain negative ids of controls that have none; users that compare ids with list slots
  // must skip those, as free slots are negative too.
  std::vector<int32_t> ids;
  module->Walk([&ids](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w)
      if (TCtrlParam* p = ParamOf(m, w)) ids.push_back(P().GetConnectionId(p));
    return true;
  });
  return ids;
}

}  // namespace

// Looks at both directions: first whether a module in the subtree receives, then whether a control
// in the tree receives from one of its ids. The second part searches the whole tree once per id
// and runs only when the first finds nothing.
bool DeleteModuleConnectionsCommand::HasConnections(TSModul* module) {
  if (module == nullptr) return false;
  bool receives = false;
  module->Walk([&receives](TSModul* m) {
    // Keeps a hit once made, so modules visited later cannot reset it.
    receives = receives || HasAnyList(m);
    return !receives;
  });
  if (receives) return true;
  for (int32_t id : IdsBelow(module))
    if (id >= 0 && IsReceivedFrom(module->mpEnsemble, id)) return true;
  return false;
}

// Works in three passes whose order matters. Say the module's control has id 5 and receives from
// 8, while an outside control receives from 5. The first pass notes 8 and deletes the module's
// list, the second takes 5 out of the outside list, and the third checks the sending flags of 5
// and 8. The flag of 8 survives if another control still lists it.
void DeleteModuleConnectionsCommand::apply() {
  TSModul* top = ResolveOrThrow(mpEnsemble, mModule, "the module");
  const std::vector<int32_t> ids = IdsBelow(top);
  // Senders whose receivers are below the module: they may stop sending afterwards.
  std::vector<int32_t> senders;
  top->Walk([&](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w) {
      TCtrlParam* p = ParamOf(m, w);
      if (p == nullptr || !P().HasReceiveList(p)) continue;
      const ReceiveList list = P().GetReceiveList(p);
      // The sender ids have to be noted before the list is deleted, as they cannot be found
      // afterwards.
      for (int32_t v : list.slots)
        if (v >= 0) senders.push_back(v);
      StoreList(mpEnsemble, m, p, ReceiveList{});
    }
    return true;
  });
  // As senders: no control of the tree lists their ids any more.
  ForEachParamModule(mpEnsemble, [&](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w) {
      TCtrlParam* p = ParamOf(m, w);
      if (p == nullptr || !P().HasReceiveList(p)) continue;
      ReceiveList list = P().GetReceiveList(p);
      bool changed = false;
      // The removal stands on the left of the || so that it runs for each valid id; with changed
      // first, the ids after the first hit would stay in the list.
      for (int32_t id : ids)
        if (id >= 0) changed = RemoveFromList(list, id) || changed;
      if (changed) StoreList(mpEnsemble, m, p, list);
    }
  });
  // A separate pass, because whether a sender is still received from can be judged only when the
  // lists of the whole tree are final.
  ForEachParamModule(mpEnsemble, [&](TSModul* m) {
    for (int32_t w = 0; w < 2; ++w) {
      TCtrlParam* p = ParamOf(m, w);
      if (p == nullptr || P().GetSendsInternal(p) == 0) continue;
      const int32_t id = P().GetConnectionId(p);
      const bool affected = std::find(ids.begin(), ids.end(), id) != ids.end() ||
                            std::find(senders.begin(), senders.end(), id) != senders.end();
      if (affected) ClearSendsWhenUnreceived(mpEnsemble, p);
    }
  });
}

// ---------------------------------------------------------------- learned connection

int32_t CreateLearnedConnection(const std::vector<TCtrlParam*>& learners, TCtrlParam* moved) {
  TEnsemble* e = EnsembleOfParam(moved);
  TConnectionManager* c = Tables(e);
  if (c == nullptr) return 0;
  const bool receiverLearn = c->GetReceiverLearnMode() != 0;
  const bool senderLearn = c->GetSenderLearnMode() != 0;
  if (!receiverLearn && !senderLearn) return 0;
  CommandHistory* history = GetCommandHistory(e);
  if (history != nullptr) history->beginGroup("Connect");
  int32_t made = 0;
  try {
    for (TCtrlParam* learner : learners) {
      if (learner == nullptr || learner == moved) continue;
      TCtrlParam* receiver = receiverLearn ? learner : moved;
      TCtrlParam* sender = receiverLearn ? moved : learner;
      // An existing pair is skipped because AddConnectionCommand would throw for it, and that
      // would take back the connections made so far. The list is read anew for each learner, so a
      // learner given twice is connected once.
      if (Lists(P().GetReceiveList(receiver), P().GetConnectionId(sender))) continue;
      ExecuteCommand(e, new AddConnectionCommand(receiver, sender));
      ++made;
    }
  } catch (...) {
    if (history != nullptr) {
      // Needed when the command's constructor throws: execute() was not reached and the group is
      // still open. After a failure inside execute() the group is already rolled back and both
      // calls do nothing. Rollback sets the depth to 0, so a group the caller had open is undone
      // as well.
      history->rollback();
      history->endGroup();
    }
    throw;
  }
  // The learn modes end only after success; an exception leaves them as they were.
  c->SetReceiverLearnMode(0);
  c->SetSenderLearnMode(0);
  if (history != nullptr) history->endGroup();
  return made;
}

// ---------------------------------------------------------------- send lists

EnQueueSendTerminalCommand::EnQueueSendTerminalCommand(TSModul* receive, TSModul* send, int32_t index, int32_t flag)
    : mpEnsemble(receive != nullptr ? receive->mpEnsemble : nullptr),
      mReceive(ModuleRef::Of(receive)),
      mSend(ModuleRef::Of(send)),
      mIndex(index),
      mFlag(flag) {
  setName("EnQueue Send Terminal");
  if (!mReceive.IsSet() || !mSend.IsSet()) throw BadInitCmdException("the terminals are not in the structure");
}

void EnQueueSendTerminalCommand::doCmd() {
  TSModul* r = ResolveOrThrow(mpEnsemble, mReceive, "the Receive");
  TSModul* s = ResolveOrThrow(mpEnsemble, mSend, "the Send");
  IInstrModuleAccess& access = GetInstrModuleAccess();
  // Undo must not take out an entry this command did not make.
  mEntered = !access.HasSendListEntry(r, access.GetName(s));
  access.FillSendListEntry(r, s, mIndex, mFlag);
}

void EnQueueSendTerminalCommand::undoCmd() {
  if (!mEntered) return;
  GetInstrModuleAccess().RemoveSendListEntry(ResolveOrThrow(mpEnsemble, mReceive, "the Receive"), mIndex);
}

// Both ends count: do resolves the Receive and the Send, so a redo would throw if either had been
// deleted.
bool EnQueueSendTerminalCommand::refersToModule(const ModuleIdSet& ids) const {
  return ids.count(mReceive.id) != 0 || ids.count(mSend.id) != 0;
}

// ---------------------------------------------------------------- event loops

SetEnableEventLoopsCmd::SetEnableEventLoopsCmd(TSModul* module, bool guard)
    : mpEnsemble(module != nullptr ? module->mpEnsemble : nullptr), mModule(ModuleRef::Of(module)), mGuard(guard) {
  setName("Enable Event Loops");
  // The engine flag requests a deferred rebuild of the ensemble, after do as well as after undo.
  addRefreshFlags(kRefreshEngine);
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

void SetEnableEventLoopsCmd::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  // Redo fills the vector again, so values from an earlier run must go first. The flag is kept for
  // each module of the subtree because they may differ before the command sets them.
  mPrevious.clear();
  m->Walk([this](TSModul* x) {
    mPrevious.push_back(x->mEventLoopsDisabled);
    return true;
  });
  m->SetEventLoopsDisabled(mGuard);
}

void SetEnableEventLoopsCmd::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  size_t i = 0;
  // The subtree is as do left it, so the walk meets the modules in the same order.
  m->Walk([this, &i](TSModul* x) {
    // Values are matched by position in the walk, not by module id. A module beyond the recorded
    // ones gets the opposite of what do set: 0 after a guard of true, 1 after false.
    x->mEventLoopsDisabled = i < mPrevious.size() ? mPrevious[i] : (mGuard ? 0 : 1);
    ++i;
    return true;
  });
}

// The guard means loops are disabled, hence "off" for true. Through SetEventLoopsEnabled the step
// shows the group's name, without this suffix.
TStr SetEnableEventLoopsCmd::getName() const {
  return TStr("Enable Event Loops") + TStr(mGuard ? " off" : " on");
}

void SetEventLoopsEnabled(TSModul* module, bool enabled) {
  if (module == nullptr) return;
  CommandHistory* history = GetCommandHistory(module->mpEnsemble);
  if (history == nullptr) {
    RunCommandDirect(new SetEnableEventLoopsCmd(module, !enabled));
    return;
  }
  history->beginGroup("Enable Event Loops");
  try {
    history->execute(new SetEnableEventLoopsCmd(module, !enabled));
  } catch (...) {
    // If the constructor threw, this closes the still empty group, which records nothing. If
    // execute() failed, the depth is already 0 and the call does nothing.
    history->endGroup();
    throw;
  }
  history->endGroup();
}
