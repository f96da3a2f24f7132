// Publishing: the GUI-side hand-over with polls and locked fallback, the audio-side apply at block
// start, and the release of retired objects once their blocks have ended.
#include "engine/Publishing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Staging.h"

EnginePublisher::~EnginePublisher() {
  for (Retired& r : mRetired) r.deleter(r.ptr);
}

void EnginePublisher::Apply(ChangeSet* cs) {
  // The memories first: the image's kernels read them in their new layouts.
  if (cs->staged != nullptr) cs->staged->Apply();
  cs->replaced = const_cast<EngineImage*>(mCurrent.load(std::memory_order_relaxed));
  if (cs->image != nullptr) mCurrent.store(cs->image, std::memory_order_release);
  else cs->replaced = nullptr;
  ++cs->applyCount;
}

void EnginePublisher::ApplyLocked(ChangeSet* cs) {
  std::lock_guard<std::mutex> lock(mBridgeLock);
  Apply(cs);
  mAck.store(cs, std::memory_order_release);
}

void EnginePublisher::ApplyHeld(ChangeSet* cs) {
  if (cs == nullptr) return;
  Apply(cs);
  mAck.store(cs, std::memory_order_release);
}

PublishPath EnginePublisher::Publish(ChangeSet* cs) {
  if (cs == nullptr) return PublishPath::kAtOnce;
  if (!IsAudioRunning()) {
    ApplyLocked(cs);
    return PublishPath::kAtOnce;
  }
  // Sets live on the publisher's stack: the next one may have the address of the last, so the
  // old acknowledgment is cleared before the new set goes out.
  mAck.store(nullptr, std::memory_order_release);
  mPending.store(cs, std::memory_order_release);
  // The next block start takes the set. The wait polls at a fraction of the block period, so it
  // returns soon after the acknowledgment; it gives up only when no block starts at all.
  using Clock = std::chrono::steady_clock;
  uint64_t seen = GetBlocksStarted();
  Clock::time_point progress = Clock::now();
  for (;;) {
    if (mAck.load(std::memory_order_acquire) == cs) return PublishPath::kByAudio;
    const int32_t periodUs = std::max(1, GetBlockPeriodUs());
    const uint64_t started = GetBlocksStarted();
    const Clock::time_point now = Clock::now();
    if (started != seen) {
      seen = started;
      progress = now;
    } else if (now - progress >= std::chrono::microseconds(std::max<int64_t>(
                                     int64_t{mStallTimeoutMs} * 1000, int64_t{periodUs} * 4))) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::clamp(periodUs / kPollsPerBlock, 20, 2000)));
  }
  if (mAck.load(std::memory_order_acquire) == cs) return PublishPath::kByAudio;
  ChangeSet* expected = cs;
  if (mPending.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
    // No block started: the stream has stopped. Apply the set while no block is in flight.
    ApplyLocked(cs);
    return PublishPath::kFallback;
  }
  // The audio thread took it and is applying it now.
  while (mAck.load(std::memory_order_acquire) != cs) std::this_thread::yield();
  return PublishPath::kLate;
}

ChangeSet* EnginePublisher::BeginBlock() {
  mBlocksStarted.fetch_add(1, std::memory_order_seq_cst);
  ChangeSet* cs = mPending.exchange(nullptr, std::memory_order_acq_rel);
  if (cs == nullptr) return nullptr;
  Apply(cs);
  mSetsApplied.fetch_add(1, std::memory_order_release);
  mAck.store(cs, std::memory_order_release);
  return cs;
}

void EnginePublisher::RetireAfterBlock(void* ptr, void (*deleter)(void*)) {
  if (ptr == nullptr || deleter == nullptr) return;
  mRetired.push_back(Retired{ptr, deleter, mBlocksStarted.load(std::memory_order_seq_cst)});
}

int32_t EnginePublisher::CollectRetired() {
  const uint64_t ended = mBlocksEnded.load(std::memory_order_seq_cst);
  int32_t freed = 0;
  size_t w = 0;
  for (size_t i = 0; i < mRetired.size(); ++i) {
    if (mRetired[i].stamp <= ended) {
      mRetired[i].deleter(mRetired[i].ptr);
      ++freed;
    } else {
      mRetired[w++] = mRetired[i];
    }
  }
  mRetired.resize(w);
  return freed;
}
