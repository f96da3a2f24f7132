// The control parameter's internal-connection ids: list operations, id upkeep for pasting, the
// connection lists of the property pages, and the OSC sends of event handlers.
#include <algorithm>

#include "control/CtrlStoreServices.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Longest OSC address the port manager takes.
constexpr int kMaxOscAddress = 126;

// Null for a parameter without an owner or whose owner is in no ensemble, so callers test the
// result first. A non-null result also proves that mpOwner is set, which later code relies on.
TConnectionManager* Connections(const TCtrlParam& p) {
  if (p.mpOwner == nullptr || p.mpOwner->mpEnsemble == nullptr) return nullptr;
  return p.mpOwner->mpEnsemble->GetConnections();
}

// Looks at all 16 slots rather than at mCount. The id must be a real one, since -1 would match any
// free slot.
bool ListHolds(const TCtrlParam* p, int32_t id) {
  if (p == nullptr || p->mpIdList == nullptr) return false;
  for (int32_t slot : p->mpIdList->mSlots)
    if (slot == id) return true;
  return false;
}

// Swaps the id in place, so the slot order and mCount stay as they are.
void ReplaceInList(TCtrlParam* p, int32_t oldId, int32_t newId) {
  if (p == nullptr || p->mpIdList == nullptr) return;
  for (int32_t& slot : p->mpIdList->mSlots)
    if (slot == oldId) slot = newId;
}

// The module below (and including) top whose first or second parameter carries the id.
TSModul* FindCarrier(TSModul* top, int32_t id) {
  // Null when nothing carries the id, for example when a list still names a control that is not
  // below top.
  if (top == nullptr) return nullptr;
  TSModul* found = nullptr;
  top->Walk([&](TSModul* m) {
    if ((m->mpCtrlParam != nullptr && m->mpCtrlParam->mCtrlId == id) ||
        (m->mpCtrlParam2 != nullptr && m->mpCtrlParam2->mCtrlId == id)) {
      found = m;
      return false;
    }
    return true;
  });
  return found;
}

TSModul* Root(const TCtrlParam& p) {
  return p.mpOwner != nullptr && p.mpOwner->mpEnsemble != nullptr ? p.mpOwner->mpEnsemble->GetRootModule()
                                                                  : nullptr;
}

// "Y <dir>" for a second parameter, "X <dir>" for the first of a module with a second one,
// else "<dir>".
TStr RoleLabel(const TSModul* module, const TCtrlParam* param, const char* dir) {
  // The second parameter is recognised by its address, so param has to be one of the module's own
  // two.
  if (module->mpCtrlParam2 != nullptr && param == module->mpCtrlParam2) return TStr("Y ") + TStr(dir);
  if (module->mpCtrlParam2 != nullptr) return TStr("X ") + TStr(dir);
  return TStr(dir);
}

// Entries {source, this} for every id of the list whose carrier passes the filter.
void CollectSources(TCtrlParam& p, std::vector<TCtrlConnectionEntry>& list, bool instruments) {
  if (p.mpIdList == nullptr) return;
  TSModul* root = Root(p);
  // Reads only the first mCount slots, which works because removal keeps the used slots packed at
  // the front. The kSlots bound protects the array if the count is too high.
  for (int32_t k = 0; k < p.mpIdList->mCount && k < TCtrlIdList::kSlots; ++k) {
    const int32_t id = p.mpIdList->mSlots[k];
    TSModul* m = FindCarrier(root, id);
    if (m == nullptr || (m->mType == kTypeInstrument) != instruments) continue;
    // The carrier may match through either parameter, so both are compared again to name the right
    // one as the source.
    for (TCtrlParam* source : {m->mpCtrlParam, m->mpCtrlParam2}) {
      if (source == nullptr || source->mCtrlId != id) continue;
      list.push_back({source, &p, instruments ? TStr("From") : RoleLabel(m, source, "From")});
    }
  }
}

}  // namespace

