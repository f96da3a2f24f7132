// CommandHistory: recording, groups, rollback, undo and redo, limit, saved mark and refresh.
#include "structure/commands/CommandHistory.h"

#include <new>
#include <string>
#include <utility>

#include "base/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

// Not owned here. While it is null, carryOutRefresh still asks for the engine rebuild but drops
// the other refresh flags.
ICommandRefreshSink* gRefreshSink = nullptr;

// Ids of every module of the subtree.
ModuleIdSet CollectIds(const TSModul* subtree) {
  ModuleIdSet ids;
  if (subtree == nullptr) return ids;
  const_cast<TSModul*>(subtree)->Walk([&ids](TSModul* m) {
    ids.insert(m->mId);
    return true;
  });
  return ids;
}

std::unique_ptr<ICommandHistory> MakeHistory(TEnsemble* ensemble) {
  return std::make_unique<CommandHistory>(ensemble);
}

}  // namespace

void SetCommandRefreshSink(ICommandRefreshSink* sink) { gRefreshSink = sink; }

// Replaces the sink only while the installed one is still current, so an owner that withdraws late
// cannot remove a sink set after its own.
void SetCommandRefreshSink(ICommandRefreshSink* sink, const ICommandRefreshSink* installed) {
  if (gRefreshSink == installed) gRefreshSink = sink;
}

void InstallCommandHistory() { SetCommandHistoryFactory(&MakeHistory); }

// Null also when the ensemble has no history or one of another class.
CommandHistory* GetCommandHistory(TEnsemble* ensemble) {
  if (ensemble == nullptr) return nullptr;
  return dynamic_cast<CommandHistory*>(ensemble->GetHistory());
}

CommandHistory::CommandHistory(TEnsemble* ensemble) : mpEnsemble(ensemble) {}

// Goes through clearSteps so that each command gets its release() call before it is deleted.
CommandHistory::~CommandHistory() { clearSteps(); }

// ---------------------------------------------------------------- limit, clear, saved mark

void CommandHistory::setLimit(int32_t n) {
  // At least one step is kept. Changing the limit, even raising it, empties the whole history.
  mLimit = n < 1 ? 1 : n;
  clear();
}

void CommandHistory::clear() {
  clearSteps();
  mSaved = 0;
}

void CommandHistory::clearSteps() {
  // Redo steps first, newest first; then the done steps, newest first.
  releaseStep(mOpen);
  mOpen = Step{};
  while (!mSteps.empty()) {
    releaseStep(mSteps.back());
    mSteps.pop_back();
  }
  // Depth goes to 0 too, so an open group is abandoned and its later endGroup does nothing.
  mCurrent = 0;
  mDepth = 0;
  mPendingRefresh = 0;
}

void CommandHistory::markSaved() {
  // The saved state is held as the number of steps done at that moment; -1 stands for a saved
  // state that undo and redo cannot reach.
  mSaved = mCurrent;
  for (Step& s : mSteps) {
    for (auto& c : s.commands) c->setSavedMark(false);
  }
  if (mCurrent > 0 && !mSteps[static_cast<size_t>(mCurrent - 1)].commands.empty()) {
    mSteps[static_cast<size_t>(mCurrent - 1)].commands.back()->setSavedMark(true);
  }
}

void CommandHistory::releaseStep(Step& step) {
  // Newest first, the reverse of recording, with release() called while the command still exists.
  for (auto it = step.commands.rbegin(); it != step.commands.rend(); ++it) {
    (*it)->release();
    it->reset();
  }
  step.commands.clear();
}

// ---------------------------------------------------------------- recording

