// The property pages' OSC and snapshot-master commands.
#include "control/PageCommands.h"

#include <algorithm>

#include "control/CtrlLists.h"
#include "control/TCtrlParam.h"
#include "structure/EnsembleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Undoable edits of a module's OSC sources and targets and of the snapshot master. Each
// constructor stores the ensemble and a ModuleRef and throws BadInitCmdException when the edit
// cannot apply, so a refused command never exists to be executed. doCmd and undoCmd resolve the
// reference afresh instead of keeping a module pointer. What undo needs (a list index, whether a
// list was made, the previous master) is recorded by doCmd, so undoCmd relies on a doCmd before
// it.
constexpr int32_t kTypeOscReceive = 14;

TEnsemble* EnsembleOf(const TSModul* m) { return m != nullptr ? m->mpEnsemble : nullptr; }

TConnectionManager& TablesOrThrow(TEnsemble* e) {
  TConnectionManager* c = e != nullptr ? e->GetConnections() : nullptr;
  if (c == nullptr) throw BadInitCmdException("the ensemble has no connection tables");
  return *c;
}

TOscConnection* Connection(TEnsemble* e, const TStr& address) {
  return TablesOrThrow(e).GetOscConnections().FindConnection(address.ToStd());
}

bool Listens(TEnsemble* e, TSModul* m, const TStr& address) {
  TOscConnection* c = Connection(e, address);
  return c != nullptr && c->ContainsModule(m);
}

// The values a new connection of the module's address carries.
int32_t SourceArity(const TSModul* m) {
  if (m->mType == kTypeInstrument) return 3;
  // An OSC Receive with four outputs gives 4, and one with none still gives 1, so the arity never
  // drops to zero.
  if (m->mType == kTypeOscReceive) return std::max(1, m->mNumOutPorts);
  return 1;
}

void RequireModule(const ModuleRef& ref) {
  if (!ref.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

// Null stands for both no control and a control without a list; TargetIndex turns either into -1,
// so callers need no test of their own.
TOscTargetList* TargetsOf(TSModul* m) { return m->mpCtrlParam != nullptr ? m->mpCtrlParam->mpOscTargets : nullptr; }

int32_t TargetIndex(const TOscTargetList* list, const TStr& ident) {
  if (list == nullptr) return -1;
  auto it = std::find(list->mTargets.begin(), list->mTargets.end(), ident);
  return it == list->mTargets.end() ? -1 : static_cast<int32_t>(it - list->mTargets.begin());
}

}  // namespace

// ---------------------------------------------------------------- OSC sources

ConnectOscSourceCommand::ConnectOscSourceCommand(TSModul* module, const TStr& address)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mAddress(address) {
  setName("Connect to OSC Source");
  RequireModule(mModule);
  if (address.IsEmpty()) throw BadInitCmdException("no OSC address");
  // undoCmd removes the module whoever added it, so the command has to start from a module that
  // does not listen yet.
  if (Listens(mpEnsemble, module, address)) throw BadInitCmdException("the module listens to that OSC address already");
}

void ConnectOscSourceCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TConnectionManager& tables = TablesOrThrow(mpEnsemble);
  tables.AddOscAddress(SourceArity(m), mAddress);
  // The result of adding the address is not looked at; this lookup tells whether the tables hold
  // it, be it new or known before.
  TOscConnection* c = Connection(mpEnsemble, mAddress);
  if (c == nullptr) throw BadInitCmdException("no room for another OSC address");
  if (!c->AddModule(m)) throw BadInitCmdException("the OSC address has no room for another module");
}

void ConnectOscSourceCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  // Only the module leaves; the address stays in the tables, and a connection that is gone counts
  // as undone.
  if (TOscConnection* c = Connection(mpEnsemble, mAddress)) c->RemoveModule(m);
}

DisconnectOscSourceCommand::DisconnectOscSourceCommand(TSModul* module, const TStr& address)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mAddress(address) {
  setName("Disconnect OSC Source");
  RequireModule(mModule);
  if (!Listens(mpEnsemble, module, address)) throw BadInitCmdException("the module does not listen to that OSC address");
}

void DisconnectOscSourceCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TOscConnection* c = Connection(mpEnsemble, mAddress);
  // The place must be read before the removal, and each redo reads it again. With listeners
  // Cutoff,Bass, disconnecting Cutoff records 0, so undo restores Cutoff,Bass and not Bass,Cutoff.
  mIndex = c != nullptr ? c->IndexOfModule(m) : -1;
  if (mIndex < 0) throw BadInitCmdException("the module does not listen to that OSC address");
  c->RemoveModule(m);
}

void DisconnectOscSourceCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TOscConnection* c = Connection(mpEnsemble, mAddress);
  if (c == nullptr || !c->InsertModule(m, mIndex)) throw BadInitCmdException("the OSC address has no room for another module");
}

// ---------------------------------------------------------------- OSC targets

ConnectOscTargetCommand::ConnectOscTargetCommand(TSModul* module, const TStr& ident)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mIdent(ident) {
  setName("Connect to OSC Target");
  RequireModule(mModule);
  if (module->mpCtrlParam == nullptr) throw BadInitCmdException("the module has no control");
  const TOscTargetList* list = TargetsOf(module);
  // A control without a list passes both this test and the next, since a null list counts as
  // empty.
  if (TargetIndex(list, ident) >= 0) throw BadInitCmdException("the control sends to that OSC target already");
  if (list != nullptr && static_cast<int32_t>(list->mTargets.size()) >= TOscTargetList::kMaxTargets)
    throw BadInitCmdException("the control sends to 16 OSC targets already");
}

void ConnectOscTargetCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TCtrlParam* p = m->mpCtrlParam;
  if (p == nullptr) throw BadInitCmdException("the module has no control");
  // Set before the list is made, as afterwards the pointer would no longer tell. Redo sets it
  // again, because undo may have deleted the list in between.
  mMadeList = p->mpOscTargets == nullptr;
  if (mMadeList) p->mpOscTargets = new TOscTargetList();
  p->mpOscTargets->mTargets.push_back(mIdent);
}

void ConnectOscTargetCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TCtrlParam* p = m->mpCtrlParam;
  TOscTargetList* list = p != nullptr ? p->mpOscTargets : nullptr;
  // Found by ident and not by a stored index, so the right entry goes even if others have moved;
  // an ident no longer listed leaves nothing to undo.
  const int32_t at = TargetIndex(list, mIdent);
  if (at < 0) return;
  list->mTargets.erase(list->mTargets.begin() + at);
  // The list is deleted only if this command made it and nothing else has come to use it:
  // remaining targets, sources or a nonzero mEnabled keep it. Clearing the pointer lets the next
  // doCmd see that there is no list.
  if (mMadeList && list->mTargets.empty() && list->mSources.empty() && list->mEnabled == 0) {
    delete list;
    p->mpOscTargets = nullptr;
  }
}

DisconnectOscTargetCommand::DisconnectOscTargetCommand(TSModul* module, const TStr& ident)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mIdent(ident) {
  setName("Disconnect OSC Target");
  RequireModule(mModule);
  if (TargetIndex(TargetsOf(module), ident) < 0) throw BadInitCmdException("the control does not send to that OSC target");
}

void DisconnectOscTargetCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TOscTargetList* list = TargetsOf(m);
  mIndex = TargetIndex(list, mIdent);
  // This also covers a null list, whose index is -1, before the erase below dereferences it.
  if (mIndex < 0) throw BadInitCmdException("the control does not send to that OSC target");
  list->mTargets.erase(list->mTargets.begin() + mIndex);
}

void DisconnectOscTargetCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  TCtrlParam* p = m->mpCtrlParam;
  if (p == nullptr) throw BadInitCmdException("the module has no control");
  if (p->mpOscTargets == nullptr) p->mpOscTargets = new TOscTargetList();
  auto& targets = p->mpOscTargets->mTargets;
  // Keeps the insert position inside the list if it has shrunk since: index 2 with one target left
  // becomes 1, the end. The max comes before the cast because -1 as size_t would be huge and land
  // at the end instead of the front.
  const auto at = std::min(static_cast<size_t>(std::max(mIndex, 0)), targets.size());
  targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(at), mIdent);
}

// ---------------------------------------------------------------- snapshot master

namespace {

IEnsembleOwner& OwnerOrThrow(TEnsemble* e) {
  IEnsembleOwner* owner = e != nullptr ? e->GetOwner() : nullptr;
  if (owner == nullptr) throw BadInitCmdException("the ensemble has no root controller");
  return *owner;
}

TInstr* InstrOrThrow(TEnsemble* e, const ModuleRef& ref) {
  TSModul* m = ResolveOrThrow(e, ref, "the instrument");
  // Both tests count: a module of another type is refused even when its mpInstr is set.
  if (m->mpInstr == nullptr || m->mType != kTypeInstrument) throw BadInitCmdException("the module is no instrument");
  return m->mpInstr;
}

}  // namespace

SnapMasterCommand::SnapMasterCommand(TInstr* instr)
    : mpEnsemble(instr != nullptr && instr->GetModule() != nullptr ? instr->GetModule()->mpEnsemble : nullptr),
      mInstr(ModuleRef::Of(instr != nullptr ? instr->GetModule() : nullptr)) {
  setName("Set Snapshot Master");
  if (!mInstr.IsSet()) throw BadInitCmdException("the instrument is not in the structure");
  // Called only for its throw; the owner is fetched again on each do and undo.
  OwnerOrThrow(mpEnsemble);
}

void SnapMasterCommand::doCmd() {
  IEnsembleOwner& owner = OwnerOrThrow(mpEnsemble);
  TInstr* instr = InstrOrThrow(mpEnsemble, mInstr);
  const TInstr* previous = owner.GetSnapMaster();
  // Read before the master changes. When the root module's instrument was master the reference
  // stays unset, and undo then passes null, which makes the ensemble's own instrument master
  // again. Going from Synth to Bass records Synth.
  mPrevious = previous != nullptr && previous->GetModule() != mpEnsemble->GetRootModule()
                  ? ModuleRef::Of(previous->GetModule())
                  : ModuleRef{};
  owner.SetSnapMaster(instr);
}

void SnapMasterCommand::undoCmd() {
  IEnsembleOwner& owner = OwnerOrThrow(mpEnsemble);
  owner.SetSnapMaster(mPrevious.IsSet() ? InstrOrThrow(mpEnsemble, mPrevious) : nullptr);
}

bool SnapMasterCommand::refersToModule(const ModuleIdSet& ids) const {
  // The previous master counts too, since undo has to resolve it; before the first doCmd it is
  // unset and its id is not compared.
  return ids.count(mInstr.id) != 0 || (mPrevious.IsSet() && ids.count(mPrevious.id) != 0);
}
