// The module commands: create, delete, audio enqueue and dequeue, views and moves.
#include "structure/commands/ModuleCommands.h"

#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ViewHooks.h"

namespace {

// Carries out undoable steps on modules: inserting, deleting, switching audio processing, showing
// or removing views, and replaying panel moves. Commands keep a ModuleRef and resolve it again on
// each do and undo. Create and delete mirror each other through TakeOut and PutBack: index and
// boundary wires are recorded on the way out and used on the way back, while mpHeld owns the
// module outside the tree. A held module that will not return goes to ReleaseDetachedModule. The
// move commands share one record, which must be filled in before undo or redo reads it.
TEnsemble* EnsembleOf(const TSModul* m) { return m != nullptr ? m->mpEnsemble : nullptr; }

// Puts a held module back into the parent at index and reconnects its recorded wires.
void PutBack(TEnsemble* ensemble, TSModul* module, const ModuleRef& parentRef, int32_t index,
             const std::vector<BoundaryWire>& wires) {
  TSModul* parent = ResolveOrThrow(ensemble, parentRef, "the parent module");
  // A refused insertion throws before the callers clear mpHeld, so the command still owns the
  // module and can release it.
  if (!parent->InsertChildModuleAt(module, index)) throw BadInitCmdException("the parent module takes no further child");
  if (parent->mpStructureItem != nullptr) parent->UpdateStructureItem(0);
  // Wires come last because their other ends lie outside the module, which must be in the tree
  // again to reach them.
  ReconnectBoundaryWires(module, wires);
}

// Takes a module of the tree out, recording its index and boundary wires.
void TakeOut(TEnsemble* ensemble, TSModul* module, int32_t& index, std::vector<BoundaryWire>& wires) {
  TSModul* parent = module->mpParent;
  if (parent == nullptr) throw BadInitCmdException("the root module cannot be taken out");
  // Index and wires describe the module's place in the tree, so both are read while it is still
  // attached; after DetachChild they could not be recovered for undo.
  index = parent->IndexOfChild(module);
  wires = CollectBoundaryWires(module);
  if (!parent->DetachChild(module)) throw BadInitCmdException("the module is not a child of its parent");
  // The ensemble drops its references to the whole subtree, not just to the top module, since the
  // children leave the tree with it.
  module->Walk([ensemble](TSModul* m) {
    if (ensemble != nullptr) ensemble->ForgetModule(m);
    return true;
  });
}

}  // namespace

void ReleaseDetachedModule(TEnsemble* ensemble, TSModul* module) {
  if (module == nullptr) return;
  if (ensemble == nullptr) {
    delete module;
    return;
  }
  // TakeOut has done this for a module that was in the tree, but a created module that was never
  // inserted arrives here without it.
  module->Walk([ensemble](TSModul* m) {
    ensemble->ForgetModule(m);
    return true;
  });
  module->ReleaseMemorySubtree(true);
  // The lambda holds a bare pointer and becomes the owner: after this call the caller must not
  // touch or delete the module.
  ensemble->AddOwnerObjectRelease([module]() { delete module; });
}

// ---------------------------------------------------------------- ModulCreateCommand

ModulCreateCommand::ModulCreateCommand(TSModul* module, int32_t index)
    : mpEnsemble(EnsembleOf(module)),
      mpHeld(module),
      mParent(ModuleRef::Of(module != nullptr ? module->mpParent : nullptr)),
      mIndex(index),
      mModuleId(module != nullptr ? module->mId : -1) {
  setName("New Modul");
  // The browser shows the structure: it is built again after every change of the tree.
  setRefreshFlags(kRefreshProperties | kRefreshEngine | kRefreshBrowser);
  // The check can wait until here because the initializers accept a null module. A constructor
  // that throws never gets its destructor run, so the command takes ownership only when
  // construction succeeds.
  if (module == nullptr || !mParent.IsSet()) {
    mpHeld = nullptr;  // the caller keeps the module
    throw BadInitCmdException("the new module has no parent in the structure");
  }
}

ModulCreateCommand::~ModulCreateCommand() { release(); }

