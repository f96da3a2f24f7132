// Tests of the MIDI clock follower, driven by stamped messages through the bridge engine's
// MIDI ring: locking onto the clock's tempo, outliers, song position and the transport flags.
#include "xj/MidiClockFollower.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "xj/BridgeEngine.h"
#include "xj/ImpBase.h"
#include "xj/MidiRing.h"

namespace VM::XJ {
namespace {

class SilentBridge : public ImpLMA {
 public:
  void process(float* const*, float* const*, int32_t, int32_t, int32_t) override {}
  bool acceptSampleRate(float) override { return true; }
  bool getInputChannelName(int32_t, char*) override { return false; }
  bool getOutputChannelName(int32_t, char*) override { return false; }
  int32_t getNumInputs() override { return 0; }
  int32_t getNumOutputs() override { return 2; }
  void sampleRateChanged(float) override {}
};

// Blocks of 10 ms at 48000 Hz; block k covers [10 (k - 1), 10 k) ms. Messages are written to
// the ring before the block they fall in.
class ClockFollowing : public ::testing::Test {
 protected:
  static constexpr uint32_t kRate = 48000, kFrames = 480;
  void SetUp() override {
    bridge.initialize(nullptr);
    engine().setDeviceSampleRate(kRate);
    clock().setSampleRate(kRate);
    block.frames = block.outFrames = kFrames;
    block.sampleRate = kRate;
    block.outCount = 2;
    block.outBuffers = outs;
    block.outPorts = ports;
    block.ring = &ring;
  }
  void TearDown() override { engine().closeDriverLayer(); }
  BridgeEngine& engine() { return *bridge.getOwnedEngine(); }
  MidiClockFollower& clock() { return engine().getClockFollower(); }

  void Send(uint32_t ms, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0) { queued.push_back({ms, {status, d1, d2}}); }
  // Runs blocks until every queued message is in (the block holding the last one included).
  void Run() {
    while (!queued.empty()) {
      ++blocks;
      const uint32_t end = blocks * 10;
      while (!queued.empty() && queued.front().ms < end) {
        ring.WriteShort(0, queued.front().bytes, 3, uint64_t(queued.front().ms) * 1000);
        queued.pop_front();
      }
      ring.SetBlockTime(uint64_t(end) * 1000);
      BridgeEngine::onDeviceBlock(&block, 0, reinterpret_cast<uintptr_t>(&engine()), 0);
    }
  }
  // Runs one block more and answers the engine's time record.
  ClockTimeRecord Block() {
    ++blocks;
    ring.SetBlockTime(uint64_t(blocks) * 10000);
    BridgeEngine::onDeviceBlock(&block, 0, reinterpret_cast<uintptr_t>(&engine()), 0);
    TimeInfo info;
    engine().getTimeInfo(&info);
    ClockTimeRecord r;
    std::memcpy(&r, info.bytes, sizeof r);
    return r;
  }

