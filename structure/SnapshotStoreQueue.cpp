/*
 * Passes store requests from several pushing threads to one popping thread through a ring of
 * stamped cells. Push claims a position, fills its cell and stamps it; Pop takes only a stamped
 * cell and restamps it for the next lap. Positions keep counting up and are masked to a cell
 * index.
 */
#include "structure/SnapshotStoreQueue.h"

static_assert((TSnapshotStoreQueue::kCapacity & (TSnapshotStoreQueue::kCapacity - 1)) == 0);

TSnapshotStoreQueue::TSnapshotStoreQueue() {
  for (uint32_t i = 0; i < kCapacity; ++i) mCells[i].sequence.store(i, std::memory_order_relaxed);
}

bool TSnapshotStoreQueue::Push(const SnapshotStoreRequest& request) {
  uint32_t pos = mTail.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = mCells[pos & (kCapacity - 1)];
    const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
    // The signed difference stays right when the counter wraps. Position 32 finding cell 0 unread
    // sees sequence 1: lag -31, full.
    const int32_t lag = static_cast<int32_t>(seq - pos);
    if (lag == 0) {
      if (mTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.request = request;
        cell.sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (lag < 0) {
      // The cell still holds the request of the previous lap: the ring is full.
      mDropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      pos = mTail.load(std::memory_order_relaxed);
    }
  }
}

bool TSnapshotStoreQueue::Pop(SnapshotStoreRequest& out) {
  const uint32_t pos = mHead.load(std::memory_order_relaxed);
  Cell& cell = mCells[pos & (kCapacity - 1)];
  if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
  out = cell.request;
  mHead.store(pos + 1, std::memory_order_relaxed);
  cell.sequence.store(pos + kCapacity, std::memory_order_release);
  return true;
}
