// The send queue's producer lock and flush, and the heap of the packet queue.
#include "osc/OSCQueues.h"

#include <utility>

uint32_t RoundUpToPowerOfTwo(uint32_t size) {
  constexpr uint32_t kLargest = uint32_t{1} << 31;
  // Larger sizes must return here: in the loop n would shift from 2^31 to 0 and never reach them.
  if (size >= kLargest) return kLargest;
  uint32_t n = 1;
  if (size == 0) return 0;
  while (n < size) n <<= 1;
  return n;
}

TOSCSendSlot::TOSCSendSlot(uint32_t size) : buffer(new uint8_t[size == 0 ? 1 : size]()), bufferSize(size) {}

TOSCSendSlot& TOSCSendSlot::operator=(const TOSCSendSlot& other) {
  if (this != &other) {
    destination = other.destination;
    length = 0;
    if (bufferSize != other.bufferSize) {
      buffer.reset(new uint8_t[other.bufferSize == 0 ? 1 : other.bufferSize]());
      bufferSize = other.bufferSize;
    }
  }
  return *this;
}

// The ring fills its places by copying one slot, and that copy constructor allocates, so no two
// places share a buffer. A slotCount of 100 gives 128 places, of which 127 can wait.
TOSCSendQueue::TOSCSendQueue(uint32_t slotCount, uint32_t bufferSize)
    : mSlots(slotCount, TOSCSendSlot(bufferSize)), mBufferSize(bufferSize) {}

uint8_t* TOSCSendQueue::reserve(const TOSCNetAddress& destination, TOSCProducer producer) {
  if (!destination.namesEndpoint()) return nullptr;
  if (producer == TOSCProducer::kAudioThread) {
    if (!mProducerLock.try_lock()) {
      mDropped.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    }
  } else {
    mProducerLock.lock();
  }
  TOSCSendSlot* slot = mSlots.producerSlot();
  // A null answer tells the caller not to commit or cancel, so the lock has to be given back here.
  if (slot == nullptr) {
    mProducerLock.unlock();
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  slot->destination = destination;
  slot->length = 0;
  mReserved = slot;
  return slot->buffer.get();
}

// Runs on the thread that reserved, because a std::mutex must be unlocked by the thread that
// locked it.
void TOSCSendQueue::commit(uint32_t length) {
  if (mReserved == nullptr) return;  // nothing reserved: the lock is not held either
  if (length > mReserved->bufferSize) {
    cancel();
    return;
  }
  mReserved->length = length;
  // Cleared and published before the unlock: the next producer may set mReserved at once, and
  // would get this same slot if the write index had not moved.
  mReserved = nullptr;
  mSlots.publish();
  mProducerLock.unlock();
}

// Nothing is published, so the next reserve hands out the same slot.
void TOSCSendQueue::cancel() {
  if (mReserved == nullptr) return;
  mReserved = nullptr;
  mDropped.fetch_add(1, std::memory_order_relaxed);
  mProducerLock.unlock();
}

int32_t TOSCSendQueue::flush(TUDPSocket& socket) {
  while (TOSCSendSlot* slot = mSlots.consumerSlot()) {
    const int32_t sent = socket.sendTo(slot->buffer.get(), slot->length, slot->destination);
    // Returning before consume is what keeps the failed packet first in line.
    if (sent < 0) return sent;
    mSlots.consume();
  }
  return 0;
}

void TOSCPacketQueue::push(TOSCPacket* packet) {
  if (packet != nullptr) push(packet, packet->timeTag());
}

void TOSCPacketQueue::push(TOSCPacket* packet, uint64_t key) {
  if (packet == nullptr) return;
  if (mCount == kCapacity) {
    ++mDropped;
    TOSCPacket::Release(packet);
    return;
  }
  // Parents with a larger key move down until the new entry's place is found. Pushing 5 onto 10,
  // 20, 30 starts at 3, moves 20 there from 1, then 10 from 0, and 5 lands at 0.
  uint32_t i = mCount++;
  const Entry entry{key, packet};
  while (i > 0) {
    const uint32_t parent = (i - 1) / 2;
    if (mHeap[parent].key <= entry.key) break;
    mHeap[i] = mHeap[parent];
    i = parent;
  }
  mHeap[i] = entry;
}

TOSCPacket* TOSCPacketQueue::popIfDue(uint64_t now) {
  // The count is tested too, because a now of 2^64-1 equals the head time of an empty queue.
  if (now < headTime() || mCount == 0) return nullptr;
  TOSCPacket* due = mHeap[0].packet;
  // The last entry fills the gap at the root: the smaller child moves up until neither child's key
  // is below the last one's.
  const Entry last = mHeap[--mCount];
  uint32_t i = 0;
  for (;;) {
    uint32_t child = 2 * i + 1;
    if (child >= mCount) break;
    if (child + 1 < mCount && mHeap[child + 1].key < mHeap[child].key) ++child;
    if (last.key <= mHeap[child].key) break;
    mHeap[i] = mHeap[child];
    i = child;
  }
  if (mCount > 0) mHeap[i] = last;
  mHeap[mCount] = Entry{};
  return due;
}

void TOSCPacketQueue::clear() {
  for (uint32_t i = 0; i < mCount; ++i) {
    TOSCPacket::Release(mHeap[i].packet);
    mHeap[i] = Entry{};
  }
  mCount = 0;
}
