// Tests of the shared clock: the packet, the master's clock and answers, the follower's loop
// step by step, bad clock packets, far-future bundles, two instances on loopback driven by the
// test's counter, and the step, receive and send paths on their own threads.
#include "osc/OSCTimeSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "osc/OSCPortManager.h"
#include "osc/OscTestSupport.h"
#include "qb/Init.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

using osctest::Bytes;

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr double kUnit = TOSCTimeSync::kTagUnit;
constexpr int64_t kFrequency = 1000000;

// The test's performance counter, in microseconds.
std::atomic<int64_t> gCounter{0};
int64_t TestCounter() { return gCounter.load(); }
void AdvanceCounter(double seconds) { gCounter.fetch_add(static_cast<int64_t>(std::llround(seconds * kFrequency))); }

Bytes ClockPacket(uint8_t kind, double first, double second) {
  Bytes b(TOSCTimeSync::kPacketBytes);
  TOSCTimeSync::WritePacket(b.data(), kind, TOSCTimeSync::TagOf(first), TOSCTimeSync::TagOf(second));
  return b;
}

uint64_t TagAt(const Bytes& b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | b[at + i];
  return v;
}

template <class Pred>
bool WaitUntil(Pred pred, int milliseconds = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The settings store of the test's own folder, and the library's pools.
class TimeSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("QUORBEL_SETTINGS_DIR");
    saved_ = dir != nullptr ? dir : "";
    if (!VM::QB::IsInitialized()) {
      ASSERT_TRUE(VM::QB::Init(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild));
    }
    VM::QB::ReleaseSettings();
    std::string pattern = (saved_.empty() ? std::string("/tmp") : saved_) + "/oscsyncXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("Quorbel", "QRBL");
    gCounter.store(0);
    ASSERT_EQ(sender_.open(nullptr, nullptr, 0), 0);
  }
  void TearDown() override {
    VM::QB::ReleaseSettings();
    std::system(("rm -rf '" + dir_ + "'").c_str());
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
  }

  // A port manager set up (its clock socket open) on the test's counter.
  static std::unique_ptr<TOSCPortManager> Manager() {
    auto m = std::make_unique<TOSCPortManager>();
    EXPECT_TRUE(m->setup());
    m->timeSync().setCounter(&TestCounter, kFrequency);
    return m;
  }
  // A follower of the inbox (which answers nothing by itself).
  std::unique_ptr<TOSCPortManager> Follower() {
    auto m = Manager();
    TOSCNetAddress at;
    at.copyEndpoint(master_.address());
    m->setTimeMaster(m->identList().AddOrUpdate("M", at));
    return m;
  }
  // Datagrams to the clock socket, then waits until the ring holds `waiting` samples.
  void SendToClock(TOSCTimeSync& sync, const Bytes& b) {
    sender_.sendTo(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{kLoopback, sync.socketPort()});
  }
  void Answer(TOSCTimeSync& sync, double a, double b) {
    const uint32_t before = sync.samplesWaiting();
    SendToClock(sync, ClockPacket(TOSCTimeSync::kKindAnswer, a, b));
    EXPECT_TRUE(WaitUntil([&] { return sync.samplesWaiting() > before; }));
  }

  std::string saved_, dir_;
  osctest::Inbox master_;
  TUDPSocket sender_;
};