  struct Message {
    uint32_t ms;
    uint8_t bytes[3];
  };
  SilentBridge bridge;
  MidiRing ring;
  AudioBlock block;
  float left[kFrames] = {}, right[kFrames] = {};
  float* outs[2] = {left, right};
  uint32_t ports[2] = {0, 1};
  std::deque<Message> queued;
  uint32_t blocks = 0;
};

TEST_F(ClockFollowing, ClocksEvery20MsLockOnto125FromTheStartingTempo) {
  // The first interval counts from the initial last clock time (-1 ms): 20 ms too.
  struct Step {
    double tempo;
    int32_t state;
  };
  const Step steps[] = {
      {0.7 * 120 + 0.3 * 125, 0},                    // 4 % off: searching, 0.3 of the difference
      {0.99 * 121.5 + 0.01 * 125, 1},                // within 3 %: locked
      {0.99 * 121.535 + 0.01 * 125, 1},              // then 0.01 of the difference
  };
  uint32_t t = 19;
  for (const Step& s : steps) {
    Send(t, 0xF8);
    t += 20;
    Run();
    EXPECT_NEAR(clock().getTempo(), s.tempo, 1e-9);
    EXPECT_EQ(clock().getLockState(), s.state);
  }
  for (int i = 0; i < 600; ++i, t += 20) Send(t, 0xF8);
  Run();
  EXPECT_NEAR(clock().getTempo(), 125.0, 0.02);
  EXPECT_EQ(clock().getLockState(), 1);
  EXPECT_EQ(clock().getClockCount(), 603);
  const ClockTimeRecord r = Block();
  EXPECT_EQ(r.flags, kTimePositionValid | kTimeTempoValid) << "locked, not playing";
  EXPECT_NEAR(r.tempo, 125.0, 0.5);
  EXPECT_EQ(r.sampleRate, double(engine().getSampleRate()));

  // Eleven clocks 5 ms apart in a row reset the tempo; ten do not.
  const uint32_t last = t - 20;
  for (uint32_t i = 1; i <= 10; ++i) Send(last + 5 * i, 0xF8);
  Run();
  EXPECT_EQ(clock().getOutlierCount(), 10);
  EXPECT_EQ(clock().getLockState(), 1);
  EXPECT_GT(clock().getTempo(), 100.0);
  Send(last + 55, 0xF8);
  Run();
  EXPECT_EQ(clock().getTempo(), 0.0);
  EXPECT_EQ(clock().getLockState(), 0);
  EXPECT_EQ(Block().flags, 0) << "searching: no position";
}

TEST_F(ClockFollowing, SongPositionStartAndStopSetTheCountAndTheTransportFlags) {
  Send(5, 0xF2, 0x10, 0x01);
  Run();
  EXPECT_EQ(clock().getSongPosition(), 864);  // (16 + 128) x 6
  EXPECT_FALSE(clock().isPlaying());
  Send(15, 0xFA);
  Run();
  EXPECT_TRUE(clock().isPlaying());
  EXPECT_EQ(clock().getClockCount(), 864) << "start counts on from the song position";
  EXPECT_EQ(clock().getSongPosition(), 0);
  // Locked after two clocks 20 ms apart (the first interval runs from -1 ms).
  Send(19, 0xF8);
  Send(39, 0xF8);
  Run();
  ASSERT_EQ(clock().getLockState(), 1);
  EXPECT_EQ(Block().flags, kTimePositionValid | kTimeTempoValid | kTimeTransportPlaying | kTimeTransportChanged);
  EXPECT_EQ(Block().flags, kTimePositionValid | kTimeTempoValid | kTimeTransportPlaying) << "told once";
  Send(blocks * 10 + 5, 0xFC);
  Run();
  EXPECT_FALSE(clock().isPlaying());
  EXPECT_EQ(Block().flags, kTimePositionValid | kTimeTempoValid | kTimeTransportChanged);
  // Continue resumes like start; a song position while playing moves the count.
  Send(blocks * 10 + 5, 0xFB);
  Send(blocks * 10 + 6, 0xF2, 0x02, 0x00);
  Run();
  EXPECT_TRUE(clock().isPlaying());
  EXPECT_EQ(clock().getClockCount(), 12);
}

TEST_F(ClockFollowing, TheInstrumentStillReadsTheBlocksMessagesAfterTheScan) {
  struct Reader : SilentBridge {
    void process(float* const*, float* const*, int32_t, int32_t, int32_t frames) override {
      int32_t next = 0;
      for (int32_t i = 0; i < frames; ++i) {
        if (i != next) continue;
        MidiEvent e;
        while (getNextMidiEvent(i, &e, &next)) statuses.push_back(e.data[0]);
      }
    }
    std::vector<uint8_t> statuses;
  };
  Reader reader;
  reader.initialize(nullptr);
  BridgeEngine& e = *reader.getOwnedEngine();
  e.setDeviceSampleRate(kRate);
  ring.WriteShort(0, std::vector<uint8_t>{0xF8, 0, 0}.data(), 3, 4000);
  ring.WriteShort(0, std::vector<uint8_t>{0x90, 60, 100}.data(), 3, 6000);
  ring.SetBlockTime(10000);
  BridgeEngine::onDeviceBlock(&block, 0, reinterpret_cast<uintptr_t>(&e), 0);
  EXPECT_EQ(reader.statuses, (std::vector<uint8_t>{0xF8, 0x90}));
  EXPECT_EQ(e.getClockFollower().getClockCount(), 1);
}

}  // namespace
}  // namespace VM::XJ
