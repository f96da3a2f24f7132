// Internal connections: the receiver tables, the morph list, delivery and id upkeep.
#include "structure/TConnectionManager.h"

#include <algorithm>

#include "base/MessageBox.h"
#include "structure/DeliveryChain.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Answers until an implementation is installed, so gParams is never null and callers need no
// check.
IConnectionParams gDefaultParams;
IConnectionParams* gParams = &gDefaultParams;

constexpr const char* kTooManyConnections = "Too many internal connections (max. 256)";

// Null counts as absent. Scanning only the first count slots is enough because the tables are kept
// packed.
bool Contains(TSModul* const* table, int32_t count, const TSModul* m) {
  if (m == nullptr) return false;
  for (int32_t i = 0; i < count; ++i)
    if (table[i] == m) return true;
  return false;
}

// Removes every occurrence, keeping the order; the slots behind the entries are empty.
void RemoveAll(TSModul** table, int32_t capacity, int32_t& count, const TSModul* m) {
  // kept never passes i, so compacting in place cannot overwrite an entry that is still to be
  // read. {A, m, B, m} with count 4 becomes {A, B} with count 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < capacity; ++i) {
    TSModul* e = table[i];
    if (e != nullptr && e != m) table[kept++] = e;
  }
  for (int32_t i = kept; i < capacity; ++i) table[i] = nullptr;
  count = kept;
}

// The senders whose internal MIDI is being delivered on this thread.
struct InternalMidiTag {};

// Looks at all 16 slots, so gaps in the list do not matter. Free slots read -1, and a negative id
// would match them; ChangeId and ConnectInstruments rule that out before they call.
bool ListHolds(const IConnectionParams& p, const TCtrlParam* param, int32_t id) {
  if (param == nullptr || !p.HasReceiveList(param)) return false;
  for (int32_t k = 0; k < IConnectionParams::kListSlots; ++k)
    if (p.GetReceiveId(param, k) == id) return true;
  return false;
}

}  // namespace

// Fallback for an implementation without the undoable command: it uses the module's first
// parameter only and ignores the ensemble.
void IConnectionParams::RemoveConnectionIdUndoable(TEnsemble*, TSModul* module, int32_t id) {
  if (module != nullptr) RemoveConnectionId(module->mpCtrlParam, id);
}

// Fills the first gap: {5, -1, 9} with count 2 and id 7 becomes {5, 7, 9} with count 3. A full
// list is left unchanged. Duplicates are not checked here, so the caller has to look first, as
// ConnectInstruments does.
bool AppendReceiveId(IConnectionParams::ReceiveList& list, int32_t id) {
  for (int32_t& slot : list.slots) {
    if (slot != -1) continue;
    slot = id;
    list.present = true;
    ++list.count;
    return true;
  }
  return false;
}

IConnectionParams& GetConnectionParams() { return *gParams; }
// The pointer is kept but not owned, so the object must outlive its installation.
void SetConnectionParams(IConnectionParams* params) { gParams = params != nullptr ? params : &gDefaultParams; }

// ---- tables ----

void TConnectionManager::AddConnection(TSModul* m) {
  if (m == nullptr) return;
  if (m->mType == kTypeInstrument) {
    AddInstrument(m);
  } else {
    AddModule(m);
  }
}

// Chooses the table by the same type test as AddConnection, so a module is looked for in the table
// it was entered in as long as its mType stays the same.
void TConnectionManager::RemoveConnection(TSModul* m) {
  if (m == nullptr) return;
  if (m->mType == kTypeInstrument) {
    RemoveInstrument(m);
  } else {
    RemoveModule(m);
  }
}

void TConnectionManager::AddModule(TSModul* m) {
  // The duplicate test comes before the capacity test, so adding a known module to a full table
  // shows no message. One entry per module also means one visit per delivery.
  if (m == nullptr || ContainsModule(m)) return;
  if (mNumModules >= kMaxModules) {
    ShowMessageTextOk(kTooManyConnections);
    return;
  }
  mModules[mNumModules++] = m;
}

void TConnectionManager::AddInstrument(TSModul* m) {
  if (m == nullptr || ContainsInstrument(m) || mNumInstruments >= kMaxInstruments) return;
  mInstruments[mNumInstruments++] = m;
}

