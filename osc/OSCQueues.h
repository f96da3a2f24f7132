// The structures that carry OSC traffic between threads: the ring (one producer, one
// consumer, no lock), the send queue of packet slots that the audio thread flushes once per
// block, and the queue of received packets ordered by time tag. Nothing here allocates after
// construction: a full ring or queue drops the new item.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "osc/OSCPacket.h"
#include "osc/UDPSocket.h"

// The ring size for a requested size: a power of two stays (0 and 1 too), anything else
// becomes the next power of two above it; at most 2^31.
uint32_t RoundUpToPowerOfTwo(uint32_t size);

// A ring of n elements (n a power of two) holding at most n - 1. One producing thread and one
// consuming thread at a time: each index is advanced only by its owner and published with
// release order after the element is filled or taken; the other side reads it with acquire.
template <class T>
class TOSCRing {
 public:
  TOSCRing(uint32_t requestedSize, const T& initial)
      : mElements(RoundUpToPowerOfTwo(requestedSize), initial),
        mMask(mElements.empty() ? 0 : static_cast<uint32_t>(mElements.size()) - 1) {}

  uint32_t size() const { return static_cast<uint32_t>(mElements.size()); }
  // Elements waiting for the consumer.
  uint32_t waiting() const {
    return (mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_acquire)) & mMask;
  }
  // Places free for the producer (a ring of 0 or 1 element has none).
  uint32_t freePlaces() const {
    return (mRead.load(std::memory_order_acquire) - mWrite.load(std::memory_order_acquire) - 1) & mMask;
  }

  // Producer: the element to fill next, or null when the ring is full; publish() hands it over.
  T* producerSlot() {
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    if (((mRead.load(std::memory_order_acquire) - w - 1) & mMask) == 0) return nullptr;
    return &mElements[w];
  }
  void publish() { mWrite.store((mWrite.load(std::memory_order_relaxed) + 1) & mMask, std::memory_order_release); }
  bool push(const T& value) {
    T* slot = producerSlot();
    if (slot == nullptr) return false;
    *slot = value;
    publish();
    return true;
  }

  // Consumer: the oldest waiting element, or null; consume() gives its place back.
  T* consumerSlot() {
    const uint32_t r = mRead.load(std::memory_order_relaxed);
    if (((mWrite.load(std::memory_order_acquire) - r) & mMask) == 0) return nullptr;
    return &mElements[r];
  }
  void consume() { mRead.store((mRead.load(std::memory_order_relaxed) + 1) & mMask, std::memory_order_release); }
  bool pop(T& out) {
    T* slot = consumerSlot();
    if (slot == nullptr) return false;
    out = *slot;
    consume();
    return true;
  }

 private:
  std::vector<T> mElements;          // the places, each set from the template value
  const uint32_t mMask;              // places minus 1 (0 for an empty ring)
  std::atomic<uint32_t> mRead{0};    // advanced by the consumer only
  std::atomic<uint32_t> mWrite{0};   // advanced by the producer only
};

// One outgoing packet: where it goes and the slot's own buffer. A copy gets a fresh buffer of
// the same size, not the contents.
struct TOSCSendSlot {
  TOSCNetAddress destination;        // where the packet goes
  std::unique_ptr<uint8_t[]> buffer; // the slot's packet buffer
  uint32_t bufferSize = 0;           // its size in bytes
  uint32_t length = 0;               // bytes of the packet in it

  explicit TOSCSendSlot(uint32_t size = 0);
  TOSCSendSlot(const TOSCSendSlot& other) : TOSCSendSlot(other.bufferSize) {}
  TOSCSendSlot& operator=(const TOSCSendSlot& other);
};

// Which kind of thread composes a packet.
enum class TOSCProducer {
  kMayWait,     // a GUI or network thread: waits for the producer lock
  kAudioThread  // never waits: drops the packet when the lock is held, as for a full queue
};

