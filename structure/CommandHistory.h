// The undo history of an ensemble.
// STAND-IN: only the operations the ensemble calls, with an empty history. The command
// framework replaces this file (same class name and operations).
#pragma once

#include <cstdint>

class TEnsemble;

class CommandHistory {
 public:
  explicit CommandHistory(TEnsemble* ensemble) : mpEnsemble(ensemble) {}
  // Stores the step limit (below 1 becomes 1) and clears.
  void setLimit(int32_t n) { mLimit = n < 1 ? 1 : n; clear(); }
  int32_t getLimit() const { return mLimit; }
  bool canUndo() const { return false; }
  bool canRedo() const { return false; }
  void undo() {}
  void redo() {}
  void clear() { ++mClears; }
  void markSaved() { ++mMarks; }
  int32_t clearCount() const { return mClears; }  // for tests of the stand-in
  int32_t markCount() const { return mMarks; }

 private:
  TEnsemble* mpEnsemble;
  int32_t mLimit = 20;
  int32_t mClears = 0;
  int32_t mMarks = 0;
};