void TConnectionManager::RemoveModule(TSModul* m) { RemoveAll(mModules, kMaxModules, mNumModules, m); }
void TConnectionManager::RemoveInstrument(TSModul* m) {
  RemoveAll(mInstruments, kMaxInstruments, mNumInstruments, m);
}
void TConnectionManager::ForgetModule(TSModul* m) {
  if (m == nullptr) return;
  if (ContainsModule(m)) RemoveModule(m);
  if (ContainsInstrument(m)) RemoveInstrument(m);
  if (IsMorphing(m)) RemoveMorphing(m);
  mOsc.ForgetModule(m);
}

bool TConnectionManager::HasReceiveList(const TSModul* m) {
  const IConnectionParams& p = GetConnectionParams();
  return m != nullptr && ((m->mpCtrlParam != nullptr && p.HasReceiveList(m->mpCtrlParam)) ||
                          (m->mpCtrlParam2 != nullptr && p.HasReceiveList(m->mpCtrlParam2)));
}

// Can be repeated without harm, since the tables refuse a module they already hold.
void TConnectionManager::AddReceiver(TSModul* m) {
  if (HasReceiveList(m)) AddConnection(m);
}

bool TConnectionManager::ContainsModule(const TSModul* m) const { return Contains(mModules, mNumModules, m); }
bool TConnectionManager::ContainsInstrument(const TSModul* m) const {
  return Contains(mInstruments, mNumInstruments, m);
}

// ---- morph list ----

namespace {

// An entry whose module has no instrument also counts as ended, so that its slot can be reclaimed.
bool MorphHasEnded(const TSModul* m) { return m->mpInstr == nullptr || m->mpInstr->GetMorphStep() == 0.0f; }

}  // namespace

bool TConnectionManager::AddMorphing(TSModul* m) {
  if (m == nullptr) return false;
  // Makes StepMorphs skip its tick. A walk that has already passed its test goes on, which is why
  // the slots below are changed atomically.
  SetMorphBusy(true);
  // Free the slots of ended morphs whose step is still 0.
  const int32_t used = mNumMorphs.load(std::memory_order_acquire);
  for (int32_t i = 0; i < used; ++i) {
    TSModul* e = mMorphs[i].load(std::memory_order_acquire);
    // m's own entry is passed over so that it can be revived in place below. An entry marked ended
    // whose step is no longer 0 has been started again and keeps its slot.
    if (e == nullptr || e == m || mMorphEnded[i].load(std::memory_order_acquire) == 0 || !MorphHasEnded(e)) continue;
    // Frees the slot only if it still holds e; another thread may have emptied or reused it since
    // the load.
    if (mMorphs[i].compare_exchange_strong(e, nullptr, std::memory_order_acq_rel))
      mMorphEnded[i].store(0, std::memory_order_release);
  }
  bool ok = false;
  // The second attempt is for an entry that was found but vanished before its ended mark was
  // cleared. The retry then no longer finds it and claims a free slot instead.
  for (int32_t attempt = 0; attempt < 2 && !ok; ++attempt) {
    const int32_t n = mNumMorphs.load(std::memory_order_acquire);
    int32_t at = -1;
    for (int32_t i = 0; i < n && at < 0; ++i)
      if (mMorphs[i].load(std::memory_order_acquire) == m) at = i;
    if (at >= 0) {
      mMorphEnded[at].store(0, std::memory_order_release);
      ok = mMorphs[at].load(std::memory_order_acquire) == m;  // still there: revived
      continue;
    }
    // Tries all slots from the lowest, not just the used ones, so freed gaps are filled before the
    // high-water mark grows.
    for (int32_t i = 0; i < kMaxMorphs && at < 0; ++i) {
      TSModul* expected = nullptr;
      if (mMorphs[i].compare_exchange_strong(expected, m, std::memory_order_acq_rel)) at = i;
    }
    if (at < 0) break;  // full
    // A mark left by the slot's former entry would hide the new morph from IsMorphing,
    // GetMorphCount and GetMorph.
    mMorphEnded[at].store(0, std::memory_order_release);
    int32_t count = mNumMorphs.load(std::memory_order_acquire);
    // Raises the high-water mark but never lowers it. Claiming slot 4 with a count of 3 makes it
    // 5; a failed exchange reloads count, and the loop ends if another thread has already reached
    // 5 or more.
    while (count < at + 1 && !mNumMorphs.compare_exchange_weak(count, at + 1, std::memory_order_acq_rel)) {
    }
    // Another thread may have entered the same instrument meanwhile: the lower slot stays.
    for (int32_t i = 0; i < at; ++i) {
      if (mMorphs[i].load(std::memory_order_acquire) == m) {
        TSModul* mine = m;
        // Not a plain store: the slot may have been freed and claimed for a different instrument
        // in the meantime, and that entry must survive.
        mMorphs[at].compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
        break;
      }
    }
    ok = true;
  }
  SetMorphBusy(false);
  return ok;
}