// Handles both the first do and redo. mpHeld must be set on entry and is cleared only after the
// insertion succeeded, which passes ownership to the tree.
void ModulCreateCommand::doCmd() {
  if (mpHeld == nullptr) throw BadInitCmdException("the new module is gone");
  TSModul* parent = ResolveOrThrow(mpEnsemble, mParent, "the parent module");
  // Registering a panel control hands out the instrument's next automation id.
  mLastAutomationBefore = parent->mpInstr != nullptr ? parent->mpInstr->GetLastAutomationId() : 0;
  if (getState() == kStateUndone) {
    PutBack(mpEnsemble, mpHeld, mParent, mIndex, mWires);
  } else {
    if (mIndex >= 0) {
      PutBack(mpEnsemble, mpHeld, mParent, mIndex, {});
    } else if (parent->InsertChild(mpHeld) < 0) {
      throw BadInitCmdException("the parent module takes no further child");
    }
    // Stores the real position rather than the requested one. With the default -1 and two children
    // already there, the module lands at index 2, and redo then uses 2.
    mIndex = parent->IndexOfChild(mpHeld);
  }
  mModule = ModuleRef::Of(mpHeld);
  mWires.clear();
  mpHeld = nullptr;
}

void ModulCreateCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the new module");
  // The instrument is reached through the parent link, so it has to be read before TakeOut
  // detaches the module.
  TInstr* instr = m->mpParent != nullptr ? m->mpParent->mpInstr : nullptr;
  TakeOut(mpEnsemble, m, mIndex, mWires);
  // Set after TakeOut, so if that throws, the command does not claim a module the tree still owns.
  mpHeld = m;
  if (instr != nullptr) instr->SetLastAutomationId(mLastAutomationBefore);
}

// Clears mpHeld before handing the module on, so a second call, such as the destructor's after an
// explicit release, passes null and does nothing.
void ModulCreateCommand::release() {
  TSModul* m = mpHeld;
  mpHeld = nullptr;
  ReleaseDetachedModule(mpEnsemble, m);
}

bool ModulCreateCommand::refersToModule(const ModuleIdSet& ids) const {
  // Uses the id saved at construction because mModule stays unset until the first do. The parent
  // counts too, as redo cannot insert without it.
  return ids.count(mParent.id) != 0 || ids.count(mModuleId) != 0;
}

// ---------------------------------------------------------------- ModulDeleteCommand

ModulDeleteCommand::ModulDeleteCommand(TSModul* module)
    : mpEnsemble(EnsembleOf(module)),
      mModule(ModuleRef::Of(module)),
      mParent(ModuleRef::Of(module != nullptr ? module->mpParent : nullptr)) {
  setName("Delete Module");
  setRefreshFlags(kRefreshProperties | kRefreshEngine | kRefreshBrowser);
  if (!mModule.IsSet() || !mParent.IsSet()) throw BadInitCmdException("the module is not below the root");
}

ModulDeleteCommand::~ModulDeleteCommand() { release(); }

void ModulDeleteCommand::doDelete(TEnsemble* ensemble, TSModul* module, bool undoable) {
  auto* command = new ModulDeleteCommand(module);
  CommandHistory* history = GetCommandHistory(ensemble);
  if (undoable && history != nullptr) {
    if (!DeleteModuleConnectionsCommand::HasConnections(module)) {
      history->execute(command);
      return;
    }
    // The internal connections go first, in the same step, so undo brings them back with it.
    std::unique_ptr<ModulDeleteCommand> owned(command);
    // From here the group must be closed on both paths, so the catch block ends it before passing
    // the exception on. Until its own execute call, the delete command belongs to the unique_ptr,
    // which frees it if removing the connections throws.
    history->beginGroup("Delete Module");
    try {
      history->execute(new DeleteModuleConnectionsCommand(module));
      history->execute(owned.release());
    } catch (...) {
      history->endGroup();
      throw;
    }
    history->endGroup();
    return;
  }
  // Without undo the module is gone for good: no recorded step may refer to it any more.
  if (ensemble != nullptr && ensemble->GetHistory() != nullptr) ensemble->GetHistory()->forgetSubtree(module);
  // Also reached when undo was asked for but the ensemble has no history. The recorded steps are
  // purged first, while the module pointer is still good.
  RunCommandDirect(command);
}

void ModulDeleteCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the module");
  // Index and wires are recorded anew on each redo, so they match the tree as it is now and not as
  // it was at the first deletion.
  TakeOut(mpEnsemble, m, mIndex, mWires);
  mpHeld = m;
}