// The slots of outgoing packets. Several threads may produce: each takes the queue's producer
// lock from reserve to commit (or cancel). The audio thread consumes with flush.
class TOSCSendQueue {
 public:
  TOSCSendQueue(uint32_t slotCount, uint32_t bufferSize);
  TOSCSendQueue(const TOSCSendQueue&) = delete;
  TOSCSendQueue& operator=(const TOSCSendQueue&) = delete;

  // The buffer of the next free slot, with the destination copied into it, or null: for a
  // destination without address or port (nothing changes), a full queue, or (audio thread) a
  // held lock. A non-null answer holds the producer lock until commit or cancel.
  uint8_t* reserve(const TOSCNetAddress& destination, TOSCProducer producer = TOSCProducer::kMayWait);
  // Publishes the reserved slot with the packet length; a length past the buffer drops it.
  void commit(uint32_t length);
  // Gives the reserved slot back unsent (the packet did not fit) and counts it as dropped.
  void cancel();
  // Composes one packet with compose(OSC::TPacketStream&) into a reserved slot and commits it;
  // a packet that does not fit its slot is dropped. True when queued.
  template <class Compose>
  bool send(const TOSCNetAddress& destination, TOSCProducer producer, Compose&& compose) {
    uint8_t* buffer = reserve(destination, producer);
    if (buffer == nullptr) return false;
    OSC::TPacketStream stream(buffer, mBufferSize);
    compose(stream);
    if (stream.failed() || stream.length() == 0) {
      cancel();
      return false;
    }
    commit(stream.length());
    return true;
  }

  // Consumer (audio thread): sends the waiting packets oldest first. The first negative send
  // ends the flush and is answered; its packet stays first in line. 0 otherwise.
  int32_t flush(TUDPSocket& socket);

  uint32_t bufferSize() const { return mBufferSize; }
  uint32_t waiting() const { return mSlots.waiting(); }
  // Packets given up: a full queue, a held lock, a packet too long for its slot.
  uint64_t droppedCount() const { return mDropped.load(std::memory_order_relaxed); }

 private:
  TOSCRing<TOSCSendSlot> mSlots;     // the packet slots
  const uint32_t mBufferSize;        // bytes of each slot's buffer
  std::mutex mProducerLock;          // held from reserve to commit or cancel
  TOSCSendSlot* mReserved = nullptr; // the slot being filled; guarded by the lock
  std::atomic<uint64_t> mDropped{0}; // packets given up
};

// Received packets ordered by time tag (a min-heap of at most 512), used by the audio thread
// alone. It owns the packets it holds.
class TOSCPacketQueue {
 public:
  static constexpr uint32_t kCapacity = 512;
  static constexpr uint64_t kEmptyHeadTime = ~uint64_t{0};

  TOSCPacketQueue() = default;
  ~TOSCPacketQueue() { clear(); }
  TOSCPacketQueue(const TOSCPacketQueue&) = delete;
  TOSCPacketQueue& operator=(const TOSCPacketQueue&) = delete;

  // Queues the packet by its time tag; with 512 queued it is released instead.
  void push(TOSCPacket* packet);
  // The same, due at `key` in place of the packet's own time tag.
  void push(TOSCPacket* packet, uint64_t key);
  // The packet with the earliest time tag when that is not later than now, removed; else null.
  // The caller releases it after use.
  TOSCPacket* popIfDue(uint64_t now);
  // The earliest time tag, kEmptyHeadTime when empty.
  uint64_t headTime() const { return mCount == 0 ? kEmptyHeadTime : mHeap[0].key; }
  // Releases every queued packet.
  void clear();
  uint32_t count() const { return mCount; }
  // Packets released because the queue was full.
  uint64_t droppedCount() const { return mDropped; }

 private:
  struct Entry {
    uint64_t key = 0;              // the packet's time tag
    TOSCPacket* packet = nullptr;  // owned
  };
  std::array<Entry, kCapacity> mHeap{};  // heap order: no entry has a smaller key than its parent
  uint32_t mCount = 0;                   // entries in use
  uint64_t mDropped = 0;                 // packets released when full
};
