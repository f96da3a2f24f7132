// The walks, groups and small tests that the snapshot code (store and recall, slot editing, the
// snapshot file) shares.
#pragma once

#include <algorithm>
#include <exception>

#include "base/MessageBox.h"
#include "base/TMessage.h"
#include "control/CtrlValuePath.h"
#include "engine/TModulMem.h"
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

inline bool IsListType(int32_t t) { return t == kCtrlReceive || t == kCtrlList || t == kCtrlSwitch; }

// The value stored for the current bank's slot, or the no-value marker.
inline float StoredValue(const TCtrlParam* p, int32_t slot) {
  if (p == nullptr || p->mpBankValues == nullptr || slot < 0 || slot >= TCtrlParam::kBankSlots)
    return p != nullptr ? p->NoValueMarker() : TCtrlParam::kNoValue;
  return p->mpBankValues[slot];
}

// A stored position as the value path takes it: NaN and the no-value mark give nothing, a
// value beyond the range lands on its end.
inline bool UsablePosition(float v) { return v >= 0.0f; }
inline float ClampPosition(float v) { return std::min(v, 1.0f); }

// Writes output k of voice 0 and sends it to every unmuted destination.
inline void WriteOutput(TModulMem* mem, int32_t k, float v) {
  SetOutputCell(mem, k, v);
  SendEvent(mem, k, v);
}

// Calls fn(module) for every entry of the instrument's snapshot-stored control list.
template <typename Fn>
void ForEachListedControl(TInstr& instr, Fn&& fn) {
  const int32_t n = instr.GetSnapshotControlCount();
  for (int32_t i = 0; i < n; ++i) {
    TModulMem* mem = instr.GetSnapshotControl(i);
    if (mem != nullptr && mem->mpMod != nullptr) fn(*mem->mpMod, mem);
  }
}

// Re-entry guard: the operation runs only when no other one runs on the instrument.
class BusyScope {
 public:
  explicit BusyScope(TInstr& instr) : mInstr(instr), mEntered(instr.mSnapBusy.fetch_add(1) == 0) {}
  ~BusyScope() { mInstr.mSnapBusy.fetch_sub(1); }
  bool Entered() const { return mEntered; }

 private:
  TInstr& mInstr;
  bool mEntered;
};

// The ensemble's recall depth, raised while stored values are sent.
class RecallScope {
 public:
  explicit RecallScope(TEnsemble* e) : mpEnsemble(e) {
    if (mpEnsemble != nullptr) mpEnsemble->RaiseBulkUpdate();
  }
  ~RecallScope() { Lower(); }
  void Lower() {
    if (mpEnsemble != nullptr) mpEnsemble->LowerBulkUpdate();
    mpEnsemble = nullptr;
  }

 private:
  TEnsemble* mpEnsemble;
};

inline void RequestRebuild(TInstr& instr) {
  if (TEnsemble* e = instr.GetEnsemble()) e->RequestRebuild(1);
}

}  // namespace snapwalk
