// The instrument's registries: panel controls, sends (unique names and ids), receives and
// automation ids.
#include <algorithm>

#include "structure/InstrModuleAccess.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace {
constexpr int32_t kTypeXY = 25;
constexpr int32_t kTypeMultiPicture = 33;
constexpr int32_t kPanelControlGrowth = 1000;
constexpr int kPanelRemovalSnapWord = 3;  // the snapshot word that panel-control removal clears

// The type alone is not enough: an XY or multi-picture module counts as having two parameters only
// if it also reports control parameter 1.
bool HasSecondParam(IInstrModuleAccess& a, const TSModul* m) {
  const int32_t t = a.GetType(m);
  return (t == kTypeXY || t == kTypeMultiPicture) && a.HasCtrlParam(m, 1);
}
}  // namespace

// ---- Panel controls ----

void TInstr::AddPanelControl(TSModul* module) {
  // Capacity grows in steps of 1000 instead of by the library's own factor, so a panel with many
  // controls reallocates rarely. Duplicates are not looked for.
  if (mPanelControls.size() == mPanelControls.capacity())
    mPanelControls.reserve(mPanelControls.capacity() + kPanelControlGrowth);
  mPanelControls.push_back(module);
  // The count mirrors the vector's size and is the bound GetPanelControl checks, so it must be
  // renewed after each change to the list.
  mNumPanelControls = static_cast<int32_t>(mPanelControls.size());
}

void TInstr::RemovePanelControl(TSModul* module) {
  // An unknown module leaves the list as it is, yet the snapshot word below is cleared all the
  // same. Erasing keeps the order and moves later controls down by one index.
  if (auto it = std::find(mPanelControls.begin(), mPanelControls.end(), module); it != mPanelControls.end())
    mPanelControls.erase(it);
  mNumPanelControls = static_cast<int32_t>(mPanelControls.size());
  mSnapWords[kPanelRemovalSnapWord] = 0;
}

TSModul* TInstr::GetPanelControl(int32_t i) const {
  return i >= 0 && i < mNumPanelControls ? mPanelControls[static_cast<size_t>(i)] : nullptr;
}

// ---- Sends ----

bool TInstr::IsSendRegistered(const TSModul* module) const {
  if (module == nullptr) return false;
  // The id finds the entry and the pointer confirms it. A pasted copy that carries the id of a
  // registered send is therefore not taken for that send.
  auto it = mSends.find(GetInstrModuleAccess().GetSendId(module));
  return it != mSends.end() && it->second == module;
}

bool TInstr::IsSendNameUsed(const TStr& name) const {
  IInstrModuleAccess& a = GetInstrModuleAccess();
  for (const auto& [id, send] : mSends)
    if (a.GetName(send) == name) return true;
  return false;
}

// Numbers are appended to the whole base: with "Lead" taken the result is "Lead 1", then "Lead 2".
// The loop ends because only finitely many sends can hold a name.
TStr TInstr::MakeUniqueSendName(const TStr& base) const {
  if (!IsSendNameUsed(base)) return base;
  for (int32_t n = 1;; ++n) {
    TStr candidate = base + TStr::Formatted(" %d", n);
    if (!IsSendNameUsed(candidate)) return candidate;
  }
}

void TInstr::RegisterSend(TSModul* module) {
  if (module == nullptr || IsSendRegistered(module)) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  const TStr name = a.GetName(module);
  // The module is not in the map yet, so only the names of other sends can clash with its own. An
  // empty name becomes "New Send", which is made unique as well.
  if (name.IsEmpty() || IsSendNameUsed(name)) a.SetName(module, MakeUniqueSendName(name.IsEmpty() ? TStr("New Send") : name));
  int32_t id = a.GetSendId(module);
  // A missing id, or one another send holds (a pasted copy), gets the next free id.
  if (id < 1 || mSends.count(id) != 0) {
    // Ids that modules bring along do not raise mLastSendId, so the counter can run into one in
    // use. With the counter at 2 and id 3 held, the result is 4.
    do {
      id = ++mLastSendId;
    } while (mSends.count(id) != 0);
    a.SetSendId(module, id);
  }
  // The id is settled on the module before this point, so the key equals the id that
  // IsSendRegistered and UnregisterSend look up.
  mSends.emplace(id, module);
}

