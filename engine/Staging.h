// Staging: the writes a rebuild makes to memories that a running audio thread reads (new layouts,
// fan-out edits, input links) are held here and applied by the audio thread at a block start,
// with pointer stores only. Edits of live memories outside a rebuild are staged in a set of their
// own and handed over the same way, so no edit holds the bridge lock while audio runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "structure/EngineTypes.h"

struct TModulMem;
class TAudioEngine;
class TSModul;

class StagedChanges {
 public:
  explicit StagedChanges(TAudioEngine* engine) : mpEngine(engine) {}
  // Frees what was staged and never applied, or the husks of an applied set still held.
  ~StagedChanges();
  StagedChanges(const StagedChanges&) = delete;
  StagedChanges& operator=(const StagedChanges&) = delete;

  TAudioEngine* GetEngine() const { return mpEngine; }

  // GUI thread. The payload replaces the stable record's layout when the set is applied; an
  // earlier payload of the same record in this set is freed. The payload takes over the fan-out
  // shadow and the logged links of the record (they belong to the old layout's lists and links).
  // False (payload freed) when the payload could not be readied.
  bool StageExchange(TModulMem* stable, TModulMem* payload, int32_t typeId);
  // GUI thread: the lists to edit in place of the live record's (a copy made on first use); null
  // when out of memory.
  TModulMem* FanOutShadow(TModulMem* live);
  // GUI thread: a memory made by this rebuild. Nothing live reads it before the set is applied,
  // so its own links and lists are written directly.
  void MarkFresh(const TModulMem* mem) { mFresh.insert(mem); }
  bool IsFresh(const TModulMem* mem) const { return mFresh.count(mem) != 0; }
  // GUI thread: the live record's input link `index` becomes `link` when the set is applied.
  void StageLink(TModulMem* live, int32_t index, float* link);
  // The link as the applied set will have it.
  float* GetLink(const TModulMem* live, int32_t index) const;
  // GUI thread: the live record's owner becomes `owner` when the set is applied.
  void StageOwner(TModulMem* live, TSModul* owner) { mOwners.push_back({live, owner}); }

  // Audio thread at a block start, or the GUI thread while no block is in flight: exchanges,
  // fan-out shadows, then links. No allocation, no lock.
  void Apply();
  // GUI thread, after the acknowledgment: frees the husks (payloads holding the old layouts,
  // shadow records holding the old lists) and clears the records' staging marks.
  void Release();

  bool IsApplied() const { return mApplied; }
  int32_t GetExchangeCount() const { return static_cast<int32_t>(mExchanges.size()); }
  int32_t GetShadowCount() const { return static_cast<int32_t>(mShadows.size()); }
  int32_t GetLinkCount() const { return static_cast<int32_t>(mLinks.size()); }
  bool IsEmpty() const { return mExchanges.empty() && mShadows.empty() && mLinks.empty() && mOwners.empty(); }

 private:
  // The payload's cells are carried from the live record when staged, so the rebuild computes
  // from them; the audio thread writes the live record until the swap. At the swap every
  // carried cell the rebuild left as it was takes the live record's value then.
  struct Exchange {
    TModulMem* stable = nullptr;
    TModulMem* payload = nullptr;
    int32_t cells = 0;               // carry range, over the live record and the payload
    int32_t voices = 0;
    std::vector<uint32_t> carried;   // per cell and voice: the bits the payload got from live
    std::vector<uint8_t> fromLive;   // 1: the payload's value came from the live record
  };
  // Fills the carry record of e, whose payload was readied from `src` (the live record, or the
  // payload of `earlier`).
  static void NoteCarried(Exchange& e, const TModulMem* src, const Exchange* earlier, int32_t typeId);
  // Audio thread, before the swap.
  static void CarryLive(const Exchange& e);
  struct Link {
    TModulMem* mem;          // null: dropped (its record got a payload)
    int32_t index;
    float* link;
  };
  struct Owner {
    TModulMem* mem;
    TSModul* owner;
  };
  struct LinkKey {
    const TModulMem* mem;
    int32_t index;
    bool operator==(const LinkKey& o) const { return mem == o.mem && index == o.index; }
  };
  struct LinkKeyHash {
    std::size_t operator()(const LinkKey& k) const {
      return std::hash<const void*>()(k.mem) ^ (static_cast<std::size_t>(k.index) * 0x9E3779B97F4A7C15ull);
    }
  };
  // Frees the payloads and shadow records and clears the records' staging marks.
  void FreeHeld();

