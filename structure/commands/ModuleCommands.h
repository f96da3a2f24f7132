// The structure commands on whole modules: create, delete, audio enqueue and dequeue, views,
// and moves on a panel.
//
// Reached through what others install (the defaults do nothing):
//   views       IStructureViewHooks (ViewHooks.h, installed by the panel library): creating,
//               destroying, shifting and placing the views of ShowInVisibleViewsCommand,
//               RemoveFromVisibleViewsCommand and the moves.
//   refresh     ICommandRefreshSink (CommandHistory.h, installed by the root controller):
//               refresh flags 1, 4 and 8.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TPoint.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ModuleRef.h"

class TEnsemble;
class TSModul;

// Hands a module that is out of the tree to the ensemble's deferred release (the audio thread
// may still read its objects until the next engine publish): the ensemble forgets every module of
// the subtree, and the subtree is deleted when the engine releases its records. Without an
// ensemble it is deleted at once.
void ReleaseDetachedModule(TEnsemble* ensemble, TSModul* module);

// Inserts a created module that is outside the tree into the parent it was created for ("New Modul").
// Undo takes it out again with its wires, keeping the object; redo puts it back at the same index
// and reconnects the recorded wires whose other end is in the tree.
class ModulCreateCommand : public BaseCommand {
 public:
  // Owns the module until it is inserted. BadInitCmdException when the module has no parent in
  // the ensemble's tree. The module goes in as the last child, or at `index` when it is 0 or more
  // (clamped to the children there are).
  explicit ModulCreateCommand(TSModul* module, int32_t index = -1);
  ~ModulCreateCommand() override;

  void doCmd() override;
  void undoCmd() override;
  // Deletes the module while the command holds it (new or undone); an inserted module stays.
  void release() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TEnsemble* mpEnsemble;
  TSModul* mpHeld;                   // the module while it is out of the tree, owned
  ModuleRef mParent;                 // where it goes
  ModuleRef mModule;                 // where it is, once inserted
  int32_t mIndex = -1;               // its index among the parent's children
  int32_t mModuleId;                 // its id
  std::vector<BoundaryWire> mWires;  // wires recorded when it was taken out
  // The last automation id the instrument it joins had handed out before; undo puts it back.
  int32_t mLastAutomationBefore = 0;
};

// Takes a module out of the structure as an undoable step ("Delete Module").
class ModulDeleteCommand : public BaseCommand {
 public:
  explicit ModulDeleteCommand(TSModul* module);
  ~ModulDeleteCommand() override;
  // Creates the command for the module and executes it through the ensemble's history, inside
  // the open group (undoable true), or directly without undo (undoable false).
  static void doDelete(TEnsemble* ensemble, TSModul* module, bool undoable);

  void doCmd() override;
  void undoCmd() override;
  // Deletes the module when the deletion is done (the step can no longer be undone).
  void release() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TEnsemble* mpEnsemble;
  TSModul* mpHeld = nullptr;         // the module while it is out of the tree, owned
  ModuleRef mModule;
  ModuleRef mParent;
  int32_t mIndex = -1;
  std::vector<BoundaryWire> mWires;
};

// Takes the module into the audio processing again: clears "not processed", requests a rebuild.
class ModulAudioEnQueueCommand : public BaseCommand {
 public:
  explicit ModulAudioEnQueueCommand(TSModul* module);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
};

// Takes the module out of the audio processing ("Audio Function DeQueue"); the last of a series
// requests the rebuild.
class ModulAudioDeQueueCommand : public BaseCommand {
 public:
  ModulAudioDeQueueCommand(TSModul* module, bool last);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
};

// Shows the module in the visible panels and structure views; undo removes its views.
class ShowInVisibleViewsCommand : public BaseCommand {
 public:
  ShowInVisibleViewsCommand(TSModul* module, int32_t flagA, int32_t flagB);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  int32_t mFlagA, mFlagB;
};

// Removes the module's views from the visible panels and structure views; undo shows them again.
class RemoveFromVisibleViewsCommand : public BaseCommand {
 public:
  RemoveFromVisibleViewsCommand(TSModul* module, bool flagA, bool flagB);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mModule.id) != 0; }

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mModule;
  int32_t mFlagA, mFlagB;
};

// The record of a move of modules on a panel, shared by the move command and its redo form.
struct ModuleMoveRecord {
  struct Entry {
    ModuleRef module;
    int32_t panel = 0;
    TRect oldRect;      // rectangle before the move
    TPoint newPos;      // top-left after the move
    bool moved = false;
  };
  TEnsemble* ensemble = nullptr;
  ModuleRef parent;            // the panel's module (parent of the moved modules)
  std::vector<Entry> entries;
  TPoint offset;               // accumulated shift of the panel's views
  bool unchanged = true;       // the offset sums to (0, 0)
};

// "Move Module": recorded after the move happened (CommandHistory::push); undo shifts the panel's
// views back by the offset and puts every moved module back at its old rectangle.
class ModulMoveCommand : public BaseCommand {
 public:
  ModulMoveCommand();
  // Appends an entry for the module with its panel and current rectangle.
  void AddModule(TSModul* module, int32_t unused, int32_t panel, const TRect& rect);
  // Stores the module's new position and marks it moved; a module without entry is ignored.
  void SetModulePosition(TSModul* module, const TPoint& position);
  // Adds the distance to the offset; the unchanged mark clears when the sum is not (0, 0).
  void Offset(const TPoint& distance);

  void doCmd() override {}
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;
  const ModuleMoveRecord& GetRecord() const { return *mpRecord; }

 private:
  friend class ModulMoveRedoCommand;
  std::shared_ptr<ModuleMoveRecord> mpRecord;
};

// Carries the recorded moves out again on redo; its undo is empty.
class ModulMoveRedoCommand : public BaseCommand {
 public:
  explicit ModulMoveRedoCommand(const ModulMoveCommand& move);
  void doCmd() override;
  void undoCmd() override {}
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  std::shared_ptr<ModuleMoveRecord> mpRecord;
};