void TInstr::UnregisterSend(TSModul* module) {
  if (module == nullptr) return;
  auto it = mSends.find(GetInstrModuleAccess().GetSendId(module));
  // The pointer is compared so that a module sharing the id of another send can't remove that
  // send.
  if (it != mSends.end() && it->second == module) {
    mSends.erase(it);
    return;
  }
  // The module's id changed since it was registered: find it by value.
  for (auto j = mSends.begin(); j != mSends.end(); ++j)
    if (j->second == module) {
      mSends.erase(j);
      return;
    }
}

int32_t TInstr::CountSends(bool eventOnly) const {
  if (!eventOnly) return static_cast<int32_t>(mSends.size());
  IInstrModuleAccess& a = GetInstrModuleAccess();
  int32_t n = 0;
  for (const auto& [id, send] : mSends)
    if (!a.IsAudio(send)) ++n;
  return n;
}

TSModul* TInstr::FindSendByName(const TStr& name) const {
  // "None" stands for no send, so neither a search for it nor a send bearing that name gives a
  // match.
  if (name == TStr("None")) return nullptr;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  for (const auto& [id, send] : mSends) {
    const TStr n = a.GetName(send);
    if (!n.IsEmpty() && n != TStr("None") && n == name) return send;
  }
  return nullptr;
}

TSModul* TInstr::GetSendAt(int32_t n) const {
  if (n < 0) return nullptr;
  // Counts n down along the map, the same order in which FillReceiveSendList numbers its entries.
  // An n past the end gives null.
  for (const auto& [id, send] : mSends)
    if (n-- == 0) return send;
  return nullptr;
}

// ---- Receives ----

void TInstr::RegisterReceive(TSModul* module) {
  if (module == nullptr || IsReceiveRegistered(module)) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  // A receive without a send name is given "Off", so a registered one starts with a name that is
  // not empty.
  if (a.GetReceiveSendName(module).IsEmpty()) a.SetReceiveSendName(module, TStr("Off"));
  mReceives.push_back(module);
}

void TInstr::UnregisterReceive(TSModul* module) {
  if (auto it = std::find(mReceives.begin(), mReceives.end(), module); it != mReceives.end()) mReceives.erase(it);
}

bool TInstr::IsReceiveRegistered(const TSModul* module) const {
  return std::find(mReceives.begin(), mReceives.end(), module) != mReceives.end();
}

// n is lowered only on a matching name because && stops early, so n = 1 returns the second receive
// of that send.
TSModul* TInstr::FindReceiveByName(const TStr& sendName, int32_t n) const {
  IInstrModuleAccess& a = GetInstrModuleAccess();
  for (TSModul* r : mReceives)
    if (a.GetReceiveSendName(r) == sendName && n-- == 0) return r;
  return nullptr;
}

TSModul* TInstr::GetReceiveAt(int32_t n) const {
  return n >= 0 && n < static_cast<int32_t>(mReceives.size()) ? mReceives[static_cast<size_t>(n)] : nullptr;
}

void TInstr::FillReceiveSendList(TSModul* receive, int32_t flag) {
  // Nothing is filled for a receive that is not registered, or while the state word is 1.
  if (!IsReceiveRegistered(receive) || mStateWord == 1) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  int32_t index = 0;
  for (const auto& [id, send] : mSends) a.FillSendListEntry(receive, send, index++, flag);
}

// ---- Automation ----