void CommandHistory::execute(BaseCommand* command) {
  if (command == nullptr) return;
  // Ownership passes here at once, so the command is deleted on every path that does not record
  // it.
  std::unique_ptr<BaseCommand> owned(command);
  enterBusy();
  try {
    command->onRecord();
    command->doCmd();
  } catch (const std::bad_alloc&) {
    // Running out of memory is passed on as it is, without composing the texts that
    // BadDoCmdException needs.
    command->release();
    owned.reset();
    if (!mRunning && mDepth > 0) rollback();
    leaveBusy();
    throw;
  } catch (const std::exception& e) {
    // The texts are copied out first, because the command is gone by the time the exception is
    // built.
    const TStr name = command->getName();
    const TStr text = command->getDoErrorText();
    const std::string cause = e.what();
    command->release();
    owned.reset();
    // A failure inside a group undoes the whole group. The failed command is not in mOpen yet, so
    // only the earlier members are undone. While an undo, redo or rollback runs, that operation
    // handles the failure instead.
    if (!mRunning && mDepth > 0) rollback();
    leaveBusy();
    throw BadDoCmdException(name, text, cause);
  }
  command->setState(BaseCommand::kStateDone);
  mPendingRefresh |= command->getRefreshFlags();
  if (mRunning) {
    // Part of an undo or redo: carried out, not recorded.
    command->release();
    owned.reset();
    leaveBusy();
    return;
  }
  record(std::move(owned));
  // Inside a group, refresh and notification wait until the outermost endGroup.
  if (mDepth == 0) {
    carryOutRefresh();
    notifyEnsemble();
  }
  leaveBusy();
}

// Takes over a command whose edit has already been carried out: neither onRecord nor doCmd is
// called, only the bookkeeping of execute is done.
void CommandHistory::push(BaseCommand* command) {
  if (command == nullptr) return;
  std::unique_ptr<BaseCommand> owned(command);
  command->setState(BaseCommand::kStateDone);
  mPendingRefresh |= command->getRefreshFlags();
  if (mRunning) {
    command->release();
    return;
  }
  enterBusy();
  record(std::move(owned));
  if (mDepth == 0) {
    carryOutRefresh();
    notifyEnsemble();
  }
  leaveBusy();
}

void CommandHistory::record(std::unique_ptr<BaseCommand> command) {
  // Members collect in mOpen and reach mSteps only when the outermost group ends.
  if (mDepth > 0) {
    command->setRecordDepth(mDepth);
    command->setGroupRole(BaseCommand::kRoleMember);
    mOpen.commands.push_back(std::move(command));
    return;
  }
  mRolledBack = false;
  command->setRecordDepth(0);
  command->setGroupRole(BaseCommand::kRoleSingle);
  Step step;
  step.commands.push_back(std::move(command));
  appendStep(std::move(step));
}

void CommandHistory::appendStep(Step&& step) {
  // Once the redo steps are gone, mCurrent equals the number of steps, so the new step goes right
  // behind the last one done.
  dropRedoSteps();
  mSteps.push_back(std::move(step));
  ++mCurrent;
  while (static_cast<int32_t>(mSteps.size()) > mLimit) dropOldestStep();
}

void CommandHistory::dropRedoSteps() {
  while (static_cast<int32_t>(mSteps.size()) > mCurrent) {
    releaseStep(mSteps.back());
    mSteps.pop_back();
  }
  // A saved state among the dropped steps can no longer be reached.
  if (mSaved > mCurrent) mSaved = -1;
}

void CommandHistory::dropOldestStep() {
  releaseStep(mSteps.front());
  mSteps.pop_front();
  // mCurrent counts from the front: with a limit of 3, a fourth step raises it to 4 and dropping
  // the oldest brings it back to 3.
  --mCurrent;
  // The state before the dropped step is gone; so is the mark the dropped step carried.
  if (mSaved >= 0) mSaved = mSaved <= 1 ? -1 : mSaved - 1;
}

// ---------------------------------------------------------------- groups

void CommandHistory::beginGroup(const TStr& name) {
  // Only the outermost group opens a step and names it. Begin A, begin B, end, end gives a single
  // step called A.
  if (mDepth == 0) {
    mOpen = Step{};
    mOpen.group = true;
    mOpen.groupName = name;
    mRolledBack = false;
  }
  ++mDepth;
}

void CommandHistory::endGroup() {
  // After a rollback the depth is already 0, so the endGroup calls still due from the callers fall
  // through here.
  if (mDepth == 0) return;
  if (--mDepth > 0) return;
  enterBusy();
  Step step = std::move(mOpen);
  mOpen = Step{};
  // Read before the step is moved away. An empty group leaves no step and keeps the redo steps.
  const bool recorded = !step.commands.empty();
  if (recorded) {
    step.commands.front()->setGroupRole(BaseCommand::kRoleMember);
    appendStep(std::move(step));
  }
  carryOutRefresh();
  if (recorded) notifyEnsemble();
  leaveBusy();
}

