/*
 * Renumbers an instrument's controls and moves its range in the ensemble's list, each either at
 * once or through commands for the undo history. Compress starts a counter at 1 and hands it by
 * reference to one of the two walks; VisitChild gives out ids from it and SetIds stores them, and
 * the value the counter ends at decides the last used id and the count. The commands hold both old
 * and new state, so undo applies the old one by the same route.
 */
#include "control/AutomationIds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "control/SnapshotCommands.h"
#include "control/SnapshotWalks.h"
#include "control/TQuorbel.h"
#include "structure/InstrModuleAccess.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

TInstr* InstrOfControl(const TSModul* m) { return m != nullptr ? m->mpInstr : nullptr; }

int32_t IdOf(const TSModul* m, int which) { return GetInstrModuleAccess().GetAutomationId(m, which); }

// The command gets the first id alone and works out the second as id + 1, as the direct path does
// below. It is made with notify off because Compress tells the host once at the end.
void SetIds(TSModul* m, int32_t id, bool undoable) {
  if (undoable) {
    ExecuteSnapshotCommand(m->mpEnsemble, new ChangeAutomationIdCmd(m, id, false));
    return;
  }
  TInstr* instr = InstrOfControl(m);
  if (instr == nullptr) return;
  instr->ChangeAutomationId(m, id, false);
  if (TSModul::TypeHasSecondCtrlParam(m->mType)) instr->ChangeAutomationId(m, id + 1, true);
}

// One child of the walk: a control takes the next id (two for XY and Multi Picture), a macro
// is entered.
template <typename Walk>
void VisitChild(TSModul* c, int32_t& counter, bool undoable, Walk&& walk) {
  // The counter is the next free id. An XY reached at 2 takes 2 and 3 and leaves it at 4; after a
  // macro the numbering goes on where its contents stopped. Any other child is passed over.
  if (c->IsMidiControllable()) {
    SetIds(c, counter, undoable);
    counter += TSModul::TypeHasSecondCtrlParam(c->mType) ? 2 : 1;
  } else if (c->mType == kTypeMacro) {
    walk(*c, counter, undoable);
  }
}

// Byte-wise over the common length, then the shorter name first.
bool NameBefore(const TSModul* a, const TSModul* b) {
  // "Env" against "Envelope" compares three equal bytes, so the length 3 < 8 decides. Case counts:
  // in ASCII "Z" (90) sorts before "a" (97).
  const int la = a->mName.Length(), lb = b->mName.Length();
  const int c = std::memcmp(a->mName.CStr(), b->mName.CStr(), static_cast<size_t>(std::min(la, lb)));
  return c != 0 ? c < 0 : la < lb;
}

void Compress(TInstr& instr, bool undoable, bool sorted) {
  TSModul* module = instr.GetModule();
  if (module == nullptr) return;
  // Read before the reset below, which no command records; SetLastAutomationIdCmd needs it for
  // undo.
  const int32_t highest = instr.GetLastAutomationId();
  const int32_t count = instr.GetMaxAutomationIds();
  instr.SetLastAutomationId(0);
  int32_t c = 1;
  auto walk = sorted ? &SortRenumberAutomationIds : &RenumberAutomationIds;
  if (!undoable) {
    walk(*module, c, false);
    instr.SetLastAutomationId(c - 1);
    // The next multiple of 5 above the highest id c - 1: 4 ids leave c at 5 and give 5, 5 ids
    // leave c at 6 and give 10, no controls give 5. The count is never raised here, so 5 ids in a
    // count of 5 keep it.
    const int32_t n = ((c + 4) / 5) * 5;
    if (c - 1 < count && n < count) instr.SetMaxAutomationIdsOnly(n);
    return;
  }
  TEnsemble* e = instr.GetEnsemble();
  {
    // Joins the id changes, the last id and the count into one undo step; the block closes before
    // the host is told.
    snapwalk::GroupScope group(e, sorted ? "Sort And Compress Automation IDs" : "Compress Automation IDs");
    walk(*module, c, true);
    ExecuteSnapshotCommand(e, new SetLastAutomationIdCmd(module, highest, c - 1));
    const int32_t used = instr.GetLastAutomationId();
    const int32_t n = ((used + 5) / 5) * 5;
    if (used < count && n < count) ExecuteSnapshotCommand(e, new SetMaxNumAutomationParametersCmd(&instr, count, n));
  }
  NotifyHostAutomationId(-1);
}

