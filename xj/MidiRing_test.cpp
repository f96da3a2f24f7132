// The MIDI input ring: overwriting without a reader, and concurrent writers against one reader.
#include "xj/MidiRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace VM::XJ {
namespace {

TEST(MidiRing, TheRecordAfterTheCapacityOverwritesTheFirst) {
  MidiRing ring;
  EXPECT_EQ(ring.GetCapacity(), 4096u);
  for (uint32_t i = 0; i <= MidiRing::kCapacity; ++i) {
    const uint8_t bytes[3] = {0x90, uint8_t(i), uint8_t(i >> 8)};
    ring.WriteShort(i, bytes, 3, i * 10);
  }
  EXPECT_EQ(ring.GetWriteIndex(), 1u);
  const MidiEventRecord& first = ring.RecordAt(0);
  EXPECT_EQ(first.port, MidiRing::kCapacity);
  EXPECT_EQ(first.time, uint64_t(MidiRing::kCapacity) * 10);
  EXPECT_EQ(first.kind, kMidiRecordShort);
  EXPECT_EQ(first.length, 3u);
  EXPECT_EQ(first.zero1, 0u);
  EXPECT_EQ(first.zero2, 0u);
  // A reader that never read continues with the oldest record left: the second one written.
  uint64_t read = 0;
  MidiEventRecord r;
  ASSERT_TRUE(ring.Read(read, r));
  EXPECT_EQ(r.port, 1u);
}

TEST(MidiRing, ReaderStopsAtTheFirstRecordNotWritten) {
  MidiRing ring;
  uint64_t read = 0;
  MidiEventRecord r;
  EXPECT_FALSE(ring.Read(read, r));
  const uint8_t bytes[3] = {0x80, 60, 0};
  ring.WriteShort(2, bytes, 3, 5);
  ASSERT_TRUE(ring.Read(read, r));
  EXPECT_EQ(r.data[1], 60);
  EXPECT_EQ(read, 1u);
  EXPECT_FALSE(ring.Read(read, r));
}

// Two writers (a port's reader thread and an audio device's thread) and one reader: every
// record arrives once and whole, each writer's in its order. Run it under ./test tsan.
TEST(MidiRing, TwoWritersAndOneReader) {
  MidiRing ring;
  constexpr uint32_t kPerWriter = 2000;  // both together stay below the capacity, so no record is lapped
  std::atomic<bool> go{false};
  auto writer = [&](uint32_t port) {
    while (!go.load()) std::this_thread::yield();
    for (uint32_t i = 0; i < kPerWriter; ++i) {
      const uint8_t bytes[3] = {0x90, uint8_t(i & 0x7F), uint8_t(i >> 7)};
      ring.WriteShort(port, bytes, 3, i);
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  go.store(true);
  uint32_t next[2] = {0, 0};
  uint64_t read = 0;
  bool whole = true;
  for (uint32_t seen = 0; seen < 2 * kPerWriter;) {
    MidiEventRecord r;
    if (!ring.Read(read, r)) {
      std::this_thread::yield();
      continue;
    }
    ++seen;
    const uint32_t i = uint32_t(r.data[1]) | uint32_t(r.data[2]) << 7;
    whole = whole && r.port < 2 && r.time == i && i == next[r.port] && r.data[0] == 0x90;
    if (r.port < 2) next[r.port] = i + 1;
  }
  a.join();
  b.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(next[0], kPerWriter);
  EXPECT_EQ(next[1], kPerWriter);
}

}  // namespace
}  // namespace VM::XJ
