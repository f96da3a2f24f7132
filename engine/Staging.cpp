// Staging of a rebuild's writes to live memories, and the lock for unstaged live edits.
#include "engine/Staging.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TSModul.h"

namespace {

StagedChanges* gOpenStage = nullptr;  // GUI thread only
// The bridge this thread holds through BridgeHold. It is compared with the lock of the memory's
// own engine, so holding another engine's bridge does not permit direct writes.
thread_local std::mutex* tHeldBridge = nullptr;

// The engine is found through the owner, so a memory whose mpMod has been cleared has none.
TAudioEngine* EngineOf(const TModulMem* mem) {
  const TSModul* owner = mem != nullptr ? mem->mpMod : nullptr;
  return owner != nullptr ? GetAudioEngine(owner->mpEnsemble) : nullptr;
}

// Whether any pair of the lists matches pred(handler, dest).
template <typename Pred>
bool AnyPair(const TModulMem* m, Pred pred) {
  if (m == nullptr || m->mpNumDest == nullptr) return false;
  for (int32_t k = 0; k < m->mNumFanOut; ++k)
    for (int32_t i = 0; i < m->mpNumDest[k]; ++i)
      if (pred(m->mppHandler[k][i], m->mppDest[k][i])) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the set

StagedChanges::~StagedChanges() {
  // Never applied: the payloads and shadows hold the new layouts and lists, and nothing live
  // points at them. Applied: they hold the old ones.
  if (!mReleased) FreeHeld();
}

bool StagedChanges::StageExchange(TModulMem* stable, TModulMem* payload, int32_t typeId) {
  if (stable == nullptr || payload == nullptr) return false;
  // The layout the rebuild has made so far: an earlier payload, else the live record. Its lists
  // are the shadow's when there is one, and its links are the logged ones.
  const TModulMem* src = BuildMem(stable);
  // Once a payload exists, fan-out edits go straight into it, so a shadow counts only while the
  // source is still the live record.
  const TModulMem* fanSrc = src == stable && stable->mpFanShadow != nullptr ? stable->mpFanShadow : src;
  if (!PrepareStagedPayload(src, fanSrc, payload, typeId)) {
    FreeModulMem(payload);
    return false;
  }
  // A logged link is kept only if its index still means the same input, which takes an equal input
  // count and voice layout; otherwise it is dropped.
  const bool sameLinks = stable->mNumIn == payload->mNumIn && SameVoiceLayout(stable, payload);
  if (src == stable) {
    for (Link& l : mLinks) {
      if (l.mem != stable) continue;
      if (sameLinks && l.index >= 0 && l.index < payload->mNumIn) payload->mppIn[l.index] = l.link;
      mLinkIndex.erase(LinkKey{stable, l.index});
      // The entry is blanked, not erased, because mLinkIndex stores positions in mLinks and
      // erasing would shift the later ones.
      l.mem = nullptr;
    }
  }
  if (stable->mpFanShadow != nullptr) {
    FreeModulMem(stable->mpFanShadow);
    stable->mpFanShadow = nullptr;
    mShadows.erase(std::remove(mShadows.begin(), mShadows.end(), stable), mShadows.end());
  }
  for (Exchange& e : mExchanges) {
    if (e.stable != stable) continue;
    Exchange next;
    next.stable = stable;
    next.payload = payload;
    // This must come before the free below: src and e.payload are the earlier payload, and its
    // cells are compared here.
    NoteCarried(next, src, &e, typeId);
    FreeModulMem(e.payload);
    e = std::move(next);
    stable->mpPending = payload;
    return true;
  }
  Exchange e;
  e.stable = stable;
  e.payload = payload;
  NoteCarried(e, src, nullptr, typeId);
  mExchanges.push_back(std::move(e));
  stable->mpPending = payload;
  return true;
}

// Records, for each cell and voice in the carry range, the bits the payload starts with and
// whether they stem from the live record. CarryLive later uses both to tell untouched cells from
// those the rebuild has set.
void StagedChanges::NoteCarried(Exchange& e, const TModulMem* src, const Exchange* earlier, int32_t typeId) {
  const CarryRange r = CarryRangeOf(e.stable, e.payload, typeId);
  e.cells = r.cells;
  e.voices = r.voices;
  const std::size_t n = static_cast<std::size_t>(r.cells) * static_cast<std::size_t>(r.voices);
  e.carried.assign(n, 0);
  e.fromLive.assign(n, 0);
  // Through an earlier payload, a cell still comes from live when that payload got it from live,
  // the rebuild has not changed it there, and this payload got it from that one.
  const CarryRange via = earlier != nullptr ? CarryRangeOf(src, e.payload, typeId) : r;
  for (int32_t k = 0; k < r.cells; ++k) {
    for (int32_t v = 0; v < r.voices; ++v) {
      const std::size_t i = static_cast<std::size_t>(k) * r.voices + v;
      // Bits are compared instead of floats, so a NaN equals itself and 0 differs from -0.
      e.carried[i] = std::bit_cast<uint32_t>(e.payload->GetCellValue(k, v));
      bool live = k < via.cells && v < via.voices;
      if (live && earlier != nullptr) {
        live = k < earlier->cells && v < earlier->voices;
        if (live) {
          // The earlier payload may have another voice count, hence its own stride: cell 1, voice
          // 2 is slot 5 with 3 voices but slot 8 with 6.
          const std::size_t j = static_cast<std::size_t>(k) * earlier->voices + v;
          live = earlier->fromLive[j] != 0 &&
                 std::bit_cast<uint32_t>(earlier->payload->GetCellValue(k, v)) == earlier->carried[j];
        }
      }
      e.fromLive[i] = live && IsCarriedCell(e.stable, e.payload, typeId, k) ? 1 : 0;
    }
  }
}

// Refreshes cells that went on changing in the live record after staging. If 7.0 was carried and
// live now holds 7.5, the payload takes 7.5; if the rebuild wrote 3.0 there, 3.0 stays. A rebuild
// that writes the very bits it was given counts as not having changed the cell.
void StagedChanges::CarryLive(const Exchange& e) {
  for (int32_t k = 0; k < e.cells; ++k) {
    for (int32_t v = 0; v < e.voices; ++v) {
      const std::size_t i = static_cast<std::size_t>(k) * e.voices + v;
      if (e.fromLive[i] == 0 || std::bit_cast<uint32_t>(e.payload->GetCellValue(k, v)) != e.carried[i]) continue;
      e.payload->SetCellValue(k, v, e.stable->GetCellValue(k, v));
    }
  }
}

TModulMem* StagedChanges::FanOutShadow(TModulMem* live) {
  if (live == nullptr) return nullptr;
  if (live->mpFanShadow != nullptr) return live->mpFanShadow;
  TModulMem* shadow = CopyFanOutRecord(live);
  if (shadow == nullptr) return nullptr;
  live->mpFanShadow = shadow;
  mShadows.push_back(live);
  return shadow;
}

// Keeps one entry per record and index, so the last staged link wins.
void StagedChanges::StageLink(TModulMem* live, int32_t index, float* link) {
  const LinkKey key{live, index};
  if (auto it = mLinkIndex.find(key); it != mLinkIndex.end()) {
    mLinks[it->second].link = link;
    return;
  }
  mLinkIndex.emplace(key, mLinks.size());
  mLinks.push_back({live, index, link});
}

// The fallback reads mppIn without a range check, so index must be a valid input of the live
// record.
float* StagedChanges::GetLink(const TModulMem* live, int32_t index) const {
  if (auto it = mLinkIndex.find(LinkKey{live, index}); it != mLinkIndex.end()) return mLinks[it->second].link;
  return live->mppIn[index];
}

void StagedChanges::Apply() {
  if (mApplied) return;
  for (Exchange& e : mExchanges) {
    // The carry has to precede the swap, after which the stable record no longer holds the old
    // cells.
    CarryLive(e);
    SwapStagedLayout(e.stable, e.payload);
  }
  for (TModulMem* live : mShadows) SwapFanOutLists(live, live->mpFanShadow);
  // Links follow the exchanges, so the index is checked against, and written into, the layout the
  // record has by then.
  for (const Link& l : mLinks)
    if (l.mem != nullptr && l.index >= 0 && l.index < l.mem->mNumIn) l.mem->mppIn[l.index] = l.link;
  for (const Owner& o : mOwners) o.mem->mpMod = o.owner;
  mApplied = true;
}

// Writes through the stable and shadowed records, so these must outlive the set. Setting mReleased
// keeps the destructor from freeing a second time.
void StagedChanges::FreeHeld() {
  for (Exchange& e : mExchanges) {
    e.stable->mpPending = nullptr;
    FreeModulMem(e.payload);
  }
  for (TModulMem* live : mShadows) {
    FreeModulMem(live->mpFanShadow);
    live->mpFanShadow = nullptr;
  }
  mExchanges.clear();
  mShadows.clear();
  mLinks.clear();
  mLinkIndex.clear();
  mOwners.clear();
  mReleased = true;
}

void StagedChanges::Release() {
  if (mApplied && !mReleased) FreeHeld();
}

// ---------------------------------------------------------------- the open set

void SetOpenStage(StagedChanges* stage) { gOpenStage = stage; }

// Engines are compared even when null, so an ownerless memory matches a set made without an
// engine.
StagedChanges* GetOpenStageFor(const TModulMem* mem) {
  if (gOpenStage == nullptr || mem == nullptr || gOpenStage->IsFresh(mem)) return nullptr;
  return EngineOf(mem) == gOpenStage->GetEngine() ? gOpenStage : nullptr;
}

// A null result has two meanings: with outOfMemory false no set is open for mem and the caller
// goes on to a LiveEdit; with it true the edit is given up.
TModulMem* StagedFanOutTarget(TModulMem* mem, bool& outOfMemory) {
  outOfMemory = false;
  if (mem->mpPending != nullptr) return mem->mpPending;
  StagedChanges* stage = GetOpenStageFor(mem);
  if (stage == nullptr) return nullptr;
  TModulMem* shadow = stage->FanOutShadow(mem);
  outOfMemory = shadow == nullptr;
  return shadow;
}

const TModulMem* FanOutView(const TModulMem* mem) {
  if (mem == nullptr) return nullptr;
  if (mem->mpPending != nullptr) return mem->mpPending;
  if (mem->mpFanShadow != nullptr) return mem->mpFanShadow;
  return mem;
}

int32_t StagedRemoveFanOut(TModulMem* mem, EventRoutine routine, TModulMem* dest) {
  if (!AnyPair(FanOutView(mem), [&](EventRoutine h, const TModulMem* d) { return h == routine && d == dest; }))
    return 0;
  return EditFanOut(mem, 0, [&](TModulMem* t) { return RemoveFanOut(t, routine, dest); });
}

int32_t StagedRemoveFanOutTarget(TModulMem* mem, TModulMem* dest) {
  if (!AnyPair(FanOutView(mem), [&](EventRoutine, const TModulMem* d) { return d == dest; })) return 0;
  return EditFanOut(mem, 0, [&](TModulMem* t) { return RemoveFanOutTarget(t, dest); });
}

int32_t StagedRemoveFanOutTargets(TModulMem* mem, const std::unordered_set<const TModulMem*>& dests) {
  if (dests.empty()) return 0;
  // The dests the lists aim at, so that an edit is made only where there is one.
  std::vector<TModulMem*> aimed;
  // Returning false makes AnyPair visit every pair. The targets are gathered first because the
  // removals alter the lists being walked.
  AnyPair(FanOutView(mem), [&](EventRoutine, TModulMem* d) {
    if (dests.count(d) != 0 && std::find(aimed.begin(), aimed.end(), d) == aimed.end()) aimed.push_back(d);
    return false;
  });
  if (aimed.empty()) return 0;
  return EditFanOut(mem, 0, [&](TModulMem* t) {
    int32_t removed = 0;
    for (TModulMem* d : aimed) removed += RemoveFanOutTarget(t, d);
    return removed;
  });
}

void StagedDropFanOutList(TModulMem* mem, int32_t k) {
  const TModulMem* v = FanOutView(mem);
  if (v == nullptr || v->mpNumDest == nullptr || k < 0 || k >= v->mNumFanOut || v->mpNumDest[k] == 0) return;
  EditFanOut(mem, 0, [k](TModulMem* t) {
    // The checks are repeated because the edit runs on whichever record EditFanOut picks.
    if (t->mpNumDest == nullptr || k >= t->mNumFanOut) return 0;
    for (int32_t i = 0; i < t->mpNumDest[k]; ++i) {
      t->mppHandler[k][i] = nullptr;
      t->mppDest[k][i] = nullptr;
    }
    t->mpNumDest[k] = 0;
    return 0;
  });
}

// ---------------------------------------------------------------- unstaged live edits

void BridgeHold::Lock(std::mutex& bridge) {
  // Lets go of any earlier bridge first; locking a std::mutex this thread already holds is
  // undefined.
  Unlock();
  bridge.lock();
  mpBridge = &bridge;
  tHeldBridge = mpBridge;
}

// Must run on the thread that locked, both for the mutex and because tHeldBridge is per thread.
void BridgeHold::Unlock() {
  if (mpBridge == nullptr) return;
  tHeldBridge = nullptr;
  mpBridge->unlock();
  mpBridge = nullptr;
}

bool ReleaseOwnerWithNextImage(TModulMem* mem) {
  if (mem == nullptr) return false;
  // Looked up before mpMod is cleared, since the engine is reached through the owner.
  TAudioEngine* engine = EngineOf(mem);
  const bool fresh = gOpenStage != nullptr && gOpenStage->IsFresh(mem);
  if (fresh || engine == nullptr || !engine->IsOffAudioThread() || tHeldBridge == &engine->GetBridgeLock()) {
    mem->mpMod = nullptr;
    if (engine != nullptr) engine->NoteReleased(mem, false);
    return false;
  }
  if (StagedChanges* open = GetOpenStageFor(mem)) {
    open->StageOwner(mem, nullptr);
    engine->NoteReleased(mem, false);
  } else {
    // With no set open nothing is logged here; the true flag leaves the clearing to the engine's
    // next set.
    engine->NoteReleased(mem, true);
  }
  return true;
}

LiveEdit::LiveEdit(const TModulMem* mem) {
  if (gOpenStage != nullptr && gOpenStage->IsFresh(mem)) return;
  TAudioEngine* engine = EngineOf(mem);
  if (engine == nullptr || !engine->IsOffAudioThread() || tHeldBridge == &engine->GetBridgeLock()) return;
  mpStage = std::make_unique<StagedChanges>(engine);
}

LiveEdit::~LiveEdit() {
  // The set is only lent to the engine. Once the call returns, mpStage's own destruction frees the
  // replaced lists.
  if (mpStage) mpStage->GetEngine()->PublishLiveEdit(mpStage.get());
}