void Execute(TEnsemble& e, BaseCommand* command) { ExecuteSnapshotCommand(&e, command); }

}  // namespace

void NotifyHostAutomationId(int32_t index) {
  if (TQuorbel* root = GetRootController()) root->NotifyHostAutomationId(index, -1, 0);
}

void RenumberAutomationIds(TSModul& module, int32_t& counter, bool undoable) {
  for (int32_t i = 0; i < module.mNumChildren; ++i)
    if (TSModul* c = module.mppChild[i]) VisitChild(c, counter, undoable, RenumberAutomationIds);
}

void SortRenumberAutomationIds(TSModul& module, int32_t& counter, bool undoable) {
  std::vector<TSModul*> list;
  for (int32_t i = 0; i < module.mNumChildren; ++i) {
    TSModul* c = module.mppChild[i];
    if (c != nullptr && (c->IsMidiControllable() || c->mType == kTypeMacro)) list.push_back(c);
  }
  // A stable sort keeps equal names in child order. The module's own child array stays as it is,
  // and a macro sorts as one entry by its name, so its controls stay together at that place.
  std::stable_sort(list.begin(), list.end(), NameBefore);
  for (TSModul* c : list) VisitChild(c, counter, undoable, SortRenumberAutomationIds);
}

void CompressAutomationIds(TInstr& instr, bool undoable) { Compress(instr, undoable, false); }
void SortAndCompressAutomationIds(TInstr& instr, bool undoable) { Compress(instr, undoable, true); }

int32_t GetHighestAutomationId(const TInstr& instr) {
  const auto& map = instr.AutomationMap();
  return map.empty() ? 0 : map.rbegin()->first;
}

void MoveAutomationInstrumentUp(TEnsemble& e, TInstr* instr, bool undoable) {
  const int32_t at = e.FindAutomationRange(instr);
  if (at < 0) return;
  auto& list = e.AutomationList();
  if (at == 0) {
    if (list[0].first == 0) return;
    if (undoable) {
      Execute(e, new SetBaseAutomationIdCmd(instr, instr->GetBaseAutomationId(), 0, "Automation Instrument Up"));
    } else {
      list[0].first = 0;
      instr->SetBaseAutomationId(0);
      e.RepackAutomationRanges(instr, false);
    }
    return;
  }
  TInstr* before = list[static_cast<size_t>(at) - 1].second;
  if (undoable)
    Execute(e, new SwapAutomationInstrCmd(instr, before, "Automation Instrument Up"));
  else
    e.SwapAutomationRanges(instr, before);
}

void MoveAutomationInstrumentDown(TEnsemble& e, TInstr* instr, bool undoable) {
  const int32_t at = e.FindAutomationRange(instr);
  auto& list = e.AutomationList();
  // The test for a negative place has to come first: -1 cast to size_t and raised by 1 wraps to 0,
  // which would pass as a valid index.
  if (at < 0 || static_cast<size_t>(at) + 1 >= list.size()) return;
  TInstr* after = list[static_cast<size_t>(at) + 1].second;
  if (undoable)
    Execute(e, new SwapAutomationInstrCmd(instr, after, "Automation Instrument Down"));
  else
    e.SwapAutomationRanges(instr, after);
}

// ---------------------------------------------------------------- commands

AutomationCommand::AutomationCommand(TSModul* module, const char* name) : mpModule(module) { setName(TStr(name)); }

bool AutomationCommand::refersToModule(const ModuleIdSet& ids) const {
  return mpModule != nullptr && ids.count(mpModule->mId) != 0;
}

// The old ids are read here, so the command has to be built before the ids change. -1 as the
// second id marks a control with one parameter, and the later steps go by it.
ChangeAutomationIdCmd::ChangeAutomationIdCmd(TSModul* control, int32_t newId, bool notify)
    : AutomationCommand(control, "Change Automation Id"),
      mOldId(IdOf(control, 0)),
      mOldSecondId(TSModul::TypeHasSecondCtrlParam(control->mType) ? IdOf(control, 1) : -1),
      mNewId(newId),
      mNotify(notify) {}