TEST_F(TimeSyncTest, PacketsAreTwentyFourBytesWithBigEndianClampedTags) {
  Bytes b(TOSCTimeSync::kPacketBytes);
  TOSCTimeSync::WritePacket(b.data(), TOSCTimeSync::kKindRequest, 0x0102030405060708ull, 0);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), osctest::B({'#', 't', 'i', 'm', 'e', 0, 1, 0}));
  EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 16), osctest::B({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(TagAt(b, 16), 1u);  // 0 is written as 1
  TOSCTimeSync::WritePacket(b.data(), TOSCTimeSync::kKindAnswer, ~uint64_t{0}, ~uint64_t{0});
  EXPECT_EQ(b[6], 0);
  EXPECT_EQ(TagAt(b, 8), OSC::kTimeTagLatest);
  EXPECT_EQ(TagAt(b, 16), OSC::kTimeTagLatest);
  EXPECT_EQ(TOSCTimeSync::TagOf(2.0), 2ull << 32);
  EXPECT_EQ(TOSCTimeSync::TagOf(2147483648.5), (uint64_t{1} << 63) | (uint64_t{1} << 31));
  EXPECT_EQ(TOSCTimeSync::TagOf(-1.0), 0u);
}

TEST_F(TimeSyncTest, TheMasterClockIsTheAudioAndItAnswersRequests) {
  auto m = Manager();
  TOSCTimeSync& sync = m->timeSync();
  sync.becomeMaster();
  for (int i = 0; i < 375; ++i) sync.step(256, 48000.0);  // 96000 frames
  sync.step(256, 48000.0);
  EXPECT_DOUBLE_EQ(sync.clock(), 2.0);
  EXPECT_EQ(sync.toTimeTag(0.5), TOSCTimeSync::TagOf(2.5));
  EXPECT_EQ(sync.nowTag(0.0), 2ull << 32);

  const Bytes request = ClockPacket(TOSCTimeSync::kKindRequest, 7.25, 0.0);
  EXPECT_FALSE(sync.hasPartner());
  EXPECT_TRUE(sync.handlePacket(master_.address(), request.data(), 24));
  ASSERT_TRUE(master_.waitFor(1));
  const Bytes answer = master_.packets()[0];
  ASSERT_EQ(answer.size(), 24u);
  EXPECT_EQ(answer[6], TOSCTimeSync::kKindAnswer);
  EXPECT_EQ(TagAt(answer, 8), TOSCTimeSync::TagOf(7.25));  // echoed
  EXPECT_EQ(TagAt(answer, 16), 2ull << 32);
  EXPECT_EQ(master_.senders()[0].port, sync.socketPort());  // through the clock socket
  EXPECT_TRUE(sync.hasPartner());

  // A new rate restarts the counter: the clock starts again at 0.
  sync.step(256, 44100.0);
  EXPECT_EQ(sync.clock(), 0.0);
  sync.step(441, 44100.0);
  EXPECT_DOUBLE_EQ(sync.clock(), 256.0 / 44100.0);
}

TEST_F(TimeSyncTest, ModeZeroSendsImmediatelyAndReleasesEverything) {
  auto m = Manager();
  TOSCTimeSync& sync = m->timeSync();
  sync.step(256, 48000.0);
  EXPECT_EQ(sync.mode(), TOSCTimeSync::kModeNone);
  EXPECT_EQ(m->timeTagAfter(0.5), OSC::kTimeTagImmediately);
  EXPECT_EQ(sync.nowTag(0.0), OSC::kTimeTagLatest);
  EXPECT_EQ(sync.releaseKey(OSC::kTimeTagLatest), OSC::kTimeTagLatest);
  const Bytes request = ClockPacket(TOSCTimeSync::kKindRequest, 1.0, 0.0);
  EXPECT_TRUE(sync.handlePacket(master_.address(), request.data(), 24));  // consumed, not answered
  EXPECT_FALSE(master_.waitFor(1, 100));
}

// The follower's loop, one sequence of events per row: blocks of 0.01 s (480 frames at
// 48000 Hz) and answers (a, b) arriving at the clock then current.
struct Event {
  int blocks;       // blocks stepped, or 0 for an answer
  double a, b;      // the answer's tags in seconds
};
struct LoopCase {
  const char* name;
  std::vector<Event> events;
  double clock, correction;
  bool locked;
  int32_t loopState;
  bool requestAtOnce;  // a request left in the last block without the interval passing
};

TEST_F(TimeSyncTest, FollowerLoopSequences) {
  constexpr double kBlock = 0.01;
  const double c = 10.02;
  const std::vector<LoopCase> cases = {
      {"jump: e 0.29 > 0.1", {{1002, 0, 0}, {0, 10.0, 10.3}, {1, 0, 0}}, 10.305, 0.0, false, 1, false},
      {"accepted: e 0.04", {{1002, 0, 0}, {0, 10.0, 10.05}, {1, 0, 0}},
       c + kBlock + (0.004 + 0.04) * kBlock, (0.004 + 0.04) * kBlock, true, 0, false},
      {"a rising half round trip is not used",
       {{1002, 0, 0}, {0, 10.0, 10.05}, {1, 0, 0}, {0, 10.0, 10.04}, {1, 0, 0}},
       c + 2 * kBlock + 2 * (0.004 + 0.04) * kBlock, (0.004 + 0.04) * kBlock, true, 2, true},
      {"no answer: the clock runs on", {{500, 0, 0}}, 5.0, 0.0, false, 0, false},
      {"a jump after a lock unlocks and clears the correction",
       {{1002, 0, 0}, {0, 10.0, 10.05}, {1, 0, 0}, {0, 10.03044, 11.0}, {1, 0, 0}}, 11.0, 0.0, false, 1, false},
  };
  for (const LoopCase& k : cases) {
    SCOPED_TRACE(k.name);
    const size_t before = master_.packets().size();
    auto m = Follower();
    TOSCTimeSync& sync = m->timeSync();
    for (const Event& e : k.events) {
      if (e.blocks == 0) {
        Answer(sync, e.a, e.b);
        continue;
      }
      for (int i = 0; i < e.blocks; ++i) sync.step(480, 48000.0);
    }
    EXPECT_NEAR(sync.clock(), k.clock, 1e-9);
    EXPECT_NEAR(sync.correction(), k.correction, 1e-10);  // tags resolve 2^-32 s
    EXPECT_EQ(sync.isLocked(), k.locked);
    EXPECT_EQ(sync.loopState(), k.loopState);
    EXPECT_EQ(master_.waitFor(before + 1, k.requestAtOnce ? 2000 : 50), k.requestAtOnce);
    if (k.requestAtOnce) {
      const Bytes r = master_.packets()[before];
      EXPECT_EQ(r[6], TOSCTimeSync::kKindRequest);
      EXPECT_EQ(TagAt(r, 8), TOSCTimeSync::TagOf(sync.clock()));
      EXPECT_EQ(TagAt(r, 16), 1u);
    }
  }
}

TEST_F(TimeSyncTest, LockedFollowerTagsCarryTheCorrectionFactor) {
  auto m = Follower();
  m->setTimeOffset(0.25);
  TOSCTimeSync& sync = m->timeSync();
  for (int i = 0; i < 1002; ++i) sync.step(480, 48000.0);
  EXPECT_EQ(m->timeTagAfter(1.0), OSC::kTimeTagImmediately);  // not locked yet
  Answer(sync, 10.0, 10.05);
  sync.step(480, 48000.0);
  ASSERT_TRUE(sync.isLocked());
  const double factor = 1.0 + sync.correction() / sync.blockDuration();
  EXPECT_NEAR(factor, 1.044, 1e-8);
  EXPECT_EQ(m->timeTagAfter(1.0), TOSCTimeSync::TagOf(1.0 * factor + 0.25 + sync.clock()));
}

TEST_F(TimeSyncTest, RequestsEverySecondAndThePartnerIsLostAfterFiveUnanswered) {
  auto m = Follower();
  TOSCTimeSync& sync = m->timeSync();
  // The first request leaves one interval after following began.
  sync.step(480, 48000.0);
  AdvanceCounter(0.999);
  sync.step(480, 48000.0);
  EXPECT_FALSE(master_.waitFor(1, 50));
  AdvanceCounter(0.001);
  sync.step(480, 48000.0);
  ASSERT_TRUE(master_.waitFor(1));
  EXPECT_EQ(sync.unansweredCount(), 1);
  Answer(sync, sync.clock(), sync.clock());
  sync.step(480, 48000.0);
  EXPECT_TRUE(sync.hasPartner());
  EXPECT_EQ(sync.unansweredCount(), 0);
  for (int i = 1; i <= 6; ++i) {
    AdvanceCounter(1.0);
    sync.step(480, 48000.0);
    EXPECT_EQ(sync.unansweredCount(), i);
    EXPECT_TRUE(sync.hasPartner());
  }
  const double clock = sync.clock();
  AdvanceCounter(1.0);
  sync.step(480, 48000.0);
  EXPECT_FALSE(sync.hasPartner());
  EXPECT_EQ(sync.unansweredCount(), 0);
  EXPECT_GT(sync.clock(), clock);
  EXPECT_TRUE(master_.waitFor(8));  // every interval asked

  // Without a known master nothing is sent, but the interval is still noted.
  m->identList().Forget("M");
  AdvanceCounter(1.0);
  sync.step(480, 48000.0);
  EXPECT_FALSE(master_.waitFor(9, 100));
  EXPECT_EQ(sync.unansweredCount(), 1);
}

TEST_F(TimeSyncTest, BadClockPacketsAreIgnoredAndReceptionGoesOn) {
  auto m = Follower();
  TOSCTimeSync& sync = m->timeSync();
  Bytes longer = ClockPacket(TOSCTimeSync::kKindAnswer, 1.0, 2.0);
  longer.push_back(0);
  const Bytes shorter(longer.begin(), longer.begin() + 23);
  Bytes head = ClockPacket(TOSCTimeSync::kKindAnswer, 1.0, 2.0);
  head[4] = 'E';
  Bytes kind7 = ClockPacket(TOSCTimeSync::kKindAnswer, 1.0, 2.0);
  kind7[6] = 7;
  for (const Bytes& bad : {shorter, longer, head, kind7, ClockPacket(TOSCTimeSync::kKindRequest, 1.0, 2.0)})
    SendToClock(sync, bad);
  Answer(sync, 0.0, 3.0);  // the good one after them is the only sample
  EXPECT_EQ(sync.samplesWaiting(), 1u);

  // On the port socket: not clock packets go on to the other handlers; a request to a
  // follower is consumed and not answered.
  for (const Bytes& other : {shorter, longer, head})
    EXPECT_FALSE(sync.handlePacket(master_.address(), other.data(), static_cast<uint32_t>(other.size())));
  const Bytes request = ClockPacket(TOSCTimeSync::kKindRequest, 1.0, 0.0);
  EXPECT_TRUE(sync.handlePacket(master_.address(), request.data(), 24));
  EXPECT_TRUE(sync.handlePacket(master_.address(), kind7.data(), 24));
  EXPECT_FALSE(master_.waitFor(1, 100));

  // Answers to a master are dropped.
  sync.becomeMaster();
  sync.step(480, 48000.0);  // takes the follower's leftover sample away
  SendToClock(sync, ClockPacket(TOSCTimeSync::kKindAnswer, 1.0, 2.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sync.samplesWaiting(), 0u);
}

TEST_F(TimeSyncTest, AFullSampleRingDropsFurtherAnswersAndTheNewestIsTaken) {
  auto m = Follower();
  TOSCTimeSync& sync = m->timeSync();
  for (int i = 0; i < 70; ++i) SendToClock(sync, ClockPacket(TOSCTimeSync::kKindAnswer, 0.0, 5.0 + i));
  ASSERT_TRUE(WaitUntil([&] { return sync.samplesWaiting() == 63; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sync.samplesWaiting(), 63u);
  sync.step(480, 48000.0);
  EXPECT_EQ(sync.samplesWaiting(), 0u);
  EXPECT_NEAR(sync.clock(), 5.0 + 62, 1e-9);  // the 63rd, a jump from clock 0
  Answer(sync, 0.0, 1.0);                      // room again
}

// A running manager whose messages other than its own are recorded with the frame they
// reached the listener.
struct Recorder {
  std::vector<int64_t> frames;
  int64_t frame = 0;
  static int32_t Listen(void* context, const OscMessageView& m) {
    auto* r = static_cast<Recorder*>(context);
    if (m.address == "/x") r->frames.push_back(r->frame);
    return 1;
  }
};

// Starts the manager on a free port away from the broadcast range.
uint16_t StartAway(TOSCPortManager& m, const char* ident) {
  static std::atomic<uint16_t> next{static_cast<uint16_t>(21000 + (getpid() % 400) * 50)};
  for (int i = 0; i < 200; ++i) {
    const uint16_t port = next.fetch_add(1);
    WriteSettingString(TStr("OscLocalIdent"), TStr(ident));
    WriteSettingInt(TStr("OscLocalPort"), port);
    if (m.start()) return m.boundPort();
  }
  return 0;
}

// Starts the manager as the settings make it the time master; its port.
uint16_t StartMaster(TOSCPortManager& m) {
  WriteSettingInt(TStr("OscNetSyncState"), 1);
  m.timeSync().setCounter(&TestCounter, kFrequency);
  const uint16_t port = StartAway(m, "A");
  EXPECT_EQ(m.timeSync().mode(), TOSCTimeSync::kModeMaster);
  return port;
}

void Block(TOSCPortManager& m, Recorder& r, int frames = 256) {
  m.processBlock(frames, 48000.0);
  for (int f = 0; f < frames; ++f) {
    m.deliverDue(f / 48000.0);
    ++r.frame;
  }
}

// A bundle due at `seconds` on the clock holding one message "/x" without arguments.
Bytes BundleAt(double seconds) {
  Bytes b(256);
  OSC::TPacketStream s(b.data(), 256);
  s.beginBundle(TOSCTimeSync::TagOf(seconds));
  s.beginMessage("/x", 0);
  s.endElement();
  b.resize(s.length());
  return b;
}

TEST_F(TimeSyncTest, FarFutureBundlesAreReleasedAtOnce) {
  TOSCPortManager m;
  const uint16_t port = StartMaster(m);
  ASSERT_NE(port, 0);
  Recorder r;
  m.AddMessageListener(&Recorder::Listen, &r);
  const UDP::Address to{kLoopback, port};
  const Bytes wallClock = BundleAt(3.9e9);  // a wall-clock tag of a foreign peer
  const Bytes soon = BundleAt(30.0);        // within the horizon: it waits
  sender_.sendTo(soon.data(), static_cast<uint32_t>(soon.size()), to);
  // More than the packet queue holds, in batches the receive ring takes whole.
  size_t got = 0;
  for (int batch = 1; batch <= 6; ++batch) {
    for (int i = 0; i < 100; ++i) sender_.sendTo(wallClock.data(), static_cast<uint32_t>(wallClock.size()), to);
    ASSERT_TRUE(WaitUntil([&] {
      Block(m, r);
      got = r.frames.size();
      return got + m.ringDroppedCount() + m.poolDroppedCount() >= 100u * batch;
    }));
  }
  EXPECT_EQ(got + m.ringDroppedCount() + m.poolDroppedCount(), 600u);
  EXPECT_GT(got, TOSCPacketQueue::kCapacity);
  EXPECT_EQ(m.packetQueue().count(), 1u);  // only the one due in 30 s waits
  // Reception never stalls: one more still comes through.
  sender_.sendTo(wallClock.data(), static_cast<uint32_t>(wallClock.size()), to);
  EXPECT_TRUE(WaitUntil([&] {
    Block(m, r);
    return r.frames.size() > got;
  }));
  m.RemoveMessageListener(&Recorder::Listen, &r);
  m.stop();
}

// Bundles due inside blocks reach the listener on the frames they do with every frame looked at
// when deliverDue runs only at each block's start and at the frames nextDueFrame names: two
// masters on the same clock get the same bundles, one looks at every frame.
TEST_F(TimeSyncTest, BundlesLeaveOnTheirFramesWhenOnlyTheFramesAskedForLook) {
  TOSCPortManager every, asked;
  const uint16_t portEvery = StartMaster(every);
  const uint16_t portAsked = StartMaster(asked);
  ASSERT_NE(portEvery, 0);
  ASSERT_NE(portAsked, 0);
  Recorder re, ra;
  every.AddMessageListener(&Recorder::Listen, &re);
  asked.AddMessageListener(&Recorder::Listen, &ra);
  // Seconds on the masters' clocks (both at 0): two within one frame, two in one block, one on
  // the first frame of a block and one on the last, one after the run.
  const double at[] = {0.0100, 0.01001, 0.0123, 0.0401, 100.0 / 48000, 355.0 / 48000, 0.2};
  for (double seconds : at) {
    const Bytes b = BundleAt(seconds);
    for (uint16_t port : {portEvery, portAsked}) sender_.sendTo(b.data(), static_cast<uint32_t>(b.size()), {kLoopback, port});
  }
  // Blocks of no frames move them into the queues without moving the clocks.
  ASSERT_TRUE(WaitUntil([&] {
    every.processBlock(0, 48000.0);
    asked.processBlock(0, 48000.0);
    return every.packetQueue().count() == std::size(at) && asked.packetQueue().count() == std::size(at);
  }));
  int32_t looks = 0;
  for (int block = 0; block < 30; ++block) {
    const int frames = block % 3 == 0 ? 100 : 256;
    const int64_t start = re.frame;
    every.processBlock(frames, 48000.0);
    asked.processBlock(frames, 48000.0);
    for (int f = 0; f < frames; ++f) {
      every.deliverDue(f / 48000.0);
      ++re.frame;
    }
    for (int f = 0; f >= 0; f = asked.nextDueFrame(f, frames, 48000.0)) {
      ra.frame = start + f;
      asked.deliverDue(f / 48000.0);
      ++looks;
    }
  }
  EXPECT_EQ(re.frames.size(), std::size(at) - 1);
  EXPECT_EQ(ra.frames, re.frames);
  // The block starts and the frames of the bundles, not the 6556 frames.
  EXPECT_LE(looks, 30 + static_cast<int32_t>(std::size(at)));
  every.RemoveMessageListener(&Recorder::Listen, &re);
  asked.RemoveMessageListener(&Recorder::Listen, &ra);
  every.stop();
  asked.stop();
}

// A is the time master, B follows A; both run blocks of 256 frames at 48000 Hz on the test's
// counter, set up from the settings as the program starts them.
TEST_F(TimeSyncTest, TwoInstancesShareTheClockAndBundlesLeaveOnTheirSample) {
  TOSCPortManager a;
  const uint16_t portA = StartMaster(a);
  ASSERT_NE(portA, 0);

  Recorder ra, rb;
  // A runs three seconds alone, so that B starts far off and must jump first.
  for (int i = 0; i < 3 * 48000 / 256; ++i) {
    AdvanceCounter(256 / 48000.0);
    Block(a, ra);
  }

  WriteSettingInt(TStr("OscNetSyncState"), 2);
  WriteSettingString(TStr("OscTarget1"), TStr(("A|127.0.0.1|" + std::to_string(portA)).c_str()));
  WriteSettingString(TStr("OscTimeMasterIdent"), TStr("A"));
  TOSCPortManager b;
  b.timeSync().setCounter(&TestCounter, kFrequency);
  ASSERT_NE(StartAway(b, "B"), 0);
  ASSERT_EQ(b.timeSync().mode(), TOSCTimeSync::kModeFollower);
  TOSCIdentEntry* toA = b.getTimeMaster();
  ASSERT_NE(toA, nullptr);

  // Each block: A, then B; a request of B is answered before the next block runs.
  auto both = [&] {
    AdvanceCounter(256 / 48000.0);
    Block(a, ra);
    const uint32_t requests = b.timeSync().requestCount();
    Block(b, rb);
    if (b.timeSync().requestCount() != requests) {
      EXPECT_TRUE(WaitUntil([&] { return b.timeSync().samplesWaiting() > 0; }));
    }
  };
  bool jumped = false;
  for (int i = 0; i < 10 * 48000 / 256; ++i) {
    both();
    jumped = jumped || b.timeSync().loopState() == 1;
  }
  EXPECT_TRUE(jumped);
  EXPECT_TRUE(b.timeSync().isLocked());
  EXPECT_TRUE(b.timeSync().hasPartner());
  EXPECT_TRUE(a.timeSync().hasPartner());
  EXPECT_NEAR(b.timeSync().clock(), a.timeSync().clock(), 0.001);

  // B sends a bundle due half a second later; A releases it on the sample its clock reaches.
  a.AddMessageListener(&Recorder::Listen, &ra);
  const float value = 1.0f;
  b.sendFloatArrayMessage(1, toA, "/x", 0.5, 1, &value);
  Block(b, rb);  // flushed by B's next block
  // A block of no frames moves it into A's queue without moving A's clock; its tag is the head.
  ASSERT_TRUE(WaitUntil([&] {
    a.processBlock(0, 48000.0);
    return a.packetQueue().count() > 0;
  }));
  const uint64_t due = a.packetQueue().headTime();
  EXPECT_GT(due, a.timeSync().nowTag(0.4));
  const int64_t sent = ra.frame;
  int64_t dueFrame = -1;
  for (int i = 0; i < 48000 / 256 && dueFrame < 0; ++i) {
    a.processBlock(256, 48000.0);
    for (int f = 0; f < 256; ++f) {
      const uint64_t now = a.timeSync().nowTag(f / 48000.0);
      if (dueFrame < 0 && now >= due) dueFrame = ra.frame;
      a.deliverDue(f / 48000.0);
      ++ra.frame;
    }
  }
  ASSERT_EQ(ra.frames.size(), 1u);
  EXPECT_NEAR(static_cast<double>(ra.frames[0]), static_cast<double>(dueFrame), 1.0);
  EXPECT_NEAR((ra.frames[0] - sent) / 48000.0, 0.5, 0.01);
  a.RemoveMessageListener(&Recorder::Listen, &ra);
  b.stop();
  a.stop();
}

// Step on the audio thread, answers on the clock socket's thread, tags and value messages on
// a third: run under ThreadSanitizer, a race shows here.
TEST_F(TimeSyncTest, StepReceiveAndSendRunOnTheirOwnThreads) {
  auto m = Follower();
  TOSCTimeSync& sync = m->timeSync();
  std::atomic<bool> done{false};
  std::atomic<bool> answered{false};
  std::thread answers([&] {
    TUDPSocket s;
    s.open(nullptr, nullptr, 0);
    for (int i = 0; i < 300; ++i) {
      const Bytes p = ClockPacket(TOSCTimeSync::kKindAnswer, sync.clock(), sync.clock() + 0.001 * (i % 3));
      s.sendTo(p.data(), 24, UDP::Address{kLoopback, sync.socketPort()});
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    answered.store(true);
  });
  std::atomic<uint64_t> seen{0};
  std::thread tags([&] {
    const Bytes request = ClockPacket(TOSCTimeSync::kKindRequest, 1.0, 0.0);
    while (!done.load()) {
      seen.fetch_xor(m->timeTagAfter(0.1) ^ sync.nowTag(0.0) ^ (sync.hasPartner() ? 1u : 0u));
      sync.handlePacket(master_.address(), request.data(), 24);
    }
  });
  int32_t steps = 0;
  for (; !answered.load(); ++steps) {
    AdvanceCounter(0.01);
    sync.step(480, 48000.0);
    if (steps % 20 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  answers.join();
  done.store(true);
  tags.join();
  EXPECT_GT(steps, 0);
  EXPECT_GT(sync.clock(), 0.0);
  EXPECT_GT(sync.requestCount(), 0u);
}

}  // namespace
