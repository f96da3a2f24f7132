// The MIDI input ring.
#include "xj/MidiRing.h"

#include <cstring>

namespace VM::XJ {

MidiRing::MidiRing()
    : records_(new MidiEventRecord[kCapacity]), sequence_(new std::atomic<uint64_t>[kCapacity]) {
  for (uint32_t i = 0; i < kCapacity; ++i) sequence_[i].store(0, std::memory_order_relaxed);
}

void MidiRing::WriteShort(uint32_t port, const uint8_t* bytes, uint32_t length, uint64_t timeUs) {
  const uint64_t claim = claimed_.fetch_add(1, std::memory_order_acq_rel);
  const uint32_t slot = static_cast<uint32_t>(claim % kCapacity);
  // Unpublished while written, so a reader that meets this slot stops here; the exchange keeps
  // the writes below after it.
  sequence_[slot].exchange(0, std::memory_order_acq_rel);
  MidiEventRecord& r = records_[slot];
  r = MidiEventRecord{};
  const uint32_t inline_ = length < sizeof r.data ? length : static_cast<uint32_t>(sizeof r.data);
  if (bytes != nullptr) std::memcpy(r.data, bytes, inline_);
  r.length = length;
  r.port = port;
  r.time = timeUs;
  r.kind = kMidiRecordShort;
  sequence_[slot].store(claim + 1, std::memory_order_release);
}

bool MidiRing::Read(uint64_t& read, MidiEventRecord& out) const {
  const uint64_t claimed = claimed_.load(std::memory_order_acquire);
  if (claimed > read + kCapacity) read = claimed - kCapacity;  // lapped: the oldest left
  const uint32_t slot = static_cast<uint32_t>(read % kCapacity);
  const uint64_t before = sequence_[slot].load(std::memory_order_acquire);
  if (before != read + 1) return false;
  out = records_[slot];
  // A writer that claimed the slot meanwhile lapped this reader and the copy may be torn. The
  // read-modify-write keeps the copy before the check.
  if (sequence_[slot].fetch_add(0, std::memory_order_acq_rel) != before) return false;
  ++read;
  return true;
}

}  // namespace VM::XJ
