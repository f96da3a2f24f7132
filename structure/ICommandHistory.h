// The ensemble's view of its undo history: the operations the structure code calls. The command
// framework (structure/commands) implements it and installs its factory at start-up.
#pragma once

#include <cstdint>
#include <memory>

class TEnsemble;
class TSModul;

class ICommandHistory {
 public:
  virtual ~ICommandHistory() = default;

  // Stores the step limit (below 1 becomes 1) and clears.
  virtual void setLimit(int32_t n) = 0;
  virtual int32_t getLimit() const = 0;
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  // One step (a whole group) back or forward. GUI thread.
  virtual void undo() = 0;
  virtual void redo() = 0;
  // Releases and deletes every step; nothing is saved any more.
  virtual void clear() = 0;
  // The current position becomes the saved one.
  virtual void markSaved() = 0;
  // The current position differs from the saved one.
  virtual bool isModified() const = 0;
  // The subtree is about to be deleted without undo: every step that refers into it is dropped
  // (the whole history is cleared), so no later undo reaches a freed module.
  virtual void forgetSubtree(const TSModul* subtree) = 0;
};

// Makes the history of a new ensemble. Without an installed factory the ensemble gets a history
// that records nothing (tests and tools of the structure alone).
using CommandHistoryFactory = std::unique_ptr<ICommandHistory> (*)(TEnsemble* ensemble);
// Installs the factory (null restores the default). At start-up, before ensembles are made.
void SetCommandHistoryFactory(CommandHistoryFactory factory);
std::unique_ptr<ICommandHistory> CreateCommandHistory(TEnsemble* ensemble);