// Drops every occurrence of the id and closes the gaps. Removing 5 from {5, 9, 5} with count 3
// leaves {9} with count 1 and returns false; removing 9 next returns true. True means the list is
// empty or was never there.
bool TCtrlParam::RemoveConnectionId(int32_t id) {
  if (mpIdList == nullptr) return true;
  int32_t kept = 0;
  int32_t removed = 0;
  for (int32_t k = 0; k < TCtrlIdList::kSlots; ++k) {
    const int32_t slot = mpIdList->mSlots[k];
    if (slot == id) {
      ++removed;
    } else if (slot != -1) {
      // kept never runs ahead of k, so packing in place cannot overwrite a slot that is still to
      // be read.
      mpIdList->mSlots[kept++] = slot;
    }
  }
  // The tail still holds old copies of ids that moved forward and must be marked free, or they
  // would be found twice.
  for (int32_t k = kept; k < TCtrlIdList::kSlots; ++k) mpIdList->mSlots[k] = -1;
  mpIdList->mCount = std::max(mpIdList->mCount - removed, 0);
  return mpIdList->mCount == 0;
}

// The sender keeps no list of its receivers, so the id is searched in the lists of all modules and
// then all instruments in the connection tables.
bool TCtrlParam::IsConnectionSource() const {
  TConnectionManager* c = Connections(*this);
  if (c == nullptr) return false;
  for (int32_t i = 0; i < c->GetModuleCount(); ++i) {
    TSModul* m = c->GetModuleAt(i);
    if (ListHolds(m->mpCtrlParam, mCtrlId) || ListHolds(m->mpCtrlParam2, mCtrlId)) return true;
  }
  for (int32_t i = 0; i < c->GetInstrumentCount(); ++i) {
    TSModul* m = c->GetInstrumentAt(i);
    if (ListHolds(m->mpCtrlParam, mCtrlId) || ListHolds(m->mpCtrlParam2, mCtrlId)) return true;
  }
  return false;
}

// Rewrites the receivers' lists only; this parameter's own mCtrlId stays unchanged. The search
// needs the old id, so call this before assigning the new one.
void TCtrlParam::ReplaceControlId(int32_t newId, bool instrumentLevel) {
  TConnectionManager* c = Connections(*this);
  if (mSendsInternal == 0 || c == nullptr) return;
  // At instrument level only the first parameter of each instrument is updated, while the module
  // pass below covers both parameters.
  if (instrumentLevel) {
    for (int32_t i = 0; i < c->GetInstrumentCount(); ++i) ReplaceInList(c->GetInstrumentAt(i)->mpCtrlParam, mCtrlId, newId);
    return;
  }
  for (int32_t i = 0; i < c->GetModuleCount(); ++i) {
    TSModul* m = c->GetModuleAt(i);
    ReplaceInList(m->mpCtrlParam, mCtrlId, newId);
    ReplaceInList(m->mpCtrlParam2, mCtrlId, newId);
  }
}

void TCtrlParam::RebaseControlId() {
  // The ensemble's paste offset is the word beside its id counter in the connection tables.
  TConnectionManager* c = Connections(*this);
  if (c == nullptr) return;
  const int32_t counter = c->GetNextConnectionId();
  int32_t offset = c->GetCounterWord();
  // True when this id would land below the counter, among ids already handed out. With counter
  // 100, offset 0, id 7 and 20 controls the offset becomes 100 - 7 + 0 + 20 = 113, so the id
  // becomes 120. A following id 9 gives 122, which passes the test and keeps the offset.
  if (mCtrlId + offset < counter) {
    const TInstr* instr = mpOwner->mpInstr;
    const TSModul* instrModule = instr != nullptr ? instr->GetModule() : nullptr;
    // Adding the control count leaves room below the first rebased id, so a later pasted id that
    // is lower by up to that many still lands at or above the counter.
    const int32_t controls = instrModule != nullptr ? instrModule->CountControlsBelow() : 0;
    offset = counter - (mCtrlId + offset) + offset + controls;
    // Stored in the tables so that the next pasted parameter starts from the same offset.
    c->SetCounterWord(offset);
  }
  // Every pasted id moves by the same offset, so connections among the pasted controls hold.
  mCtrlId += offset;
  if (mpIdList != nullptr) {
    // Free slots hold -1 and must not be shifted, or they would turn into ids.
    for (int32_t& slot : mpIdList->mSlots)
      if (slot >= 0) slot += offset;
  }
}

