// The store requests of Snapshot modules. A store allocates (the snapshot's name, a missing
// bank and its value arrays), so the event handler, which runs on the audio thread, only queues
// the request; the ensemble's timer runs the queued stores on the GUI thread in the order they
// came.
//
// A fixed ring of requests. Any number of threads may push at once: each claims a cell by
// advancing the tail with one compare-exchange and publishes it through the cell's sequence
// word (release); the one consumer (the GUI thread) reads the sequence with acquire. A push
// into a full ring stores nothing and is counted as dropped. Nothing blocks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class TInstr;
class TSModul;

struct SnapshotStoreRequest {
  TSModul* module = nullptr;  // the instrument's module
  int32_t moduleId = 0;       // its id when queued: a module freed since then is not matched
  int32_t bank = 0;           // 0 .. 15
  int32_t slot = 0;           // 0-based user slot
};

class TSnapshotStoreQueue {
 public:
  static constexpr uint32_t kCapacity = 32;  // a power of two

  TSnapshotStoreQueue();
  TSnapshotStoreQueue(const TSnapshotStoreQueue&) = delete;
  TSnapshotStoreQueue& operator=(const TSnapshotStoreQueue&) = delete;

  // Any thread. False when the ring is full: the request is dropped and counted.
  bool Push(const SnapshotStoreRequest& request);
  // The consumer: the oldest published request; false when there is none.
  bool Pop(SnapshotStoreRequest& out);
  // Requests dropped by a full ring since construction.
  uint32_t GetDroppedCount() const { return mDropped.load(std::memory_order_relaxed); }

 private:
  struct Cell {
    std::atomic<uint32_t> sequence{0};  // position when free, position + 1 when published
    SnapshotStoreRequest request;
  };
  std::array<Cell, kCapacity> mCells;
  std::atomic<uint32_t> mTail{0};  // next position to claim (producers)
  std::atomic<uint32_t> mHead{0};  // next position to read (consumer)
  std::atomic<uint32_t> mDropped{0};
};
