// The walks, groups and small tests that the snapshot code (store and recall, slot editing, the
// snapshot file) shares.
#pragma once

#include <exception>

#include "base/MessageBox.h"
#include "base/TMessage.h"
#include "control/SnapshotCommands.h"
#include "control/TCtrlParam.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandHistory.h"

namespace snapwalk {

inline bool IsUserSlot(int32_t slot) { return slot >= 0 && slot < TSnapBank::kUserSlots; }

inline int32_t BankNumber(const TInstr& instr) {
  const TSnapBank* b = instr.GetCurrentBank();
  return b != nullptr ? b->mNumber : 0;
}

// A module whose value snapshots store: a type with a snapshot value, a control parameter,
// and neither the module nor the parameter excluded.
inline bool IsStored(const TSModul* m) {
  return m != nullptr && m->HasSnapValue() && !m->mNoSnapshot && m->mpCtrlParam != nullptr &&
         m->mpCtrlParam->mNoSnapshot == 0;
}

// Calls fn for every module below the top (macros and all levels entered, instruments not).
// Like TSModul::Walk, it follows only children whose parent is the module, to a bounded depth.
template <typename Fn>
void ForEachOwnModule(TSModul* top, Fn&& fn, int32_t depth = 0) {
  if (top == nullptr || depth > TSModul::kMaxWalkDepth) return;
  for (int32_t i = 0; i < top->mNumChildren; ++i) {
    TSModul* c = top->mppChild[i];
    if (c == nullptr || c->mpParent != top || c->mType == kTypeInstrument) continue;
    fn(c);
    if (c->mNumChildren > 0) ForEachOwnModule(c, fn, depth + 1);
  }
}

// Calls fn for every child instrument (macros entered recursively).
template <typename Fn>
void ForEachChildInstrument(TSModul* top, Fn&& fn, int32_t depth = 0) {
  if (top == nullptr || depth > TSModul::kMaxWalkDepth) return;
  for (int32_t i = 0; i < top->mNumChildren; ++i) {
    TSModul* c = top->mppChild[i];
    if (c == nullptr || c->mpParent != top) continue;
    if (c->mType == kTypeInstrument) {
      if (c->mpInstr != nullptr && c->mpInstr->GetModule() == c) fn(*c->mpInstr);
    } else if (c->mType == kTypeMacro) {
      ForEachChildInstrument(c, fn, depth + 1);
    }
  }
}

// A group of the ensemble's history: closed on every return; a failure inside rolls it back
// and goes on to the caller.
class GroupScope {
 public:
  GroupScope(TEnsemble* e, const char* name)
      : mpHistory(e != nullptr ? GetCommandHistory(e) : nullptr), mExceptions(std::uncaught_exceptions()) {
    if (mpHistory != nullptr) mpHistory->beginGroup(TStr(name));
  }
  ~GroupScope() {
    if (mpHistory == nullptr) return;
    if (std::uncaught_exceptions() > mExceptions)
      mpHistory->rollback();
    else
      mpHistory->endGroup();
  }
  GroupScope(const GroupScope&) = delete;
  GroupScope& operator=(const GroupScope&) = delete;

 private:
  CommandHistory* mpHistory;
  int mExceptions;
};

inline void Execute(TInstr& instr, BaseCommand* command) { ExecuteSnapshotCommand(instr.GetEnsemble(), command); }

// A question or notice of the snapshot code, captioned with the engine's name.
inline int Ask(const char* text, int buttons) { return ShowMessage(TMessage(text), buttons); }

}  // namespace snapwalk