void TConnectionManager::RemoveMorphing(TSModul* m) {
  if (m == nullptr) return;
  SetMorphBusy(true);
  const int32_t n = mNumMorphs.load(std::memory_order_acquire);
  // Runs on after a hit, so a duplicate entered by two threads at once goes too. The gap stays and
  // mNumMorphs is not reduced.
  for (int32_t i = 0; i < n; ++i) {
    TSModul* e = m;
    if (mMorphs[i].compare_exchange_strong(e, nullptr, std::memory_order_acq_rel))
      mMorphEnded[i].store(0, std::memory_order_release);
  }
  SetMorphBusy(false);
}

void TConnectionManager::ClearMorphing() {
  // Covers every slot rather than the used ones, because the high-water mark goes back to 0
  // afterwards.
  for (int32_t i = 0; i < kMaxMorphs; ++i) {
    mMorphs[i].store(nullptr, std::memory_order_release);
    mMorphEnded[i].store(0, std::memory_order_release);
  }
  mNumMorphs.store(0, std::memory_order_release);
  SetMorphBusy(false);
}

bool TConnectionManager::IsMorphing(const TSModul* m) const {
  if (m == nullptr) return false;
  const int32_t n = mNumMorphs.load(std::memory_order_acquire);
  for (int32_t i = 0; i < n; ++i)
    if (mMorphs[i].load(std::memory_order_acquire) == m && mMorphEnded[i].load(std::memory_order_acquire) == 0)
      return true;
  return false;
}

int32_t TConnectionManager::GetMorphCount() const {
  int32_t live = 0;
  const int32_t n = mNumMorphs.load(std::memory_order_acquire);
  for (int32_t i = 0; i < n; ++i)
    if (mMorphs[i].load(std::memory_order_acquire) != nullptr && mMorphEnded[i].load(std::memory_order_acquire) == 0)
      ++live;
  return live;
}

// k counts live entries, not slots. With slots {A, empty, B ended, C}, k = 1 gives C. A negative
// k, or one past the last live entry, gives null.
TSModul* TConnectionManager::GetMorph(int32_t k) const {
  const int32_t n = mNumMorphs.load(std::memory_order_acquire);
  for (int32_t i = 0; i < n; ++i) {
    TSModul* e = mMorphs[i].load(std::memory_order_acquire);
    if (e == nullptr || mMorphEnded[i].load(std::memory_order_acquire) != 0) continue;
    if (k-- == 0) return e;
  }
  return nullptr;
}

void TConnectionManager::StepMorphs() {
  // The tick is dropped, not made up later, so the audio thread does not wait for the list.
  if (IsMorphListLocked()) return;
  for (int32_t i = mNumMorphs.load(std::memory_order_acquire) - 1; i >= 0; --i) {
    TSModul* m = mMorphs[i].load(std::memory_order_acquire);
    if (m == nullptr || m->mpInstr == nullptr) continue;
    if (m->mpInstr->StepMorph()) mMorphEnded[i].store(1, std::memory_order_release);
  }
}

// ---- delivery ----

void TConnectionManager::DeliverValue(TSModul* sender, const TCtrlParam* param, float v) {
  IConnectionParams& p = GetConnectionParams();
  const int32_t id = p.GetConnectionId(param);
  v = std::clamp(v, 0.0f, 1.0f);
  for (int32_t i = 0; i < mNumModules; ++i) {
    TSModul* m = mModules[i];
    // A control that lists its own id must not have its position set by its own move.
    if (m == nullptr || m == sender) continue;
    TCtrlParam* params[2] = {m->mpCtrlParam, m->mpCtrlParam2};
    // Both parameters are checked on their own, and the index goes to SetPosition as the axis: 0
    // for mpCtrlParam, 1 for mpCtrlParam2.
    for (int32_t axis = 0; axis < 2; ++axis) {
      TCtrlParam* r = params[axis];
      if (r == nullptr || !p.HasReceiveList(r)) continue;
      // Caps the reported count at the 16 slots, so no slot index past the list is asked for.
      const int32_t n = std::min(p.GetReceiveCount(r), IConnectionParams::kListSlots);
      for (int32_t k = 0; k < n; ++k)
        if (p.GetReceiveId(r, k) == id) p.SetPosition(r, v, axis);
    }
  }
}