void CommandHistory::rollback() {
  if (mDepth == 0) return;
  enterBusy();
  const bool wasRunning = mRunning;
  // Commands that an undoCmd sends through execute or push now are not recorded, so mOpen does not
  // change under the loop.
  mRunning = true;
  for (auto it = mOpen.commands.rbegin(); it != mOpen.commands.rend(); ++it) {
    BaseCommand* c = it->get();
    try {
      c->undoCmd();
      c->setState(BaseCommand::kStateUndone);
      mPendingRefresh |= c->getRefreshFlags();
    } catch (const std::exception& e) {
      // A member that cannot be undone is reported and the loop goes on with the older ones.
      reportFailure(c->getUndoErrorText(), e.what());
    }
  }
  mRunning = wasRunning;
  releaseStep(mOpen);
  mOpen = Step{};
  mDepth = 0;
  mRolledBack = true;
  carryOutRefresh();
  leaveBusy();
}

// ---------------------------------------------------------------- undo and redo

bool CommandHistory::canUndo() const { return mDepth == 0 && !mRunning && mCurrent > 0; }

bool CommandHistory::canRedo() const {
  return mDepth == 0 && !mRunning && mCurrent < static_cast<int32_t>(mSteps.size());
}

void CommandHistory::undo() {
  if (!canUndo()) return;
  // While busy, forgetSubtree only notes the purge, so the step referred to below is not freed in
  // the middle of the loop.
  enterBusy();
  mRunning = true;
  Step& step = mSteps[static_cast<size_t>(mCurrent - 1)];
  const int32_t n = static_cast<int32_t>(step.commands.size());
  int32_t k = n - 1;
  try {
    // Last member first, since later members may build on earlier ones. k lives outside the try so
    // that the handler knows which member failed.
    for (; k >= 0; --k) {
      BaseCommand* c = step.commands[static_cast<size_t>(k)].get();
      c->undoCmd();
      c->setState(BaseCommand::kStateUndone);
      mPendingRefresh |= c->getRefreshFlags();
    }
  } catch (const std::exception& e) {
    // Put the members already undone back, so the step stays whole and where it was.
    bool restored = true;
    try {
      // A command that throws has changed nothing, so only the members after k need redoing, in
      // recorded order. With four members and a failure at k = 1, members 2 and 3 are done again.
      for (int32_t j = k + 1; j < n; ++j) {
        step.commands[static_cast<size_t>(j)]->doCmd();
        step.commands[static_cast<size_t>(j)]->setState(BaseCommand::kStateDone);
      }
    } catch (const std::exception&) {
      restored = false;
    }
    mRunning = false;
    // Must come before clear(), which frees the step whose error text is read here.
    reportFailure(step.commands[static_cast<size_t>(k)]->getUndoErrorText(), e.what());
    if (!restored) clear();
    carryOutRefresh();
    leaveBusy();
    return;
  }
  mRunning = false;
  // Moves only after every member is undone; the step stays in mSteps, where redo finds it at
  // index mCurrent.
  --mCurrent;
  carryOutRefresh();
  notifyEnsemble();
  leaveBusy();
}

void CommandHistory::redo() {
  if (!canRedo()) return;
  enterBusy();
  mRunning = true;
  Step& step = mSteps[static_cast<size_t>(mCurrent)];
  const int32_t n = static_cast<int32_t>(step.commands.size());
  int32_t k = 0;
  try {
    for (; k < n; ++k) {
      BaseCommand* c = step.commands[static_cast<size_t>(k)].get();
      c->doCmd();
      c->setState(BaseCommand::kStateDone);
      mPendingRefresh |= c->getRefreshFlags();
    }
  } catch (const std::exception& e) {
    bool restored = true;
    try {
      // Mirror of undo: members before k are undone again, newest first. A failure at k = 2 takes
      // back 1, then 0.
      for (int32_t j = k - 1; j >= 0; --j) {
        step.commands[static_cast<size_t>(j)]->undoCmd();
        step.commands[static_cast<size_t>(j)]->setState(BaseCommand::kStateUndone);
      }
    } catch (const std::exception&) {
      restored = false;
    }
    mRunning = false;
    reportFailure(step.commands[static_cast<size_t>(k)]->getDoErrorText(), e.what());
    if (!restored) clear();
    carryOutRefresh();
    leaveBusy();
    return;
  }
  mRunning = false;
  // Before notifyEnsemble, which reports the modified state for the new position.
  ++mCurrent;
  carryOutRefresh();
  notifyEnsemble();
  leaveBusy();
}