void TCtrlParam::ListSources(std::vector<TCtrlConnectionEntry>& list) { CollectSources(*this, list, false); }

void TCtrlParam::ListInstrumentSources(std::vector<TCtrlConnectionEntry>& list) {
  CollectSources(*this, list, true);
}

// Works in the opposite direction to ListSources: the receivers hold the ids, so every module's
// two lists are searched for this one. ListHolds rejects null parameters, so a listed target is
// never null.
void TCtrlParam::ListTargets(std::vector<TCtrlConnectionEntry>& list) {
  TConnectionManager* c = Connections(*this);
  if (mSendsInternal == 0 || c == nullptr) return;
  const TStr label = RoleLabel(mpOwner, this, "To");
  for (int32_t i = 0; i < c->GetModuleCount(); ++i) {
    TSModul* m = c->GetModuleAt(i);
    for (TCtrlParam* target : {m->mpCtrlParam, m->mpCtrlParam2})
      if (ListHolds(target, mCtrlId)) list.push_back({this, target, label});
  }
}

// Looks at the first parameter of each instrument only, so the label needs no X or Y.
void TCtrlParam::ListInstrumentTargets(std::vector<TCtrlConnectionEntry>& list) {
  TConnectionManager* c = Connections(*this);
  if (mSendsInternal == 0 || c == nullptr) return;
  for (int32_t i = 0; i < c->GetInstrumentCount(); ++i) {
    TCtrlParam* target = c->GetInstrumentAt(i)->mpCtrlParam;
    if (ListHolds(target, mCtrlId)) list.push_back({this, target, TStr("To")});
  }
}

// ---- OSC sends of event handlers ----

void TCtrlParam::SendOscPair(int32_t a, int32_t b, float c) {
  ICtrlStoreServices& services = GetCtrlStoreServices();
  // Without a target list, an owner or running OSC nothing is sent. The two integers go out as
  // floats, in front of c.
  if (mpOscTargets == nullptr || mpOwner == nullptr || !services.IsOscRunningFor(mpOwner->mpEnsemble)) return;
  const TStr address = mpOwner->mName.Mid(0, kMaxOscAddress);
  for (const TStr& target : mpOscTargets->mTargets)
    services.SendOscFloatsFor(mpOwner->mpEnsemble, 0, target, address, static_cast<float>(a), static_cast<float>(b), c);
}

// Sends the values with the engine's running time, using the same conditions and the same
// shortened module name as SendOscPair.
void TCtrlParam::SendOscTime(const float* values, int32_t count) {
  ICtrlStoreServices& services = GetCtrlStoreServices();
  if (mpOscTargets == nullptr || mpOwner == nullptr || !services.IsOscRunningFor(mpOwner->mpEnsemble)) return;
  const TEnsemble* ensemble = mpOwner->mpEnsemble;
  const auto* engine = ensemble != nullptr ? dynamic_cast<const TAudioEngine*>(ensemble->GetEngine()) : nullptr;
  // Stays 0 when the ensemble has no TAudioEngine or the sample rate is not positive; that test
  // also prevents a division by zero.
  double seconds = 0.0;
  if (engine != nullptr && engine->GetSampleRate() > 0)
    seconds = static_cast<double>(engine->GetRunningCounter() / static_cast<uint64_t>(engine->GetSampleRate()));
  const TStr address = mpOwner->mName.Mid(0, kMaxOscAddress);
  for (const TStr& target : mpOscTargets->mTargets)
    services.SendOscTimeFor(ensemble, 0, target, address, seconds, values, count);
}
