// The MIDI input ring: a fixed ring of event records that input devices write and the bridge's
// block processing reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "xj/LMATypes.h"

namespace VM::XJ {

// More than one writer may run at once (a MIDI port's reader thread and an audio device's
// process thread): each claims its record with one atomic add and publishes it through the
// record's sequence word. A writer that laps the reader overwrites unread records. The reader
// keeps its own position (a count of records, not an index) and stops at the first record not
// yet published.
class MidiRing {
 public:
  static constexpr uint32_t kCapacity = 4096;

  // Allocates the records; nothing allocates after this.
  MidiRing();
  MidiRing(const MidiRing&) = delete;
  MidiRing& operator=(const MidiRing&) = delete;

  uint32_t GetCapacity() const { return kCapacity; }
  // The next record to be written, 0 .. capacity-1.
  uint32_t GetWriteIndex() const {
    return static_cast<uint32_t>(claimed_.load(std::memory_order_acquire) % kCapacity);
  }
  // Records claimed so far; a reader that starts now begins here.
  uint64_t GetWriteCount() const { return claimed_.load(std::memory_order_acquire); }

  // Any writer thread; never allocates or waits. The record's port, bytes, length and time
  // are stored; the two zero words are cleared and the kind is short message.
  void WriteShort(uint32_t port, const uint8_t* bytes, uint32_t length, uint64_t timeUs);

  // The streaming audio device, at the start of each block before its callback.
  void SetBlockTime(uint64_t timeUs) { blockTime_.store(timeUs, std::memory_order_release); }
  uint64_t GetBlockTime() const { return blockTime_.load(std::memory_order_acquire); }

  // The one reader. Copies the record at position `read` when it is published and advances
  // `read`; false when it is not published yet. A reader that was lapped continues with the
  // oldest record still in the ring.
  bool Read(uint64_t& read, MidiEventRecord& out) const;

  // The record in slot `index` as last written (tests and the notification).
  const MidiEventRecord& RecordAt(uint32_t index) const { return records_[index % kCapacity]; }

 private:
  std::unique_ptr<MidiEventRecord[]> records_;       // kCapacity records
  std::unique_ptr<std::atomic<uint64_t>[]> sequence_;  // per record: its claim number + 1, 0 while written
  std::atomic<uint64_t> claimed_{0};                  // records claimed
  std::atomic<uint64_t> blockTime_{0};                // microseconds
};

}  // namespace VM::XJ