// ---------------------------------------------------------------- names

TStr CommandHistory::stepName(const Step& step) const {
  if (step.group) return step.groupName;
  if (step.commands.empty()) return TStr();
  return step.commands.front()->getName();
}

TStr CommandHistory::getUndoName() const {
  if (!canUndo()) return TStr();
  return stepName(mSteps[static_cast<size_t>(mCurrent - 1)]);
}

TStr CommandHistory::getRedoName() const {
  if (!canRedo()) return TStr();
  return stepName(mSteps[static_cast<size_t>(mCurrent)]);
}

namespace {
TStr MenuText(unsigned id, const TStr& name) {
  TStr text;
  text.LoadResource(id);
  // Without a step to undo or redo the name is empty and the bare resource text is shown.
  if (!name.IsEmpty()) {
    text += " ";
    text += name;
  }
  return text;
}
}  // namespace

TStr CommandHistory::getUndoMenuText() const { return MenuText(20164, getUndoName()); }

TStr CommandHistory::getRedoMenuText() const { return MenuText(20166, getRedoName()); }

// ---------------------------------------------------------------- purge, refresh, reports

bool CommandHistory::stepRefersTo(const Step& step, const ModuleIdSet& ids) const {
  for (const auto& c : step.commands) {
    if (c->refersToModule(ids)) return true;
  }
  return false;
}

void CommandHistory::forgetSubtree(const TSModul* subtree) {
  if (subtree == nullptr) return;
  if (mBusy > 0) {
    // A command is running: whatever it refers to, drop the history once it is over.
    mPurgePending = true;
    return;
  }
  const ModuleIdSet ids = CollectIds(subtree);
  // The open group counts as well as the recorded steps. One reference is enough to drop the whole
  // history, not just the step that holds it.
  bool refers = stepRefersTo(mOpen, ids);
  for (const Step& s : mSteps) refers = refers || stepRefersTo(s, ids);
  if (!refers) return;
  // Asked before clearSteps sets mCurrent to 0. A modified ensemble then gets -1, which no step
  // count matches, and an unmodified one gets 0, the new position.
  const bool modified = isModified();
  clearSteps();
  mSaved = modified ? -1 : 0;
}

void CommandHistory::leaveBusy() {
  // Calls nest, so only the outermost leave carries out the purge. Callers must not use a step
  // after this.
  if (--mBusy > 0 || !mPurgePending) return;
  mPurgePending = false;
  const bool modified = isModified();
  clearSteps();
  mSaved = modified ? -1 : 0;
}

void CommandHistory::carryOutRefresh() {
  const uint32_t flags = mPendingRefresh;
  // Cleared before the calls below, so flags raised while they run are kept for the next refresh.
  mPendingRefresh = 0;
  if ((flags & BaseCommand::kRefreshEngine) != 0 && mpEnsemble != nullptr) mpEnsemble->RequestRebuild(1);
  if (gRefreshSink == nullptr) return;
  if ((flags & BaseCommand::kRefreshProperties) != 0) gRefreshSink->RefreshProperties();
  if ((flags & BaseCommand::kRefreshSnapshots) != 0) gRefreshSink->RefreshSnapshotWindow();
  if ((flags & BaseCommand::kRefreshBrowser) != 0) gRefreshSink->RefreshBrowser();
}

void CommandHistory::notifyEnsemble() {
  if (mpEnsemble == nullptr) return;
  mpEnsemble->SetModified(isModified());
  mpEnsemble->NotifyChanged();
}

void CommandHistory::reportFailure(const TStr& errorText, const char* cause) {
  std::string text = errorText.ToStd();
  // The cause goes on a line of its own and is left out when null or empty.
  if (cause != nullptr && *cause != '\0') {
    text += "\n";
    text += cause;
  }
  ShowMessageTextOk(text);
}
