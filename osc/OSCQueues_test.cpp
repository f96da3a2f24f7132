/*
 * Checks the ring, the send queue and the packet queue at their limits: how much they hold, in
 * what order items come out, and what is dropped and counted. The ring and the send queue are also
 * driven from several threads at once. The flush tests send real datagrams through a fixture's
 * socket and read them back from its inbox. The packet queue tests use heap-allocated bundles
 * whose release callback logs the time tag, so a test can tell which packets were released and
 * that none was released twice.
 */
#include "osc/OSCQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "osc/OscTestSupport.h"

namespace {

using osctest::Bytes;
using osctest::Inbox;

// The queues given this address are never flushed, so it only has to pass or, with port 0, fail
// the endpoint check in reserve.
TOSCNetAddress Loopback(uint16_t port) {
  TOSCNetAddress a;
  a.makeAddress(1, port);
  return a;
}

TEST(OscRing, SizesAndPlaces) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {128, 128}, {200, 256}};
  for (auto [requested, size] : sizes) {
    EXPECT_EQ(RoundUpToPowerOfTwo(requested), size) << requested;
    TOSCRing<int> ring(requested, 0);
    // The count is also the value pushed, so the pops below can compare with their index. The
    // bound of 1000 ends the loop even if the ring never reports full.
    int pushed = 0;
    while (ring.push(pushed) && pushed < 1000) ++pushed;
    // One place stays empty to tell full from empty, so 5 becomes 8 places and takes 7. Size 0 has
    // its own case because size - 1 would be -1.
    EXPECT_EQ(pushed, size == 0 ? 0 : static_cast<int>(size) - 1) << requested;
    EXPECT_EQ(ring.waiting(), static_cast<uint32_t>(pushed));
    EXPECT_EQ(ring.freePlaces(), 0u);
    int v = -1;
    for (int i = 0; i < pushed; ++i) {
      ASSERT_TRUE(ring.pop(v));
      EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(ring.pop(v));
  }
}

// One producer and one consumer on their own threads (run under ./test tsan).
TEST(OscRing, CarriesEveryElementInOrderBetweenTwoThreads) {
  // Only 7 elements fit, so the indices wrap thousands of times during the run.
  TOSCRing<uint64_t> ring(8, 0);
  constexpr uint64_t kCount = 200000;
  std::thread producer([&] {
    // i moves on only after a successful push, so a full ring makes the producer retry the same
    // value.
    for (uint64_t i = 1; i <= kCount;)
      if (ring.push(i)) ++i;
      else std::this_thread::yield();
  });
  uint64_t expected = 1;
  bool inOrder = true;
  while (expected <= kCount) {
    uint64_t v;
    if (ring.pop(v)) {
      // A wrong value clears the flag but is still counted, so the loop ends and the producer can
      // be joined.
      inOrder = inOrder && v == expected;
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.waiting(), 0u);
}

TEST(OscSendQueue, ReservesCommitsAndRefuses) {
  TOSCSendQueue queue(128, 256);
  // A destination with port 0 (or address 0) is refused and changes nothing.
  TOSCNetAddress noPort = Loopback(0);
  // The refusal comes before the lock is taken, so the next reserve on this thread does not block.
  EXPECT_EQ(queue.reserve(noPort), nullptr);
  TOSCNetAddress noAddress;
  noAddress.port = 9;
  EXPECT_EQ(queue.reserve(noAddress), nullptr);
  EXPECT_EQ(queue.waiting(), 0u);
  EXPECT_EQ(queue.droppedCount(), 0u);
  // 127 of 128 slots fill.
  int filled = 0;
  // The 128th call finds the ring full, releases the lock and counts the one drop expected below.
  while (uint8_t* buffer = queue.reserve(Loopback(9000))) {
    buffer[0] = 1;
    queue.commit(4);
    ++filled;
  }
  EXPECT_EQ(filled, 127);
  EXPECT_EQ(queue.waiting(), 127u);
  EXPECT_EQ(queue.droppedCount(), 1u);
}

TEST(OscSendQueue, APacketThatDoesNotFitItsSlotIsDropped) {
  TOSCSendQueue queue(4, 256);
  TOSCAddressPattern pattern;
  pattern.setName(std::string(126, 'n').c_str());
  auto values = [&](int count) {
    return [&pattern, count](OSC::TPacketStream& s) {
      s.beginBundle(1);
      s.beginMessage(pattern.text(), count);
      for (int i = 0; i < count; ++i) s.addFloat(0.25f);
      s.endElement();
    };
  };
  // 21 floats fill the slot exactly: 16 bytes of bundle header, 4 of element size, 128 of padded
  // name, 24 of type tags and 84 of values make 256.
  EXPECT_TRUE(queue.send(Loopback(9000), TOSCProducer::kMayWait, values(21)));
  // One more float still fits the 24 bytes of type tags but brings the total to 260.
  EXPECT_FALSE(queue.send(Loopback(9000), TOSCProducer::kMayWait, values(22)));
  EXPECT_FALSE(queue.send(Loopback(9000), TOSCProducer::kMayWait, values(40)));
  EXPECT_EQ(queue.waiting(), 1u);
  EXPECT_EQ(queue.droppedCount(), 2u);
  // A commit longer than the slot is refused too.
  ASSERT_NE(queue.reserve(Loopback(9000)), nullptr);
  // One byte past the slot: commit turns into cancel, which counts the third drop and frees the
  // lock.
  queue.commit(257);
  EXPECT_EQ(queue.waiting(), 1u);
  EXPECT_EQ(queue.droppedCount(), 3u);
}

TEST(OscSendQueue, AnAudioThreadProducerNeverWaitsForTheLock) {
  TOSCSendQueue queue(8, 64);
  ASSERT_NE(queue.reserve(Loopback(9000)), nullptr);  // holds the producer lock
  // Starts non-null and is never dereferenced, so a null after the join must be the answer of
  // reserve.
  uint8_t* other = reinterpret_cast<uint8_t*>(1);
  std::thread audio([&] { other = queue.reserve(Loopback(9000), TOSCProducer::kAudioThread); });
  // The lock is still held by this thread, so the join returns only because the audio producer did
  // not wait.
  audio.join();
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(queue.droppedCount(), 1u);
  queue.commit(8);
  std::thread again([&] {
    other = queue.reserve(Loopback(9000), TOSCProducer::kAudioThread);
    // Cancelled on the thread that reserved, since that thread owns the lock; the packet committed
    // before is still the only one waiting.
    queue.cancel();
  });
  again.join();
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(queue.waiting(), 1u);
}

// A sending socket and a receiving inbox on loopback.
class OscSendQueueFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(inbox.openResult, 0);
    ASSERT_EQ(socket.open(nullptr, nullptr, 0), 0);
    to.copyEndpoint(inbox.address());
  }
  Inbox inbox;
  TUDPSocket socket;
  TOSCNetAddress to;
};