bool TInstr::IsAutomationClient(const TSModul* module) const {
  IInstrModuleAccess& a = GetInstrModuleAccess();
  return module != nullptr && a.HasCtrlParam(module, 0) && a.IsMidiControllable(module);
}

// Enters one map entry per parameter, so an XY module with both parameters takes two ids.
void TInstr::RegisterAutomation(TSModul* module) {
  if (!IsAutomationClient(module)) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  const int params = HasSecondParam(a, module) ? 2 : 1;
  for (int which = 0; which < params; ++which) {
    int32_t id = a.GetAutomationId(module, which);
    if (id < 1) {
      id = ++mLastAutomationId;
      a.SetAutomationId(module, which, id);
    } else if (id > mLastAutomationId) {
      // Raising the counter keeps fresh ids above the ones already seen: after a stored id 9, the
      // next fresh id is 10 or more.
      mLastAutomationId = id;
    }
    mAutomation.emplace(id, AutomationEntry{id, module, which});
  }
  if (mpEnsemble) mpEnsemble->InvalidateAutomationCount();
}

void TInstr::UnregisterAutomation(TSModul* module) {
  if (!IsAutomationClient(module)) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  mAutomation.erase(a.GetAutomationId(module, 0));
  if (HasSecondParam(a, module)) mAutomation.erase(a.GetAutomationId(module, 1));
  if (mpEnsemble) mpEnsemble->InvalidateAutomationCount();
}

// A clash swaps the two parameters' ids; the map keeps id = key and swaps module and which.
void TInstr::ChangeAutomationId(TSModul* module, int32_t newId, bool second) {
  if (newId < 1 || !IsAutomationClient(module)) return;
  IInstrModuleAccess& a = GetInstrModuleAccess();
  const int which = second ? 1 : 0;
  if (second && !HasSecondParam(a, module)) return;
  const int32_t oldId = a.GetAutomationId(module, which);
  auto from = mAutomation.find(oldId);
  // Leaves early if the parameter was never registered or already has this id.
  if (from == mAutomation.end() || newId == oldId) return;
  auto to = mAutomation.find(newId);
  if (to != mAutomation.end()) {
    // If A holds 3 and B holds 7, moving A to 7 exchanges the contents of the two entries, then
    // gives A id 7 and B id 3. Both which values move along, since the clash may involve a second
    // parameter.
    std::swap(from->second.module, to->second.module);
    std::swap(from->second.which, to->second.which);
    // from (oldId) now names the other parameter, to (newId) this one.
    a.SetAutomationId(to->second.module, to->second.which, newId);
    a.SetAutomationId(from->second.module, from->second.which, oldId);
  } else {
    a.SetAutomationId(module, which, newId);
    // The key of a map entry can't be changed in place, so the entry is erased and entered anew.
    mAutomation.erase(from);
    mAutomation.emplace(newId, AutomationEntry{newId, module, which});
    if (newId > mLastAutomationId) mLastAutomationId = newId;
  }
  if (mpEnsemble) mpEnsemble->InvalidateAutomationCount();
}

// Changes the limit without repacking the ensemble's ranges, unlike SetMaxAutomationIds.
void TInstr::SetMaxAutomationIdsOnly(int32_t n) {
  mMaxAutomationIds = n;
  if (mpEnsemble) mpEnsemble->InvalidateAutomationCount();
}

bool TInstr::SetMaxAutomationIds(int32_t n) {
  mMaxAutomationIds = n;
  if (mpEnsemble) {
    // The new limit is stored before the ranges are repacked, so that the ensemble can work from
    // it.
    mpEnsemble->RepackAutomationRanges(this, false);
    mpEnsemble->InvalidateAutomationCount();
  }
  // The map is ordered by id, so its last key is the largest. Ids must stay below n: a largest id
  // of 50 with n = 50 returns true, with n = 51 false.
  const int32_t largest = mAutomation.empty() ? 0 : mAutomation.rbegin()->first;
  return largest >= n;
}
