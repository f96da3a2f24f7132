#include "structure/SnapshotStoreQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

SnapshotStoreRequest Request(int32_t producer, int32_t n) { return SnapshotStoreRequest{nullptr, producer, 0, n}; }

TEST(SnapshotStoreQueue, KeepsTheOrderAndDropsAndCountsWhatAFullRingCannotTake) {
  TSnapshotStoreQueue q;
  constexpr int32_t kCap = static_cast<int32_t>(TSnapshotStoreQueue::kCapacity);
  SnapshotStoreRequest r;
  EXPECT_FALSE(q.Pop(r));
  // Several laps of the ring, each filled past its capacity.
  for (int32_t lap = 0; lap < 3; ++lap) {
    for (int32_t i = 0; i < kCap + 2; ++i) EXPECT_EQ(q.Push(Request(lap, i)), i < kCap) << lap << " " << i;
    for (int32_t i = 0; i < kCap; ++i) {
      ASSERT_TRUE(q.Pop(r));
      EXPECT_EQ(r.moduleId, lap);
      EXPECT_EQ(r.slot, i);
    }
    EXPECT_FALSE(q.Pop(r));
  }
  EXPECT_EQ(q.GetDroppedCount(), 6u);
}

// Two threads push while the consumer pops: every accepted request arrives exactly once, each
// producer's in its own order, and accepted plus dropped is what was pushed.
TEST(SnapshotStoreQueue, ProducersOnTwoThreadsLoseAndRepeatNothing) {
  TSnapshotStoreQueue q;
  constexpr int32_t kEach = 20000;
  std::atomic<int32_t> accepted{0};
  std::atomic<int32_t> running{2};
  auto produce = [&](int32_t producer) {
    for (int32_t i = 0; i < kEach; ++i)
      if (q.Push(Request(producer, i))) accepted.fetch_add(1, std::memory_order_relaxed);
    running.fetch_sub(1, std::memory_order_release);
  };
  std::thread a(produce, 0), b(produce, 1);
  std::vector<int32_t> last{-1, -1};
  int32_t popped = 0;
  SnapshotStoreRequest r;
  for (;;) {
    const bool done = running.load(std::memory_order_acquire) == 0;
    while (q.Pop(r)) {
      ASSERT_TRUE(r.moduleId == 0 || r.moduleId == 1);
      EXPECT_GT(r.slot, last[static_cast<size_t>(r.moduleId)]);
      last[static_cast<size_t>(r.moduleId)] = r.slot;
      ++popped;
    }
    if (done) break;
    std::this_thread::yield();
  }
  a.join();
  b.join();
  EXPECT_EQ(popped, accepted.load());
  EXPECT_EQ(static_cast<int64_t>(popped) + q.GetDroppedCount(), 2 * kEach);
}

}  // namespace