TEST_F(OscSendQueueFlush, SendsOldestFirstAndKeepsWhatFailed) {
  // Slots large enough for a datagram the system refuses (longer than UDP allows).
  TOSCSendQueue queue(8, 70000);
  EXPECT_EQ(queue.flush(socket), 0);  // nothing waiting
  // Fills the whole packet with one mark, so the bytes received show which packet it was.
  auto put = [&](uint32_t length, uint8_t mark) {
    uint8_t* b = queue.reserve(to);
    ASSERT_NE(b, nullptr);
    std::memset(b, mark, length);
    queue.commit(length);
  };
  put(4, 'a');
  put(70000, 'x');  // the second send fails
  put(4, 'c');
  // The first packet went out and was consumed; the refused one and the one behind it make the two
  // still waiting.
  EXPECT_EQ(queue.flush(socket), UDP::kErrGeneral);
  EXPECT_EQ(queue.waiting(), 2u);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.packets(), std::vector<Bytes>{Bytes(4, 'a')});
  // The failed one stays first in line, the rest waits behind it.
  EXPECT_EQ(queue.flush(socket), UDP::kErrGeneral);
  EXPECT_EQ(queue.waiting(), 2u);
}

TEST_F(OscSendQueueFlush, ManyProducersOneFlushingConsumer) {
  // At most 15 packets can wait, so producers may meet a full queue, and the audio producer may
  // also meet a held lock. Both end as drops, not as test failures.
  TOSCSendQueue queue(16, 64);
  constexpr int kProducers = 3;
  constexpr int kEach = 40;  // 120 datagrams stay well inside the inbox socket's receive buffer
  std::atomic<int> done{0};
  std::atomic<int> queued{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        const bool ok = queue.send(to, p == 0 ? TOSCProducer::kAudioThread : TOSCProducer::kMayWait, [&](OSC::TPacketStream& s) {
          s.beginMessage("/n", 2);
          s.addInt(p);
          s.addInt(i);
        });
        if (ok) queued.fetch_add(1);
        if (i % 16 == 0) std::this_thread::yield();
      }
      done.fetch_add(1);
    });
  }
  // done is read before waiting: once all producers have finished, nothing more can be queued, so
  // an empty queue then means everything was flushed.
  while (done.load() < kProducers || queue.waiting() > 0) {
    EXPECT_EQ(queue.flush(socket), 0);
    std::this_thread::yield();
  }
  for (std::thread& t : producers) t.join();
  // The small message always fits its slot, so a send that answers false has counted exactly one
  // drop and the two totals add up to 120.
  EXPECT_EQ(static_cast<uint64_t>(queued.load()) + queue.droppedCount(), uint64_t{kProducers * kEach});
  ASSERT_TRUE(inbox.waitFor(static_cast<size_t>(queued.load())));
  // Every packet arrived whole, and each producer's packets in order.
  std::vector<int> last(kProducers, -1);
  for (const Bytes& b : inbox.packets()) {
    TOSCPacket packet(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{}, nullptr, 0);
    TOSCMessage m;
    ASSERT_TRUE(packet.nextMessage(m));
    int32_t p = -1, i = -1;
    ASSERT_TRUE(m.arguments.readInt(p) && m.arguments.readInt(i));
    ASSERT_TRUE(p >= 0 && p < kProducers);
    // Dropped packets leave gaps in the numbers, so they have to grow but not by exactly 1.
    EXPECT_GT(i, last[static_cast<size_t>(p)]);
    last[static_cast<size_t>(p)] = i;
  }
}

