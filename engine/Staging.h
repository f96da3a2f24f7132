// Staging: the writes a rebuild makes to memories that a running audio thread reads (new layouts,
// fan-out edits, input links) are held here and applied by the audio thread at a block start,
// with pointer stores only. Edits the audio thread may see that are not staged take the bridge
// lock for their length.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "structure/EngineTypes.h"

struct TModulMem;
class TAudioEngine;

class StagedChanges {
 public:
  explicit StagedChanges(TAudioEngine* engine) : mpEngine(engine) {}
  // Frees what was staged and never applied, or the husks of an applied set not yet released.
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
  bool IsEmpty() const { return mExchanges.empty() && mShadows.empty() && mLinks.empty(); }

 private:
  struct Exchange {
    TModulMem* stable;
    TModulMem* payload;
  };
  struct Link {
    TModulMem* mem;          // null: dropped (its record got a payload)
    int32_t index;
    float* link;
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
// thread holds it, LiveEditLock does not lock again.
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

// Holds the bridge lock of mem's engine while audio runs and the calling thread is not the audio
// thread (nor holds the lock already); otherwise nothing. For edits the audio thread may see that
// are not staged: memories of the open set's rebuild that it made itself need none.
class LiveEditLock {
 public:
  explicit LiveEditLock(const TModulMem* mem);
  LiveEditLock(const LiveEditLock&) = delete;
  LiveEditLock& operator=(const LiveEditLock&) = delete;
  bool IsHeld() const { return mLock.owns_lock(); }

 private:
  std::unique_lock<std::mutex> mLock;
};

// Runs edit(lists) on the fan-out lists a GUI edit of mem must change: the payload's when the
// record has one, the open set's shadow, or the record's own under a LiveEditLock. `fallback`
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
  LiveEditLock lock(mem);
  return edit(mem);
}

// The record whose fan-out lists a GUI read of mem sees: payload, shadow, or the record itself.
const TModulMem* FanOutView(const TModulMem* mem);

// GUI-side fan-out removals through EditFanOut; an edit that would remove nothing makes no
// shadow and takes no lock. They answer the number of pairs removed.
int32_t StagedRemoveFanOut(TModulMem* mem, EventRoutine routine, TModulMem* dest);
int32_t StagedRemoveFanOutTarget(TModulMem* mem, TModulMem* dest);
// Empties list k.
void StagedDropFanOutList(TModulMem* mem, int32_t k);
