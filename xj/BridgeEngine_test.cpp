// Tests of the bridge engine over a device block: the block's MIDI at its frames (stamps
// against frames, the next block, skipped long records, rewinding), disabled channels, and the
// start-up of the library.
#include "xj/BridgeEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/Init.h"
#include "xj/MidiRing.h"
#include "xj/dsp/Init.h"

namespace VM::XJ {
namespace {

// A bridge whose blocks read their MIDI as the block processing does: at frame 0, then at
// each frame named as the next.
class MidiBridge : public ImpLMA {
 public:
  struct Got {
    int32_t frame;
    uint8_t status;
    uint32_t time;
  };
  void process(float* const*, float* const* outputs, int32_t, int32_t numOutputs, int32_t frames) override {
    outputsSeen = numOutputs;
    for (int pass = 0; pass < (rewind ? 2 : 1); ++pass) {
      int32_t next = 0;
      for (int32_t i = 0; i < frames; ++i) {
        if (i != next) continue;
        MidiEvent e;
        while (getNextMidiEvent(i, &e, &next)) got.push_back({i, e.data[0], e.time});
      }
      if (rewind && pass == 0) rewindMidiInput();
    }
  }
  bool acceptSampleRate(float r) override { return only == 0 || static_cast<uint32_t>(r) == only; }
  bool getInputChannelName(int32_t, char*) override { return false; }
  bool getOutputChannelName(int32_t, char*) override { return false; }
  int32_t getNumInputs() override { return 2; }
  int32_t getNumOutputs() override { return 2; }
  void sampleRateChanged(float) override {}

  uint32_t only = 0;
  bool rewind = false;
  int32_t outputsSeen = 0;
  std::vector<Got> got;
};

// The process-wide MIDI input ring of the tests.
MidiRing& Ring() {
  static MidiRing ring;
  return ring;
}

// One device block of `frames` at `rate` whose period ends at `end` microseconds.
struct Device {
  explicit Device(uint32_t frames, uint32_t rate) : ring(Ring()), out(2, std::vector<float>(frames, 1.0f)) {
    block.frames = block.outFrames = frames;
    block.sampleRate = rate;
    outPtr[0] = out[0].data();
    outPtr[1] = out[1].data();
    block.outCount = 2;
    block.outBuffers = outPtr;
    block.outPorts = ports;
    block.ring = &ring;
  }
  void Run(BridgeEngine& engine, uint64_t end) {
    ring.SetBlockTime(end);
    BridgeEngine::onDeviceBlock(&block, 0, reinterpret_cast<uintptr_t>(&engine), 0);
  }
  void Note(uint8_t status, uint64_t timeUs, uint32_t length = 3) {
    const uint8_t bytes[6] = {status, 60, 100, 1, 2, 0xF7};
    ring.WriteShort(0, bytes, length, timeUs);
  }
  MidiRing& ring;
  AudioBlock block;
  std::vector<std::vector<float>> out;
  float* outPtr[2];
  uint32_t ports[2] = {0, 1};
};

class BridgeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.initialize(nullptr);
    engine().allowRateConversion(true);
    // Records of earlier tests in the ring are read away.
    Device d(1, 44100);
    d.Run(engine(), uint64_t(1) << 62);
    bridge.got.clear();
  }
  void TearDown() override { engine().closeDriverLayer(); }
  BridgeEngine& engine() { return *bridge.getOwnedEngine(); }
  MidiBridge bridge;
};

TEST_F(BridgeEngineTest, MidiStampsGiveTheirFrames) {
  // 441 frames at 44100 Hz: a 10 ms block; its period ends at 1 s.
  struct Case {
    uint32_t den, num;
    int64_t stamp;  // microseconds from the period's start
    int32_t frame;  // -1: not in this block
  };
  const Case cases[] = {
      {1, 1, 5000, 220},     // 5 ms in: trunc(5 x 44.1)
      {1, 1, 5999, 220},     // 1 ms resolution
      {1, 1, 0, 0},
      {1, 1, -30000, 0},     // stamped before the period: at once
      {1, 1, 9999, 396},
      {1, 1, 10000, -1},     // after the block: the next block
      {1, 2, 5000, 440},     // instrument at twice the rate
      {3, 2, 5000, 146},     // 2/3: 220 x 2 / 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " stamp " << c.stamp);
    bridge.got.clear();
    engine().setRateFactor(c.den != c.num, c.den, c.num);
    engine().setDeviceSampleRate(44100);
    Device d(441, 44100);
    d.Note(0x90, static_cast<uint64_t>(1000000 - 10000 + c.stamp));
    d.Run(engine(), 1000000);
    if (c.frame < 0) {
      EXPECT_TRUE(bridge.got.empty());
      // It comes with the next block, in its first millisecond.
      d.Run(engine(), 1010000);
      ASSERT_EQ(bridge.got.size(), 1u);
      EXPECT_EQ(bridge.got[0].frame, 0);
    } else {
      ASSERT_EQ(bridge.got.size(), 1u);
      EXPECT_EQ(bridge.got[0].frame, c.frame);
      EXPECT_EQ(bridge.got[0].status, 0x90);
    }
    // Each event is handed over once.
    d.Run(engine(), 1020000);
    EXPECT_EQ(bridge.got.size(), 1u);
  }
}

