// The undo history of an ensemble: recorded steps, nested groups, rollback, undo and redo, the
// step limit and the saved mark. GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/TStr.h"
#include "structure/ICommandHistory.h"
#include "structure/commands/BaseCommand.h"

// Where the refresh flags 1, 4 and 8 go (the root controller registers it); flag 2 goes to
// the ensemble's deferred rebuild.
class ICommandRefreshSink {
 public:
  virtual ~ICommandRefreshSink() = default;
  virtual void RefreshProperties() {}
  virtual void RefreshSnapshotWindow() {}
  virtual void RefreshBrowser() {}
};
// Installs the sink (null: flags 1, 4 and 8 go nowhere). GUI thread.
void SetCommandRefreshSink(ICommandRefreshSink* sink);
// Replaces the sink only while `installed` is the one in place (a sink that goes uninstalls
// itself without taking another's place).
void SetCommandRefreshSink(ICommandRefreshSink* sink, const ICommandRefreshSink* installed);

class CommandHistory final : public ICommandHistory {
 public:
  static constexpr int32_t kDefaultLimit = 20;

  explicit CommandHistory(TEnsemble* ensemble);
  ~CommandHistory() override;
  CommandHistory(const CommandHistory&) = delete;
  CommandHistory& operator=(const CommandHistory&) = delete;

  // ---- ICommandHistory ----
  void setLimit(int32_t n) override;
  int32_t getLimit() const override { return mLimit; }
  bool canUndo() const override;
  bool canRedo() const override;
  void undo() override;
  void redo() override;
  void clear() override;
  void markSaved() override;
  bool isModified() const override { return mSaved != mCurrent; }
  void forgetSubtree(const TSModul* subtree) override;

  // Runs the command and records it (the history owns it from the call on). While an undo or
  // redo runs, the command is run and deleted instead. On failure the command is released and
  // deleted, an open group is rolled back, and BadDoCmdException (std::bad_alloc for exhausted
  // memory) is thrown.
  void execute(BaseCommand* command);
  // Records a command that has already been carried out, without running it.
  void push(BaseCommand* command);
  // Nestable group that undoes and redoes as one step. The outermost end records it (an empty
  // group records nothing) and carries out the pending refresh. End at depth 0 does nothing.
  void beginGroup(const TStr& name);
  void endGroup();
  // Undoes, releases and deletes what the open group recorded; depth becomes 0. Nothing happens
  // without an open group.
  void rollback();

  // Names of what undo and redo would take back; empty when nothing.
  TStr getUndoName() const;
  TStr getRedoName() const;
  // Menu texts: "&Undo" / "&Redo", followed by a blank and the name when there is one.
  TStr getUndoMenuText() const;
  TStr getRedoMenuText() const;

  // ---- state, for callers and tests ----
  int32_t getGroupDepth() const { return mDepth; }
  bool wasRolledBack() const { return mRolledBack; }
  bool isRunning() const { return mRunning; }
  int32_t countSteps() const { return static_cast<int32_t>(mSteps.size()); }
  int32_t getPosition() const { return mCurrent; }
  int32_t getSavedPosition() const { return mSaved; }  // -1 when nothing is saved any more

 private:
  struct Step {
    std::vector<std::unique_ptr<BaseCommand>> commands;  // in execution order
    TStr groupName;                                      // name of a group
    bool group = false;
  };

  void record(std::unique_ptr<BaseCommand> command);
  void appendStep(Step&& step);
  void dropRedoSteps();
  void dropOldestStep();
  static void releaseStep(Step& step);
  void clearSteps();
  void carryOutRefresh();
  void notifyEnsemble();
  bool stepRefersTo(const Step& step, const ModuleIdSet& ids) const;
  void reportFailure(const TStr& errorText, const char* cause);
  void enterBusy() { ++mBusy; }
  void leaveBusy();
  TStr stepName(const Step& step) const;

  TEnsemble* mpEnsemble;            // owning ensemble (may be null in tests)
  std::deque<Step> mSteps;          // done steps [0, mCurrent), redo steps after
  int32_t mCurrent = 0;             // number of done steps
  int32_t mLimit = kDefaultLimit;   // most steps kept
  int32_t mSaved = 0;               // position at the last save, -1 unreachable
  int32_t mDepth = 0;               // open-group depth
  Step mOpen;                       // the open group's members
  bool mRolledBack = false;         // the last group was rolled back
  uint32_t mPendingRefresh = 0;     // refresh flags still to carry out
  bool mRunning = false;            // an undo or redo runs
  int32_t mBusy = 0;                // nesting of history operations
  bool mPurgePending = false;       // a deletion without undo asked for a purge while busy
};

// Installs the factory that gives every new ensemble a CommandHistory. At start-up.
void InstallCommandHistory();
// The ensemble's history when it is a CommandHistory; null otherwise.
CommandHistory* GetCommandHistory(TEnsemble* ensemble);