void ChangeAutomationIdCmd::Apply(int32_t first, int32_t second) const {
  TInstr* instr = InstrOfControl(mpModule);
  if (instr == nullptr) return;
  instr->ChangeAutomationId(mpModule, first, false);
  if (second >= 0) instr->ChangeAutomationId(mpModule, second, true);
}

// Host indices are base + id - 1 (ids count from 1).
void ChangeAutomationIdCmd::Notify() const {
  if (!mNotify) return;
  const TInstr* instr = InstrOfControl(mpModule);
  // With base 10 and id 3, b is 9 and the host index 12. Old and new indices are both reported, so
  // the same call serves do and undo.
  const int32_t b = instr != nullptr ? instr->GetBaseAutomationId() - 1 : -1;
  NotifyHostAutomationId(b + mNewId);
  NotifyHostAutomationId(b + mOldId);
  if (mOldSecondId >= 0) {
    NotifyHostAutomationId(b + mNewId + 1);
    NotifyHostAutomationId(b + mOldSecondId);
  }
}

void ChangeAutomationIdCmd::doCmd() {
  Apply(mNewId, mOldSecondId >= 0 ? mNewId + 1 : -1);
  Notify();
}

void ChangeAutomationIdCmd::undoCmd() {
  // The second id goes back as it was stored; it need not be the first plus 1.
  Apply(mOldId, mOldSecondId);
  Notify();
}

SetLastAutomationIdCmd::SetLastAutomationIdCmd(TSModul* instrModule, int32_t oldValue, int32_t newValue)
    : AutomationCommand(instrModule, "Set Highest Used Automation Id"), mOld(oldValue), mNew(newValue) {}

void SetLastAutomationIdCmd::doCmd() {
  if (mpModule != nullptr && mpModule->mpInstr != nullptr) mpModule->mpInstr->SetLastAutomationId(mNew);
}
void SetLastAutomationIdCmd::undoCmd() {
  if (mpModule != nullptr && mpModule->mpInstr != nullptr) mpModule->mpInstr->SetLastAutomationId(mOld);
}

SetMaxNumAutomationParametersCmd::SetMaxNumAutomationParametersCmd(TInstr* instr, int32_t oldCount, int32_t newCount)
    : AutomationCommand(instr->GetModule(), "Max Automation Parameter Id"), mOld(oldCount), mNew(newCount) {}

void SetMaxNumAutomationParametersCmd::doCmd() {
  if (mpModule != nullptr && mpModule->mpInstr != nullptr) mpModule->mpInstr->SetMaxAutomationIds(mNew);
  NotifyHostAutomationId(-1);
}
void SetMaxNumAutomationParametersCmd::undoCmd() {
  if (mpModule != nullptr && mpModule->mpInstr != nullptr) mpModule->mpInstr->SetMaxAutomationIds(mOld);
  NotifyHostAutomationId(-1);
}

SetBaseAutomationIdCmd::SetBaseAutomationIdCmd(TInstr* instr, int32_t oldBase, int32_t newBase, const char* name)
    : AutomationCommand(instr->GetModule(), name), mOld(oldBase), mNew(newBase) {}

void SetBaseAutomationIdCmd::Apply(int32_t base) const {
  TInstr* instr = mpModule != nullptr ? mpModule->mpInstr : nullptr;
  if (instr == nullptr || instr->GetEnsemble() == nullptr) return;
  // The base is set first, as the ranges behind are packed from it: taking an instrument with 10
  // ids from base 8 to 0 moves the next one from 18 to 10.
  instr->SetBaseAutomationId(base);
  instr->GetEnsemble()->RepackAutomationRanges(instr, true);
  NotifyHostAutomationId(-1);
}
void SetBaseAutomationIdCmd::doCmd() { Apply(mNew); }
void SetBaseAutomationIdCmd::undoCmd() { Apply(mOld); }

SwapAutomationInstrCmd::SwapAutomationInstrCmd(TInstr* a, TInstr* b, const char* name)
    : AutomationCommand(a->GetModule(), name), mpA(a), mpB(b) {}

// A swap is its own inverse, so undo runs this too.
void SwapAutomationInstrCmd::doCmd() {
  TEnsemble* e = mpA->GetEnsemble();
  if (e == nullptr) return;
  e->SwapAutomationRanges(mpA, mpB);
  NotifyHostAutomationId(-1);
}
