// The undoable command: base class of every edit that runs through an ensemble's history.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "base/TStr.h"

// Module ids of a subtree, for the "refers to a module" query.
using ModuleIdSet = std::unordered_set<int32_t>;

class BaseCommand {
 public:
  // Role of the command in the recorded steps.
  enum GroupRole : int32_t { kRoleSingle = 0, kRoleBegin = 1, kRoleMember = 2, kRoleEnd = 3 };
  // Life state.
  enum State : int32_t { kStateNew = 0, kStateDone = 1, kStateUndone = 2 };
  // Refresh flags the history carries out after the command.
  enum RefreshFlag : uint32_t {
    kRefreshProperties = 1,  // the properties window re-displays its object
    kRefreshEngine = 2,      // the engine is rebuilt (deferred)
    kRefreshSnapshots = 4,   // the snapshot window
    kRefreshBrowser = 8,     // the browser
  };

  BaseCommand() = default;
  virtual ~BaseCommand() = default;
  BaseCommand(const BaseCommand&) = delete;
  BaseCommand& operator=(const BaseCommand&) = delete;

  // Carries the edit out (also on redo). Throws when it cannot; then nothing has changed.
  virtual void doCmd() = 0;
  // Takes the edit back. Throws when it cannot; then nothing has changed.
  virtual void undoCmd() = 0;
  // Called once before the first doCmd: gathers what do and undo need.
  virtual void onRecord() {}
  // Frees what the command owns in its current state (never what lives in the tree).
  virtual void release() {}
  // Error texts, composed from the current name when asked.
  virtual TStr getDoErrorText() const;
  virtual TStr getUndoErrorText() const;
  virtual TStr getName() const { return mName; }
  virtual void setName(const TStr& name) { mName = name; }
  // Whether the command refers to one of the modules (so a deletion without undo must drop it).
  virtual bool refersToModule(const ModuleIdSet& ids) const { return false; }

  int32_t getRecordDepth() const { return mRecordDepth; }
  int32_t getGroupRole() const { return mGroupRole; }
  int32_t getState() const { return mState; }
  uint32_t getRefreshFlags() const { return mRefreshFlags; }
  bool hasSavedMark() const { return mSavedMark; }

  // Set by the history.
  void setRecordDepth(int32_t depth) { mRecordDepth = depth; }
  void setGroupRole(int32_t role) { mGroupRole = role; }
  void setState(int32_t state) { mState = state; }
  void setSavedMark(bool on) { mSavedMark = on; }

 protected:
  void setRefreshFlags(uint32_t flags) { mRefreshFlags = flags; }
  void addRefreshFlags(uint32_t flags) { mRefreshFlags |= flags; }

 private:
  int32_t mRecordDepth = 0;          // group depth at recording
  int32_t mGroupRole = kRoleSingle;  // GroupRole
  int32_t mState = kStateNew;        // State
  uint32_t mRefreshFlags = kRefreshProperties;  // RefreshFlag bits
  bool mSavedMark = false;           // the last command done when the ensemble was saved
  TStr mName = "undefined Command";  // menu name
};

// Base of the command framework's exceptions; carries a text.
class BaseException : public std::logic_error {
 public:
  explicit BaseException(const std::string& text) : std::logic_error(text) {}
};

// A do or redo failed: the command's name, its do-error text and the cause's text.
class BadDoCmdException : public BaseException {
 public:
  BadDoCmdException(const TStr& name, const TStr& doErrorText, const std::string& cause);
  const TStr& commandName() const { return mName; }
  const TStr& doErrorText() const { return mDoErrorText; }
  const std::string& cause() const { return mCause; }

 private:
  TStr mName;
  TStr mDoErrorText;
  std::string mCause;
};

// Construction or onRecord could not set the command up (a missing module, a refused edit).
class BadInitCmdException : public BaseException {
 public:
  explicit BadInitCmdException(const std::string& text) : BaseException(text) {}
};

// Runs a command without the history: onRecord, doCmd, release, delete. On a throw the command
// is released and deleted and the exception goes on.
void RunCommandDirect(BaseCommand* command);