void ModulDeleteCommand::undoCmd() {
  if (mpHeld == nullptr) throw BadInitCmdException("the deleted module is gone");
  PutBack(mpEnsemble, mpHeld, mParent, mIndex, mWires);
  mWires.clear();
  // Giving up ownership comes last; from here release() has nothing to delete, because the tree
  // owns the module again.
  mpHeld = nullptr;
}

void ModulDeleteCommand::release() {
  TSModul* m = mpHeld;
  mpHeld = nullptr;
  ReleaseDetachedModule(mpEnsemble, m);
}

bool ModulDeleteCommand::refersToModule(const ModuleIdSet& ids) const {
  return ids.count(mParent.id) != 0 || ids.count(mModule.id) != 0;
}

// ---------------------------------------------------------------- audio enqueue and dequeue

ModulAudioEnQueueCommand::ModulAudioEnQueueCommand(TSModul* module)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)) {
  setRefreshFlags(kRefreshProperties | kRefreshEngine);
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

void ModulAudioEnQueueCommand::doCmd() {
  ResolveOrThrow(mpEnsemble, mModule, "the module")->SetNotProcessed(false);
}

void ModulAudioEnQueueCommand::undoCmd() {
  // Writes the fixed opposite value; the flag from before do is not recorded, so this restores the
  // earlier state for a module that was out of processing.
  ResolveOrThrow(mpEnsemble, mModule, "the module")->SetNotProcessed(true);
}

ModulAudioDeQueueCommand::ModulAudioDeQueueCommand(TSModul* module, bool last)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)) {
  setName("Audio Function DeQueue");
  // For three modules created with last as false, false, true, the engine refresh is requested
  // once instead of three times.
  setRefreshFlags(last ? (kRefreshProperties | kRefreshEngine) : kRefreshProperties);
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

void ModulAudioDeQueueCommand::doCmd() {
  ResolveOrThrow(mpEnsemble, mModule, "the module")->SetNotProcessed(true);
}

void ModulAudioDeQueueCommand::undoCmd() {
  ResolveOrThrow(mpEnsemble, mModule, "the module")->SetNotProcessed(false);
}

// ---------------------------------------------------------------- views

ShowInVisibleViewsCommand::ShowInVisibleViewsCommand(TSModul* module, int32_t flagA, int32_t flagB)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mFlagA(flagA), mFlagB(flagB) {
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

// The exact mirror of RemoveFromVisibleViewsCommand: both use the same two hooks with do and undo
// swapped, so a change to the flags must be made in both.
void ShowInVisibleViewsCommand::doCmd() {
  GetStructureViewHooks().CreateViews(ResolveOrThrow(mpEnsemble, mModule, "the module"), mFlagA, mFlagB);
}

void ShowInVisibleViewsCommand::undoCmd() {
  GetStructureViewHooks().DestroyViews(ResolveOrThrow(mpEnsemble, mModule, "the module"), mFlagA, mFlagB);
}

RemoveFromVisibleViewsCommand::RemoveFromVisibleViewsCommand(TSModul* module, bool flagA, bool flagB)
    : mpEnsemble(EnsembleOf(module)), mModule(ModuleRef::Of(module)), mFlagA(flagA ? 1 : 0), mFlagB(flagB ? 1 : 0) {
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
}

void RemoveFromVisibleViewsCommand::doCmd() {
  GetStructureViewHooks().DestroyViews(ResolveOrThrow(mpEnsemble, mModule, "the module"), mFlagA, mFlagB);
}

void RemoveFromVisibleViewsCommand::undoCmd() {
  GetStructureViewHooks().CreateViews(ResolveOrThrow(mpEnsemble, mModule, "the module"), mFlagA, mFlagB);
}

// ---------------------------------------------------------------- moves

namespace {

// The parent counts as well as the moved modules, because shifting the panel's views needs it.
bool RecordRefersTo(const ModuleMoveRecord& r, const ModuleIdSet& ids) {
  if (ids.count(r.parent.id) != 0) return true;
  for (const auto& e : r.entries) {
    if (ids.count(e.module.id) != 0) return true;
  }
  return false;
}

TPoint Negated(const TPoint& p) { return TPoint(-p.mX, -p.mY); }

}  // namespace

ModulMoveCommand::ModulMoveCommand() : mpRecord(std::make_shared<ModuleMoveRecord>()) { setName("Move Module"); }

void ModulMoveCommand::AddModule(TSModul* module, int32_t /*unused*/, int32_t panel, const TRect& rect) {
  ModuleRef ref = ModuleRef::Of(module);
  if (!ref.IsSet()) return;
  // The first module sets the ensemble and parent for the whole record, so modules added later
  // must share them.
  if (mpRecord->entries.empty()) {
    mpRecord->ensemble = module->mpEnsemble;
    mpRecord->parent = ModuleRef::Of(module->mpParent);
  }
  ModuleMoveRecord::Entry e;
  e.module = std::move(ref);
  e.panel = panel;
  e.oldRect = rect;
  // Starts at the old position with moved still false; undo and redo skip the entry until
  // SetModulePosition marks it.
  e.newPos = rect.TopLeft();
  mpRecord->entries.push_back(std::move(e));
}

void ModulMoveCommand::SetModulePosition(TSModul* module, const TPoint& position) {
  if (module == nullptr) return;
  for (auto& e : mpRecord->entries) {
    // Matches by id and stops at the first hit, so if a module was added twice, only its first
    // entry moves.
    if (e.module.id == module->mId) {
      e.newPos = position;
      e.moved = true;
      return;
    }
  }
}

void ModulMoveCommand::Offset(const TPoint& distance) {
  mpRecord->offset += distance;
  // The mark is never set back: after (5, 0) and then (-5, 0) it stays cleared, and undo shifts
  // the views by (0, 0).
  if (mpRecord->offset != TPoint(0, 0)) mpRecord->unchanged = false;
}

// Unlike the other commands this one does not throw for a module that cannot be resolved; it skips
// that entry and restores the rest. The old rectangles are written unadjusted by the offset, so
// they follow the shift.
void ModulMoveCommand::undoCmd() {
  const ModuleMoveRecord& r = *mpRecord;
  IStructureViewHooks& views = GetStructureViewHooks();
  TSModul* parent = r.parent.Resolve(r.ensemble);
  // The entries of one move share their panel.
  if (parent != nullptr && !r.unchanged && !r.entries.empty()) {
    views.ShiftPanelViews(parent, r.entries.front().panel, r.offset);
  }
  for (const auto& e : r.entries) {
    if (!e.moved) continue;
    if (TSModul* m = e.module.Resolve(r.ensemble)) views.SetViewRect(m, e.panel, e.oldRect);
  }
}

bool ModulMoveCommand::refersToModule(const ModuleIdSet& ids) const { return RecordRefersTo(*mpRecord, ids); }

// Shares the record instead of copying it, so positions or offsets added to the move afterwards
// are seen by redo too.
ModulMoveRedoCommand::ModulMoveRedoCommand(const ModulMoveCommand& move) : mpRecord(move.mpRecord) {
  setName(move.getName());
}

void ModulMoveRedoCommand::doCmd() {
  const ModuleMoveRecord& r = *mpRecord;
  IStructureViewHooks& views = GetStructureViewHooks();
  TSModul* parent = r.parent.Resolve(r.ensemble);
  if (parent != nullptr && !r.unchanged && !r.entries.empty()) {
    // Opposite in sign to undo: with an offset of (8, -3), undo passes (8, -3) and redo passes
    // (-8, 3).
    views.ShiftPanelViews(parent, r.entries.front().panel, Negated(r.offset));
  }
  for (const auto& e : r.entries) {
    if (!e.moved) continue;
    TSModul* m = e.module.Resolve(r.ensemble);
    if (m == nullptr) continue;
    const TRect& o = e.oldRect;
    // Only the new top-left is recorded, so the size comes from the old rectangle: (10, 20, 110,
    // 70) moved to (40, 25) gives (40, 25, 140, 75).
    views.SetViewRect(m, e.panel, TRect(e.newPos.mX, e.newPos.mY, e.newPos.mX + (o.mRight - o.mLeft),
                                        e.newPos.mY + (o.mBottom - o.mTop)));
  }
}

bool ModulMoveRedoCommand::refersToModule(const ModuleIdSet& ids) const { return RecordRefersTo(*mpRecord, ids); }