  TAudioEngine* mpEngine;
  std::vector<Exchange> mExchanges;
  std::vector<TModulMem*> mShadows;   // live records whose mpFanShadow is staged
  std::vector<Link> mLinks;
  std::vector<Owner> mOwners;
  std::unordered_map<LinkKey, std::size_t, LinkKeyHash> mLinkIndex;
  std::unordered_set<const TModulMem*> mFresh;
  bool mApplied = false;
  bool mReleased = false;
};

// GUI thread: the set a rebuild is staging into (null: none). Edits of memories of the set's
// engine go to the set while it is open.
void SetOpenStage(StagedChanges* stage);
// The open set if mem belongs to its engine, else null.
StagedChanges* GetOpenStageFor(const TModulMem* mem);

// The bridge lock held by a rebuild that writes live memories at once (audio stopped). While this
// thread holds it, LiveEdit writes at once.
class BridgeHold {
 public:
  BridgeHold() = default;
  ~BridgeHold() { Unlock(); }
  BridgeHold(const BridgeHold&) = delete;
  BridgeHold& operator=(const BridgeHold&) = delete;
  void Lock(std::mutex& bridge);
  void Unlock();
  bool IsHeld() const { return mpBridge != nullptr; }

 private:
  std::mutex* mpBridge = nullptr;
};

// An edit of a live memory outside a rebuild. While audio runs and the calling thread is not the
// audio thread, Stage() is a set of the edit's own: the edit goes there, and the destructor hands
// the set to the audio thread at its next block start and returns once it has been applied (the
// blocks go on meanwhile). Otherwise Stage() is null and the edit writes the memory at once.
// Memories the open rebuild made itself are written at once: nothing live reads them yet.
class LiveEdit {
 public:
  explicit LiveEdit(const TModulMem* mem);
  ~LiveEdit();
  LiveEdit(const LiveEdit&) = delete;
  LiveEdit& operator=(const LiveEdit&) = delete;
  StagedChanges* Stage() const { return mpStage.get(); }

 private:
  std::unique_ptr<StagedChanges> mpStage;
};

// The owner of a memory handed to the ensemble's release list. While audio runs (and the calling
// thread is neither the audio thread nor a holder of the bridge lock) it is cleared with the set
// of the open rebuild, or else of the next one, so the release costs no hand-over of its own:
// true, and the module must outlive that rebuild. Otherwise it is cleared at once: false. Either
// way the next rebuild removes the pairs aimed at the memory before it is freed.
bool ReleaseOwnerWithNextImage(TModulMem* mem);

// Runs edit(lists) on the fan-out lists a GUI edit of mem must change: the payload's when the
// record has one, the open set's shadow, or the record's own through a LiveEdit. `fallback`
// when the shadow cannot be made.
template <typename R, typename Edit>
R EditFanOut(TModulMem* mem, R fallback, Edit&& edit);

// ---- implementation of the template ----
TModulMem* StagedFanOutTarget(TModulMem* mem, bool& outOfMemory);

template <typename R, typename Edit>
R EditFanOut(TModulMem* mem, R fallback, Edit&& edit) {
  if (mem == nullptr) return fallback;
  bool failed = false;
  if (TModulMem* target = StagedFanOutTarget(mem, failed)) return edit(target);
  if (failed) return fallback;
  LiveEdit live(mem);
  if (StagedChanges* stage = live.Stage()) {
    TModulMem* shadow = stage->FanOutShadow(mem);
    return shadow != nullptr ? edit(shadow) : fallback;
  }
  return edit(mem);
}

// The record whose fan-out lists a GUI read of mem sees: payload, shadow, or the record itself.
const TModulMem* FanOutView(const TModulMem* mem);

// GUI-side fan-out removals through EditFanOut; an edit that would remove nothing makes no
// shadow and takes no lock. They answer the number of pairs removed.
int32_t StagedRemoveFanOut(TModulMem* mem, EventRoutine routine, TModulMem* dest);
int32_t StagedRemoveFanOutTarget(TModulMem* mem, TModulMem* dest);
// Removes every pair aimed at one of the memories of dests.
int32_t StagedRemoveFanOutTargets(TModulMem* mem, const std::unordered_set<const TModulMem*>& dests);
// Empties list k.
void StagedDropFanOutList(TModulMem* mem, int32_t k);