void TConnectionManager::DeliverInternalMidi(TSModul* sender, int32_t kind, int32_t number, float value) {
  IConnectionParams& p = GetConnectionParams();
  if (sender == nullptr || !p.IsInternalMidiSendOn(sender)) return;
  // A receiver's reaction may send MIDI on (mutual receivers, an instrument that receives its
  // own output): a sender whose delivery is already running on this thread sends nothing.
  ScopedDelivery<InternalMidiTag> chain(sender);
  if (!chain.Entered()) return;
  const int32_t id = p.GetConnectionId(sender->mpCtrlParam);
  // A copy: a receiver's reaction may change the table.
  TSModul* table[kMaxInstruments];
  const int32_t count = mNumInstruments;
  std::copy(mInstruments, mInstruments + count, table);
  for (int32_t i = 0; i < count; ++i) {
    TSModul* r = table[i];
    // The sender's own table entry is served without consulting its list. The continue then
    // prevents a second delivery when that list also holds its own id.
    if (r == sender) {
      p.ReceiveInternalMidi(r, kind, number, value);
      continue;
    }
    TCtrlParam* list = r != nullptr ? r->mpCtrlParam : nullptr;
    if (list == nullptr || !p.HasReceiveList(list)) continue;
    for (int32_t k = 0; k < IConnectionParams::kListSlots; ++k) {
      const int32_t rid = p.GetReceiveId(list, k);
      // A sender without an id has -1, the same value as a free slot, so the sign test keeps it
      // from matching every gap.
      if (rid >= 0 && rid == id) p.ReceiveInternalMidi(r, kind, number, value);
    }
  }
}

// ---- ids ----

void TConnectionManager::CollectInstruments(TSModul* module, std::vector<TSModul*>& out) const {
  if (module == nullptr) return;
  module->Walk([&out](TSModul* m) {
    // out is not cleared first, and entries it already holds count towards the limit. Instruments
    // beyond the limit are left out without notice.
    if (m->mType == kTypeInstrument && m->mpInstr != nullptr && out.size() < kMaxCollected) out.push_back(m);
    return true;
  });
}

// start is the floor of the result: with start 0, ids -1, 4 and 9 give 9, and a structure without
// ids gives 0.
int32_t TConnectionManager::FindHighestConnectionId(TSModul* module, int32_t start) const {
  IConnectionParams& p = GetConnectionParams();
  int32_t highest = start;
  if (module == nullptr) return highest;
  module->Walk([&](TSModul* m) {
    if (m->mpCtrlParam != nullptr) highest = std::max(highest, p.GetConnectionId(m->mpCtrlParam));
    if (m->mpCtrlParam2 != nullptr) highest = std::max(highest, p.GetConnectionId(m->mpCtrlParam2));
    return true;
  });
  return highest;
}

void TConnectionManager::PrepareAfterLoad() {
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  if (root == nullptr) return;
  // One past the highest id in use, so an id handed out next cannot equal one that was loaded:
  // highest 9 gives 10.
  mNextConnectionId = FindHighestConnectionId(root, 0) + 1;
  PurgeStaleIds(root);
  mCounterWord = 0;
}

void TConnectionManager::DropEmptyList(TSModul* m, TCtrlParam* param) {
  IConnectionParams& p = GetConnectionParams();
  // To be called after ids were taken out: a list that still has ids stays as it is.
  if (param == nullptr || !p.HasReceiveList(param) || p.GetReceiveCount(param) > 0) return;
  p.DeleteReceiveList(param);
  RemoveConnection(m);
}

void TConnectionManager::PurgeStaleIds(TSModul* module) { PurgeWalk(module, 0); }