// Packets that record their release.
struct Released {
  std::vector<uint64_t> tags;
};

void RecordRelease(TOSCPacket* packet, uintptr_t log) {
  // The tag is read before the packet is deleted; the log pointer travels as the integer given to
  // the packet's constructor.
  reinterpret_cast<Released*>(log)->tags.push_back(packet->timeTag());
  delete packet;
}

const uint8_t kEmptyBundle[16] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The packet is given a pointer into storage, so callers reserve room first: growing the vector
// would move the arrays handed to earlier packets.
TOSCPacket* Bundle(uint64_t tag, std::vector<std::array<uint8_t, 16>>& storage, Released& log) {
  storage.emplace_back();
  auto& bytes = storage.back();
  std::memcpy(bytes.data(), kEmptyBundle, 16);
  // Writes the tag big-endian into bytes 8 to 15, as OSC stores it: 9999 puts 39 in byte 14 and 15
  // in byte 15.
  for (int k = 0; k < 8; ++k) bytes[static_cast<size_t>(15 - k)] = static_cast<uint8_t>(tag >> (8 * k));
  return new TOSCPacket(bytes.data(), 16, UDP::Address{}, &RecordRelease, reinterpret_cast<uintptr_t>(&log));
}

TEST(OscPacketQueue, ReleasesPacketsWhenDueInTimeOrder) {
  Released log;
  std::vector<std::array<uint8_t, 16>> storage;
  storage.reserve(600);
  TOSCPacketQueue queue;
  // The largest value here is one below the head time of an empty queue.
  for (uint64_t now : {uint64_t{0}, uint64_t{25}, ~uint64_t{0} - 1})
    EXPECT_EQ(queue.popIfDue(now), nullptr) << now;
  EXPECT_EQ(queue.headTime(), ~uint64_t{0});
  queue.push(Bundle(30, storage, log));
  queue.push(Bundle(10, storage, log));
  queue.push(Bundle(20, storage, log));
  std::vector<uint64_t> order;
  // 10 and 20 are due at 25; 30 is not, so it ends the loop and stays as the head.
  while (TOSCPacket* p = queue.popIfDue(25)) {
    order.push_back(p->timeTag());
    TOSCPacket::Release(p);
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{10, 20}));
  EXPECT_EQ(queue.headTime(), 30u);
  // 2^64-2, the time of a clock that is off, makes everything due.
  TOSCPacket* last = queue.popIfDue(OSC::kTimeTagLatest);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->timeTag(), 30u);
  TOSCPacket::Release(last);
}

TEST(OscPacketQueue, TheFiveHundredThirteenthPacketIsReleased) {
  Released log;
  std::vector<std::array<uint8_t, 16>> storage;
  storage.reserve(600);
  {
    // The inner block ends the queue's life while log and storage still exist, because its
    // destructor releases packets into that log.
    TOSCPacketQueue queue;
    // Time tags in a scrambled order, so the heap is exercised.
    for (uint64_t i = 0; i < 512; ++i) queue.push(Bundle(1 + (i * 337) % 512, storage, log));
    EXPECT_TRUE(log.tags.empty());
    // A full queue releases the newcomer during push, whatever its tag, and leaves the 512 held
    // packets alone.
    queue.push(Bundle(9999, storage, log));
    EXPECT_EQ(log.tags, std::vector<uint64_t>{9999});
    EXPECT_EQ(queue.count(), 512u);
    EXPECT_EQ(queue.droppedCount(), 1u);
    uint64_t previous = 0;
    // Only half are popped, so the destructor has 256 packets left to release.
    for (int i = 0; i < 256; ++i) {
      TOSCPacket* p = queue.popIfDue(OSC::kTimeTagLatest);
      ASSERT_NE(p, nullptr);
      EXPECT_GE(p->timeTag(), previous);
      previous = p->timeTag();
      TOSCPacket::Release(p);
    }
    // Tags 1 to 512 taken in order put 256 at the 256th pop.
    EXPECT_EQ(previous, 256u);
  }
  // The destructor released the rest.
  EXPECT_EQ(log.tags.size(), 513u);
  // As many distinct tags as log entries means that no packet was released twice.
  EXPECT_EQ(std::set<uint64_t>(log.tags.begin(), log.tags.end()).size(), 513u);
}

}  // namespace
