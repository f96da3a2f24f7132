// The transport commands the GUI thread hands to a running audio thread: a fixed ring with one
// producer (the GUI thread) and one consumer (the block start, or the GUI thread while it holds
// the bridge lock, when no block is in flight). No lock, no allocation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct TransportCommand {
  enum Kind : int32_t { kStart = 0, kStop = 1, kSetPosition = 2, kSetTempo = 3 };
  Kind kind = kStop;
  int32_t arg = 0;       // kStart: the continue flag
  double value = 0.0;    // kSetPosition: clocks; kSetTempo: beats per minute
};

class TransportQueue {
 public:
  static constexpr uint32_t kCapacity = 64;

  // Producer: false when the ring is full (nothing is stored then).
  bool Push(const TransportCommand& c) {
    const uint32_t tail = mTail.load(std::memory_order_relaxed);
    if (tail - mHead.load(std::memory_order_acquire) >= kCapacity) return false;
    mRing[tail % kCapacity] = c;
    mTail.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Consumer: the oldest command, false when there is none.
  bool Pop(TransportCommand& c) {
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    if (head == mTail.load(std::memory_order_acquire)) return false;
    c = mRing[head % kCapacity];
    mHead.store(head + 1, std::memory_order_release);
    return true;
  }
  bool IsEmpty() const { return mHead.load(std::memory_order_acquire) == mTail.load(std::memory_order_acquire); }

 private:
  std::array<TransportCommand, kCapacity> mRing{};
  std::atomic<uint32_t> mHead{0};   // next to pop (consumer)
  std::atomic<uint32_t> mTail{0};   // next to push (producer)
};
