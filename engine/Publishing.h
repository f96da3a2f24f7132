// Publishing: hands a rebuilt engine image to the running audio thread at a block boundary, with
// acknowledgment, a locked fallback when the audio thread has stopped, and deferred release.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/AudioLoop.h"
#include "engine/ProcessList.h"

struct TModulMem;
class StagedChanges;

// What one block ticks: the process list with its control-rate lists, the per-tick code built
// from it, and the memories the engine reads by role. Built on the GUI thread, read by the audio
// thread once it is current; never changed after publishing.
struct EngineImage {
  ProcessList list;
  std::unique_ptr<AudioLoop> loop;   // null: the portable loop of the list
  TModulMem* audioIn = nullptr;      // Audio In memory
  TModulMem* audioOut = nullptr;     // Audio Out memory

  void Tick() const {
    if (loop) loop->Tick();
    else list.Tick();
  }
};

// One hand-over. The audio side only stores pointers while it applies a set.
struct ChangeSet {
  EngineImage* image = nullptr;      // becomes current (null: the image stays)
  EngineImage* replaced = nullptr;   // the image it replaced, filled in by Apply
  int32_t applyCount = 0;            // times the set was applied (exactly once when published)
  StagedChanges* staged = nullptr;   // memory writes applied before the image (null: none)
};

// How a published set was applied.
enum class PublishPath : int32_t {
  kAtOnce = 0,     // audio not running: applied under the bridge lock
  kByAudio = 1,    // taken by the audio thread at a block start and acknowledged
  kFallback = 2,   // no block started (the stream stopped): withdrawn and applied under the lock
  kLate = 3,       // taken as the wait gave up: waited for its acknowledgment
};

class EnginePublisher {
 public:
  // A running engine whose audio thread starts no block for this long (or four block periods,
  // when longer) has stopped: a waiting set is withdrawn and applied under the bridge lock.
  static constexpr int32_t kStallTimeoutMs = 500;
  // Block period assumed until the first block reports its own.
  static constexpr int32_t kDefaultBlockPeriodUs = 1451;  // 64 frames at 44100 Hz
  // The wait for the acknowledgment polls this many times per block period.
  static constexpr int32_t kPollsPerBlock = 8;

  // The bridge lock is held by the audio bridge around every block; the GUI side takes it to
  // apply a set while no block is in flight.
  EnginePublisher() = default;
  EnginePublisher(const EnginePublisher&) = delete;
  EnginePublisher& operator=(const EnginePublisher&) = delete;
  ~EnginePublisher();

  std::mutex& GetBridgeLock() { return mBridgeLock; }
  // Set by the audio bridge when its stream starts and stops.
  void SetAudioRunning(bool on) { mAudioRunning.store(on, std::memory_order_seq_cst); }
  bool IsAudioRunning() const { return mAudioRunning.load(std::memory_order_seq_cst); }
  // A set waits for the audio thread to take it.
  bool HasPending() const { return mPending.load(std::memory_order_acquire) != nullptr; }
  // How long no block may start before a waiting set is applied under the lock (tests of the
  // fallback shorten it; at least 0).
  void SetStallTimeout(int32_t ms) { mStallTimeoutMs = ms < 0 ? 0 : ms; }
  // Audio thread: the length of its blocks, which paces the wait for the acknowledgment.
  void NoteBlockPeriod(int32_t frames, int32_t sampleRate) {
    if (frames <= 0 || sampleRate <= 0) return;
    const int32_t us = static_cast<int32_t>(static_cast<int64_t>(frames) * 1000000 / sampleRate);
    if (mBlockPeriodUs.load(std::memory_order_relaxed) != us) mBlockPeriodUs.store(us, std::memory_order_relaxed);
  }
  int32_t GetBlockPeriodUs() const { return mBlockPeriodUs.load(std::memory_order_relaxed); }

  // GUI thread: hands the set over and returns once it has been applied exactly once. Only one
  // set is in flight at a time.
  PublishPath Publish(ChangeSet* cs);
  // GUI thread, with the bridge lock already held (no block in flight): applies at once.
  void ApplyHeld(ChangeSet* cs);

  // Audio thread, block start: applies a pending set (pointer stores only) and acknowledges it.
  // Returns the set applied, or null.
  ChangeSet* BeginBlock();
  // Audio thread, block end.
  void EndBlock() { mBlocksEnded.fetch_add(1, std::memory_order_seq_cst); }
  // The image the block ticks (audio thread, or GUI thread while no block is in flight).
  const EngineImage* Current() const { return mCurrent.load(std::memory_order_acquire); }

  // GUI thread: frees ptr with deleter once every block that may hold it has ended.
  void RetireAfterBlock(void* ptr, void (*deleter)(void*));
  // GUI thread: frees the retired objects whose blocks have ended; returns how many it freed.
  int32_t CollectRetired();
  int32_t GetRetiredCount() const { return static_cast<int32_t>(mRetired.size()); }

  // Sets the audio thread has taken at a block start.
  uint64_t GetSetsApplied() const { return mSetsApplied.load(std::memory_order_acquire); }
  uint64_t GetBlocksStarted() const { return mBlocksStarted.load(std::memory_order_seq_cst); }
  uint64_t GetBlocksEnded() const { return mBlocksEnded.load(std::memory_order_seq_cst); }

 private:
  void Apply(ChangeSet* cs);
  void ApplyLocked(ChangeSet* cs);

  struct Retired {
    void* ptr;
    void (*deleter)(void*);
    uint64_t stamp;                  // blocks started when it was retired
  };

  std::mutex mBridgeLock;
  std::atomic<bool> mAudioRunning{false};
  std::atomic<ChangeSet*> mPending{nullptr};
  std::atomic<ChangeSet*> mAck{nullptr};
  std::atomic<const EngineImage*> mCurrent{nullptr};
  std::atomic<uint64_t> mBlocksStarted{0};
  std::atomic<uint64_t> mBlocksEnded{0};
  std::atomic<uint64_t> mSetsApplied{0};
  std::atomic<int32_t> mBlockPeriodUs{kDefaultBlockPeriodUs};
  int32_t mStallTimeoutMs = kStallTimeoutMs;
  std::vector<Retired> mRetired;     // GUI thread only
};