void TConnectionManager::PurgeWalk(TSModul* module, int32_t depth) {
  // The depth limit bounds the recursion; levels below it are left untouched.
  if (module == nullptr || depth > TSModul::kMaxWalkDepth) return;
  IConnectionParams& p = GetConnectionParams();
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* c = module->mppChild[i];
    TCtrlParam* list = c->mpCtrlParam;
    if (list != nullptr && p.HasReceiveList(list)) {
      // Stale ids are gathered first and removed afterwards, so the list does not change while its
      // slots are read. An id held in two slots is looked up and removed once.
      std::vector<int32_t> stale;
      for (int32_t k = 0; k < IConnectionParams::kListSlots; ++k) {
        const int32_t id = p.GetReceiveId(list, k);
        if (id < 0 || std::find(stale.begin(), stale.end(), id) != stale.end()) continue;
        // The search starts at the ensemble's root, not at the module being purged, so an id whose
        // sender lies outside this subtree is kept.
        if (root == nullptr || root->FindByCtrlId(id) == nullptr) stale.push_back(id);
      }
      for (int32_t id : stale) p.RemoveConnectionIdUndoable(mpEnsemble, c, id);
      DropEmptyList(c, list);
    }
    if (c->IsStructureParent()) PurgeWalk(c, depth + 1);
  }
}

void TConnectionManager::RemoveIdEverywhere(TSModul* module, int32_t id, bool undoable) {
  RemoveIdWalk(module, id, undoable, 0);
}

void TConnectionManager::RemoveIdWalk(TSModul* module, int32_t id, bool undoable, int32_t depth) {
  if (module == nullptr || depth > TSModul::kMaxWalkDepth) return;
  IConnectionParams& p = GetConnectionParams();
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* c = module->mppChild[i];
    TCtrlParam* list = c->mpCtrlParam;
    // Asking first keeps modules that do not list the id out of the removal, and so out of the
    // undo path.
    if (ListHolds(p, list, id)) {
      if (undoable) {
        p.RemoveConnectionIdUndoable(mpEnsemble, c, id);
      } else {
        p.RemoveConnectionId(list, id);
      }
      DropEmptyList(c, list);
    }
    if (c->IsStructureParent()) RemoveIdWalk(c, id, undoable, depth + 1);
  }
}

// Gives the parameter a fresh id and carries its receivers along. If 5 becomes 12, a receiver
// listing {3, 5} lists {3, 12}. Only receivers in the table are reached, so they must have been
// entered before.
void TConnectionManager::ChangeId(TSModul* module, TCtrlParam* param) {
  IConnectionParams& p = GetConnectionParams();
  const int32_t oldId = p.GetConnectionId(param);
  const int32_t newId = ++mNextConnectionId;
  // Receivers listing the old id now list the new one.
  const bool instrument = module->mType == kTypeInstrument;
  // An instrument's receivers are sought among the instruments, those of other modules in the
  // module table, matching the two delivery paths.
  const int32_t count = instrument ? mNumInstruments : mNumModules;
  for (int32_t i = 0; i < count; ++i) {
    TSModul* r = instrument ? mInstruments[i] : mModules[i];
    for (TCtrlParam* rp : {r->mpCtrlParam, r->mpCtrlParam2}) {
      // Without the sign test, a parameter that had no id yet would match the free slots, which
      // read -1.
      if (rp != nullptr && oldId >= 0 && ListHolds(p, rp, oldId)) p.ReplaceReceiveId(rp, oldId, newId);
    }
  }
  p.SetConnectionId(param, newId);
}

void TConnectionManager::RenumberIds(TSModul* module) { RenumberWalk(module, 0); }

// Renumbers what lies below the module; the module's own ids stay as they are.
void TConnectionManager::RenumberWalk(TSModul* module, int32_t depth) {
  if (module == nullptr || depth > TSModul::kMaxWalkDepth) return;
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* c = module->mppChild[i];
    if (c->mpCtrlParam != nullptr) ChangeId(c, c->mpCtrlParam);
    if (c->mpCtrlParam2 != nullptr) ChangeId(c, c->mpCtrlParam2);
    if (c->IsStructureParent()) RenumberWalk(c, depth + 1);
  }
}