TEST_F(BridgeEngineTest, LongRecordsAreSkippedAndRewindingGivesTheEventsAgain) {
  engine().setDeviceSampleRate(44100);
  Device d(441, 44100);
  d.Note(0x90, 991000);
  d.Note(0xF0, 992000, 6);  // a system-exclusive record
  d.Note(0x80, 993000);
  bridge.rewind = true;
  d.Run(engine(), 1000000);
  ASSERT_EQ(bridge.got.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bridge.got[i].status, i % 2 == 0 ? 0x90 : 0x80);
    EXPECT_EQ(bridge.got[i].frame, i % 2 == 0 ? 44 : 132);
  }
  EXPECT_EQ(bridge.got[0].time, 991u);
}

TEST_F(BridgeEngineTest, DisabledChannelsLeaveTheirPortsOut) {
  engine().setDeviceSampleRate(44100);
  const int32_t map[2] = {1, 0};  // channel 0 on port 1, channel 1 on port 0
  engine().setChannelMap(true, map, 2);
  Device d(16, 44100);
  // Without an output device nothing is switched.
  EXPECT_LT(engine().setChannelDisabled(true, 0, true), 0);
  d.Run(engine(), 1000);
  EXPECT_EQ(bridge.outputsSeen, 2);
  float* const* mapped = bridge.mapOutputBuffers(d.outPtr, 2);
  EXPECT_EQ(mapped[0], d.outPtr[1]);
  EXPECT_EQ(mapped[1], d.outPtr[0]);
}

TEST(BridgeEngineRun, WithoutTheDriverLayerBlocksAreSilent) {
  MidiBridge bridge;
  Device d(8, 44100);
  ASSERT_FALSE(BridgeEngine::isDriverLayerRunning());
  BridgeEngine::onDeviceBlock(&d.block, 0, reinterpret_cast<uintptr_t>(bridge.getOwnedEngine()), 0);
  EXPECT_EQ(d.out[0][0], 0.0f);
  EXPECT_EQ(bridge.outputsSeen, 0);
}

TEST(XJInit, StartsStopsAndStartsAgain) {
  ASSERT_FALSE(IsXJInitialized());
  EXPECT_EQ(Init_XJ(kXJVersion, kXJBuild), 1);
  EXPECT_TRUE(IsXJInitialized());
  EXPECT_TRUE(IsDSPInitialized());
  Exit_XJ();
  EXPECT_FALSE(IsXJInitialized());
  EXPECT_FALSE(IsDSPInitialized());
  EXPECT_EQ(Init_XJ(kXJVersion, kXJBuild), 1);
  Exit_XJ();
}

TEST(XJInitDeathTest, WrongVersionsAndSecondStartEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint32_t version, build;
    const char* text;
  };
  const Case cases[] = {
      {0x01020001, kXJBuild, "Error xj/src/Init_XJ:102"},
      {kXJVersion, 0x00060030, "Error xj/src/Init_XJ:105"},
      {kXJVersion, 0x00070031, "Error xj/src/Init_XJ:108"},
  };
  for (const Case& c : cases) EXPECT_EXIT(Init_XJ(c.version, c.build), ::testing::ExitedWithCode(1), c.text);
  EXPECT_EXIT(
      {
        Init_XJ(kXJVersion, kXJBuild);
        Init_XJ(kXJVersion, kXJBuild);
      },
      ::testing::ExitedWithCode(1), "Error xj/src/Init_XJ:49");
}

}  // namespace
}  // namespace VM::XJ