// Turns channel-based internal MIDI into id connections. If A carries the old flag and sends on 3,
// each collected instrument receiving on 3 gets A's id, A itself included, and A's MIDI output is
// switched off. The flags are cleared at the end, so a second run finds nothing to convert.
void TConnectionManager::ConvertLegacyInternalMidi() {
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  std::vector<TSModul*> all;
  CollectInstruments(root, all);
  for (TSModul* a : all) {
    if (a->mpInstr->GetLegacyInternalMidi() == 0) continue;
    a->mpInstr->SetMidiOutActive(0);
    for (TSModul* b : all)
      if (b->mpInstr->GetReceiveChannel() == a->mpInstr->GetSendChannel()) ConnectInstruments(a, b);
  }
  for (TSModul* a : all) a->mpInstr->SetLegacyInternalMidi(0);
}

bool TConnectionManager::ConnectInstruments(TSModul* from, TSModul* to) {
  if (from == nullptr || to == nullptr || from->mpCtrlParam == nullptr || to->mpCtrlParam == nullptr) return false;
  IConnectionParams& p = GetConnectionParams();
  const int32_t id = p.GetConnectionId(from->mpCtrlParam);
  if (id < 0) return false;
  // Connecting twice takes no second slot, but the send flag and the table entry are still
  // renewed.
  if (!ListHolds(p, to->mpCtrlParam, id)) {
    // Works on a copy, so when all 16 slots are taken the receiver's list and the sender's flag
    // remain unchanged.
    IConnectionParams::ReceiveList list = p.GetReceiveList(to->mpCtrlParam);
    if (!AppendReceiveId(list, id)) return false;
    p.SetReceiveList(to->mpCtrlParam, list);
  }
  p.SetSendsInternal(from->mpCtrlParam, 1);
  AddConnection(to);
  return true;
}

// ---- OSC ----

int32_t TConnectionManager::OnOscMessage(void* context, const OscMessageView& message) {
  // A static entry, since the port takes a plain function; context is the manager that StartOsc
  // passed as this.
  return context != nullptr ? static_cast<TConnectionManager*>(context)->DispatchOsc(message) : 0;
}

IOscPort* EnsembleOscPort(TEnsemble* ensemble) {
  const EnsembleHooks& hooks = GetEnsembleHooks();
  TOSCPortManager* manager = ensemble != nullptr ? ensemble->GetOscPortManager() : nullptr;
  return manager != nullptr && hooks.oscPortOf != nullptr ? hooks.oscPortOf(manager) : nullptr;
}

bool TConnectionManager::StartOsc() {
  IOscPort* port = EnsembleOscPort(mpEnsemble);
  if (port == nullptr) return false;
  // Stopping first also takes this manager off the listener list, so a restart does not register
  // it twice.
  if (port->IsRunning()) StopOscListening();
  // Started before registering, so a port that fails to open leaves no listener behind.
  if (!port->Start()) return false;
  port->AddMessageListener(&TConnectionManager::OnOscMessage, this);
  return true;
}

void TConnectionManager::StopOscListening() {
  IOscPort* port = EnsembleOscPort(mpEnsemble);
  if (port == nullptr) return;
  port->CloseSocket();
  port->RemoveMessageListener(&TConnectionManager::OnOscMessage, this);
}

void TConnectionManager::SetOscAudioRunning(bool on) {
  if (IOscPort* port = EnsembleOscPort(mpEnsemble)) port->SetAudioRunning(on);
}

// Looked up on each call, so services installed later take effect at once. Until then the shared
// default object answers, and the forwarding methods need no null test.
IOscServices& TConnectionManager::OscBridge::S() {
  static IOscServices none;
  return m_.mpOscServices != nullptr ? *m_.mpOscServices : none;
}

IAudioEngine* TConnectionManager::OscBridge::GetEngine() {
  return m_.mpEnsemble != nullptr ? m_.mpEnsemble->GetEngine() : nullptr;
}

// Without an ensemble or an owner, audio counts as stopped.
bool TConnectionManager::OscBridge::IsAudioRunning() {
  IEnsembleOwner* owner = m_.mpEnsemble != nullptr ? m_.mpEnsemble->GetOwner() : nullptr;
  return owner != nullptr && owner->IsAudioRunning();
}

void TConnectionManager::OscBridge::UpdateToolbox() {
  if (IEnsembleOwner* owner = m_.mpEnsemble != nullptr ? m_.mpEnsemble->GetOwner() : nullptr) owner->UpdateToolbox();
}
