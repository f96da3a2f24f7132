// Tests of the bridge engine's block processing: the block sizes and leftovers of the fixed
// ratios, the input FIFO's lead, the lock, hold and overload guard, clipping, real signals
// through every kind of conversion, and a rate change under running blocks.
#include "xj/EngineBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <thread>
#include <vector>

#include "xj/BridgeEngine.h"
#include "xj/ImpBase.h"

namespace VM::XJ {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A bridge that accepts the rates it is told (all by default), records its blocks and writes
// a 440 Hz sine at the instrument's rate, or a constant, into its outputs.
class FakeBridge : public ImpBase {
 public:
  void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
               int32_t frames) override {
    ++blocks;
    clipAsked = isOutputClipAsked();
    lastFrames = frames;
    lastInputs = inputs;
    lastOutputs = outputs;
    if (numInputs > 0 && inputs[0] != nullptr && recordInput)
      firstInput.insert(firstInput.end(), inputs[0], inputs[0] + frames);
    for (int32_t c = 0; c < numOutputs; ++c) {
      for (int32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(phase + i) / rate;
        outputs[c][i] = constant ? value : static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * t));
      }
    }
    phase += frames;
  }
  bool acceptSampleRate(float r) override { return only == 0 || static_cast<uint32_t>(r) == only; }
  bool getInputChannelName(int32_t, char*) override { return false; }
  bool getOutputChannelName(int32_t, char*) override { return false; }
  int32_t getNumInputs() override { return 2; }
  int32_t getNumOutputs() override { return 2; }
  void sampleRateChanged(float r) override { rate = r; }
  bool overloadTripped() override {
    ++trips;
    return tripAnswer;
  }

  uint32_t only = 0;          // the one rate accepted (0: all)
  double rate = 44100;        // the instrument's rate as last told
  int64_t phase = 0;
  bool constant = false;
  float value = 0.0f;
  bool recordInput = false;
  std::vector<float> firstInput;
  int blocks = 0, trips = 0;
  bool tripAnswer = false;
  bool clipAsked = false;  // isOutputClipAsked inside the last block
  int32_t lastFrames = 0;
  float* const* lastInputs = nullptr;
  float* const* lastOutputs = nullptr;
};

// An engine without a device: the MIDI and device parts answer nothing.
class TestEngine : public BridgeEngine {
 public:
  explicit TestEngine(ImpBase* bridge) : BridgeEngine(bridge) {}
};

// Two-channel device buffers of one block.
struct Buffers {
  explicit Buffers(uint32_t frames) : in(2, std::vector<float>(frames)), out(2, std::vector<float>(frames)) {
    inPtr[0] = in[0].data();
    inPtr[1] = in[1].data();
    outPtr[0] = out[0].data();
    outPtr[1] = out[1].data();
  }
  std::vector<std::vector<float>> in, out;
  float* inPtr[2];
  float* outPtr[2];
};

struct Rig {
  explicit Rig(uint32_t deviceRate, uint32_t den = 1, uint32_t num = 1) {
    bridge.attachEngine(&engine);
    if (den != num) engine.setRateFactor(true, den, num);
    engine.setDeviceSampleRate(deviceRate);
  }
  void Run(Buffers& b, uint32_t frames) { engine.process(b.inPtr, b.outPtr, 2, 2, frames); }
  FakeBridge bridge;
  TestEngine engine{&bridge};
};

TEST(EngineBase, EqualRatesPassTheDeviceBlockUnchanged) {
  Rig r(48000);
  EXPECT_EQ(r.engine.getSampleRate(), 48000u);
  EXPECT_EQ(r.engine.getConversionBufferLength(), 0u);
  Buffers b(256);
  r.Run(b, 256);
  EXPECT_EQ(r.bridge.lastFrames, 256);
  EXPECT_EQ(r.bridge.lastInputs, b.inPtr);
  EXPECT_EQ(r.bridge.lastOutputs, b.outPtr);
}

TEST(EngineBase, FixedRatiosGiveTheirBlockSizesAndLeftovers) {
  struct Case {
    uint32_t den, num, rate, frames;
    std::vector<std::pair<int32_t, uint32_t>> blocks;  // per block: n, leftover after it
  };
  const Case cases[] = {
      {1, 2, 44100, 256, {{512, 0}, {512, 0}}},                  // 2/1: instrument 88200
      {3, 2, 44100, 256, {{172, 2}, {172, 4}, {168, 0}, {172, 2}}},  // 2/3: d = 258, 258, 252
      {2, 1, 44100, 255, {{128, 1}, {127, 0}}},                  // 1/2 with odd blocks
      {1, 4, 44100, 64, {{256, 0}}},                             // 4/1
      {4, 3, 48000, 100, {{75, 0}}},                             // 3/4, 4 divides the block
      {4, 3, 48000, 102, {{81, 6}, {72, 0}}},                    // 3/4: d = 108, 96
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " frames " << c.frames);
    Rig r(c.rate, c.den, c.num);
    EXPECT_EQ(r.engine.getSampleRate(), uint64_t(c.rate) * c.num / c.den);
    Buffers b(c.frames);
    for (const auto& [n, leftover] : c.blocks) {
      r.Run(b, c.frames);
      EXPECT_EQ(r.bridge.lastFrames, n);
      EXPECT_EQ(r.engine.getOutputLeftover(), leftover);
    }
  }
}

TEST(EngineBase, TheInputFifoLeadsWithSilence) {
  Rig r(44100, 3, 2);
  EXPECT_EQ(r.engine.getInputFifoFill(), 6u);
  r.bridge.recordInput = true;
  Buffers b(256);
  for (auto& ch : b.in) std::fill(ch.begin(), ch.end(), 1.0f);
  r.Run(b, 256);
  ASSERT_EQ(r.bridge.firstInput.size(), 172u);
  // Six silent device frames are four silent instrument frames; then the signal.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.bridge.firstInput[i], 0.0f) << i;
  EXPECT_NEAR(r.bridge.firstInput[100], 1.0f, 1e-3f);
}

TEST(EngineBase, ClippingLimitsTheOutput) {
  Rig r(44100);
  r.bridge.constant = true;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    bool clip;
    float expected;
  } cases[] = {{1.5f, true, 1.0f},  {-2.0f, true, -1.0f}, {1.5f, false, 1.5f}, {1.0f, true, 1.0f},
               {-1.0f, true, -1.0f}, {0.25f, true, 0.25f}, {-0.0f, true, -0.0f}, {nan, true, 0.0f},
               {-nan, true, 0.0f}, {std::numeric_limits<float>::infinity(), true, 0.0f},
               {-std::numeric_limits<float>::infinity(), true, 0.0f}, {3.0e38f, true, 1.0f}, {nan, false, nan}};
  // Blocks of whole groups of four and with a rest.
  for (const uint32_t frames : {8u, 7u}) {
    Buffers b(frames);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.value << " clip " << c.clip << " frames " << frames);
      r.engine.setClipOutput(c.clip);
      r.bridge.value = c.value;
      r.Run(b, frames);
      for (uint32_t i = 0; i < frames; ++i) {
        uint32_t got, want;
        std::memcpy(&got, &b.out[0][i], 4);
        std::memcpy(&want, &c.expected, 4);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(b.out[0][i])) << i;
        else EXPECT_EQ(got, want) << i;
      }
    }
  }
}

// A bridge that takes the output clip is asked for it at the device's rate, unbuffered, and the
// engine's own clip pass is left out (this bridge writes 1.5 regardless); converted or buffered
// blocks, and bridges that do not take it, are clipped by the engine.
TEST(EngineBase, ABridgeThatTakesTheClipIsAskedAtTheDevicesRateAndTheEngineLeavesItsPassOut) {
  struct Case {
    const char* name;
    bool takes;
    bool clip;
    uint32_t den, num;  // the rate factor
    bool buffered;
    bool asked;
    float out;  // what the device gets of 1.5
  } cases[] = {
      {"taken", true, true, 1, 1, false, true, 1.5f},
      {"not taken", false, true, 1, 1, false, false, 1.0f},
      {"clip off", true, false, 1, 1, false, false, 1.5f},
      {"converted", true, true, 1, 2, false, false, 1.0f},
      {"buffered", true, true, 1, 1, true, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(44100, c.den, c.num);
    r.bridge.constant = true;
    r.bridge.value = 1.5f;
    r.bridge.takeOutputClip(c.takes);
    r.engine.setClipOutput(c.clip);
    if (c.buffered) r.engine.setConversionBuffering(true, 64, true);
    Buffers b(64);
    for (int block = 0; block < 8; ++block) r.Run(b, 64);
    ASSERT_GE(r.bridge.blocks, 1);
    EXPECT_EQ(r.bridge.clipAsked, c.asked);
    EXPECT_EQ(b.out[0][63], c.out);
  }
}

TEST(EngineBase, HoldAndTheGuiSideLockGiveSilentBlocks) {
  Rig r(44100);
  r.bridge.constant = true;
  r.bridge.value = 0.25f;
  Buffers b(16);
  r.engine.hold(false);
  EXPECT_EQ(r.engine.getHoldCount(), 0);
  r.engine.hold(true);
  r.Run(b, 16);
  EXPECT_EQ(r.bridge.blocks, 0);
  EXPECT_EQ(b.out[0][0], 0.0f);
  EXPECT_FALSE(r.engine.isRunning());
  r.engine.hold(false);
  r.Run(b, 16);
  EXPECT_EQ(b.out[0][0], 0.25f);
  // A GUI-side change in progress: the block is silent and counted, and nothing waits.
  r.engine.lockGuiSide();
  r.engine.lockGuiSide();
  r.Run(b, 16);
  EXPECT_EQ(b.out[0][0], 0.0f);
  EXPECT_EQ(r.engine.getLockedOutBlocks(), 1u);
  r.engine.unlockGuiSide();
  r.Run(b, 16);
  EXPECT_EQ(r.engine.getLockedOutBlocks(), 2u);
  r.engine.unlockGuiSide();
  r.Run(b, 16);
  EXPECT_EQ(b.out[0][0], 0.25f);
  EXPECT_EQ(r.bridge.blocks, 2);
}

// Each reading advances by a million counts: every block measures a load of 100.
int64_t gCounter = 0;
int64_t HeavyCounter() { return gCounter += 1000000; }

TEST(EngineBase, TheOverloadGuardSilencesOneSecond) {
  Rig r(44100);
  r.engine.setCounter(&HeavyCounter, 10000000);
  EXPECT_TRUE(r.engine.setOverloadGuard(true, 80));
  r.bridge.constant = true;
  r.bridge.value = 0.5f;
  Buffers b(256);
  std::vector<bool> played;
  for (int i = 0; i < 180; ++i) {
    const int before = r.bridge.blocks;
    r.Run(b, 256);
    played.push_back(r.bridge.blocks > before);
  }
  // Block 0 measures 100, block 1 is the first at or above 80, block 2 the second: the guard
  // asks the bridge and stays silent for a second of device frames (172 blocks of 256).
  EXPECT_TRUE(played[0] && played[1]);
  for (int i = 2; i < 174; ++i) EXPECT_FALSE(played[i]) << i;
  EXPECT_TRUE(played[174]);
  // Still too heavy: the next second of silence.
  EXPECT_FALSE(played[175]);
  EXPECT_EQ(r.bridge.trips, 2);
}

TEST(EngineBase, AnOverloadTheBridgeTakesHoldsProcessing) {
  Rig r(44100);
  r.engine.setCounter(&HeavyCounter, 10000000);
  r.engine.setOverloadGuard(true, 80);
  r.bridge.tripAnswer = true;
  Buffers b(256);
  for (int i = 0; i < 5; ++i) r.Run(b, 256);
  EXPECT_EQ(r.bridge.blocks, 2);
  EXPECT_EQ(r.engine.getHoldCount(), 1);
  EXPECT_EQ(r.engine.getLoad(), 0.0f);
  r.engine.setOverloadGuard(false, 80);
  r.engine.hold(false);
  r.Run(b, 256);
  EXPECT_EQ(r.bridge.blocks, 3);
}

// The frequency of the device output from its zero crossings over one second, and the largest
// step between two samples.
struct Signal {
  double hz = 0.0;
  float largestStep = 0.0f;
};

Signal Measure(Rig& r, uint32_t deviceRate, uint32_t frames) {
  Buffers b(frames);
  std::vector<float> out;
  while (out.size() < deviceRate + 4096) {
    r.Run(b, frames);
    out.insert(out.end(), b.out[0].begin(), b.out[0].end());
  }
  // Past the converters' start.
  const size_t from = 2048;
  Signal s;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < from + deviceRate; ++i) {
    s.largestStep = std::max(s.largestStep, std::fabs(out[i] - out[i - 1]));
    if (out[i - 1] < 0.0f && out[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  s.hz = (crossings - 1) * static_cast<double>(deviceRate) / static_cast<double>(last - first);
  return s;
}

TEST(EngineBase, A440HzSineKeepsItsPitchThroughEveryConversion) {
  struct Case {
    uint32_t deviceRate, den, num, only, frames;
  };
  const Case cases[] = {
      {44100, 2, 1, 0, 256},      // 1/2
      {44100, 3, 2, 0, 256},      // 2/3
      {44100, 1, 2, 0, 256},      // 2/1
      {44100, 1, 4, 0, 256},      // 4/1
      {48000, 1, 1, 44100, 256},  // the instrument takes only 44100
      {48000, 1, 1, 44100, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " at " << c.deviceRate << ", only " << c.only << ", "
                                    << c.frames << " frames");
    Rig r(c.deviceRate);
    r.bridge.only = c.only;
    r.engine.allowRateConversion(true);
    if (c.den != c.num) r.engine.setRateFactor(true, c.den, c.num);
    r.engine.setDeviceSampleRate(c.deviceRate);
    ASSERT_TRUE(r.engine.isActive());
    const Signal s = Measure(r, c.deviceRate, c.frames);
    EXPECT_NEAR(s.hz, 440.0, 440.0 * 0.005);
    // No gap or jump at the block joins: no step beyond what the sine itself makes.
    const double slope = 0.5 * 2 * kPi * 440.0 / std::min<double>(c.deviceRate, r.engine.getSampleRate());
    EXPECT_LT(s.largestStep, 1.5 * slope + 0.01);
  }
}

TEST(EngineBase, TheRatioSearchAndTheFixedPairs) {
  struct Case {
    uint32_t deviceRate, only, instrument, num, den;
    bool integer;
  };
  const Case cases[] = {
      {48000, 24000, 24000, 1, 2, true}, {44100, 88200, 88200, 2, 1, true}, {48000, 36000, 36000, 3, 4, true},
      {48000, 44100, 44100, 1, 1, false}, {44100, 48000, 48000, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.only);
    FakeBridge bridge;
    TestEngine engine(&bridge);
    bridge.only = c.only;
    engine.allowRateConversion(true);
    EXPECT_TRUE(engine.isSampleRateUsable(c.deviceRate));
    engine.setDeviceSampleRate(c.deviceRate);
    EXPECT_EQ(engine.getSampleRate(), c.instrument);
    EXPECT_EQ(engine.isIntegerRatio(), c.integer);
    if (c.integer) {
      EXPECT_EQ(engine.getRatioNumerator() * 10 + engine.getRatioDenominator(), c.num * 10 + c.den);
    }
    EXPECT_TRUE(engine.isActive());
  }
  // Nothing reachable: unusable, and without conversion the engine stays off.
  FakeBridge bridge;
  TestEngine engine(&bridge);
  bridge.only = 12345;
  EXPECT_FALSE(engine.isSampleRateUsable(48000));
  bridge.only = 24000;
  EXPECT_FALSE(engine.isSampleRateUsable(48000));  // conversion not allowed
  engine.setDeviceSampleRate(48000);
  EXPECT_FALSE(engine.isActive());
  Buffers b(64);
  b.out[0][0] = 1.0f;
  engine.process(b.inPtr, b.outPtr, 2, 2, 64);
  EXPECT_EQ(bridge.blocks, 0);
  EXPECT_EQ(b.out[0][0], 0.0f);
}

TEST(EngineBase, EdgeBlocksOfTheConversion) {
  // Too short for one instrument frame: silent, and the next block plays on.
  Rig r(48000);
  r.bridge.only = 44100;
  r.engine.allowRateConversion(true);
  r.engine.setDeviceSampleRate(48000);
  Buffers one(1);
  r.Run(one, 1);
  EXPECT_EQ(r.bridge.blocks, 0);
  Buffers b(256);
  r.Run(b, 256);
  EXPECT_EQ(r.bridge.blocks, 1);
  // Longer than the conversion buffers (one second): silent and counted.
  Buffers huge(50000);
  r.Run(huge, 50000);
  EXPECT_EQ(r.bridge.blocks, 1);
  EXPECT_EQ(r.engine.getOversizeBlocks(), 1u);
}

TEST(EngineBase, BufferedProcessingRunsBlocksOfItsOwnLength) {
  Rig r(44100);
  r.engine.setConversionBuffering(true, 64, false);
  r.bridge.constant = true;
  r.bridge.value = 0.5f;
  Buffers first(64);
  r.Run(first, 64);  // pre-filling: straight through
  EXPECT_EQ(r.bridge.lastFrames, 64);
  EXPECT_EQ(first.out[0][0], 0.5f);
  Buffers b(100);
  int frames = 0;
  for (int i = 0; i < 20; ++i) {
    const int before = r.bridge.blocks;
    r.Run(b, 100);
    if (r.bridge.blocks > before) {
      EXPECT_EQ(r.bridge.lastFrames % 64, 0);
    }
    frames += 100;
  }
  // The device frames come back one buffered block late, as processed.
  EXPECT_EQ(b.out[0][99], 0.5f);
  EXPECT_GE(static_cast<int>(r.bridge.phase), frames - 2 * 64);
}

TEST(EngineBase, RateChangesOnTheGuiThreadNeverStallTheBlocks) {
  FakeBridge bridge;
  TestEngine engine(&bridge);
  bridge.attachEngine(&engine);
  engine.setDeviceSampleRate(44100);
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    Buffers b(256);
    while (!done.load()) {
      engine.process(b.inPtr, b.outPtr, 2, 2, 256);
      blocks.fetch_add(1);
    }
  });
  const uint32_t factors[][2] = {{1, 2}, {2, 1}, {3, 2}, {2, 3}, {4, 3}};
  for (int i = 0; i < 100; ++i) {
    engine.setRateFactor(true, factors[i % 5][0], factors[i % 5][1]);
    std::this_thread::yield();
  }
  const int after = blocks.load();
  while (blocks.load() < after + 10) std::this_thread::yield();
  done.store(true);
  audio.join();
  EXPECT_TRUE(engine.isActive());
}

TEST(EngineBase, TheBlockPathAllocatesNothing) {
  struct Case {
    uint32_t deviceRate, den, num, only;
  };
  for (const Case& c : {Case{44100, 3, 2, 0}, Case{48000, 1, 1, 44100}, Case{44100, 1, 1, 0}}) {
    Rig r(c.deviceRate);
    r.bridge.only = c.only;
    r.engine.allowRateConversion(true);
    if (c.den != c.num) r.engine.setRateFactor(true, c.den, c.num);
    r.engine.setDeviceSampleRate(c.deviceRate);
    Buffers b(256);
    r.Run(b, 256);
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) r.Run(b, i % 2 == 0 ? 256 : 100);
    EXPECT_EQ(mallinfo2().uordblks, before) << c.deviceRate << " " << c.num << "/" << c.den;
  }
}

TEST(ImpBase, ForwardersWithoutAnEngineAnswerTheirDefaults) {
  FakeBridge bridge;
  EXPECT_EQ(bridge.getProcessingLoad(), 0.0f);
  EXPECT_EQ(bridge.getDeviceSampleRate(), 0u);
  EXPECT_EQ(bridge.getInputPortIds(), nullptr);
  EXPECT_TRUE(bridge.setOverloadGuard(true, 50));
  MidiEvent e;
  int32_t next = 0;
  EXPECT_FALSE(bridge.getNextMidiEvent(0, &e, &next));
  EXPECT_EQ(next, -1);
  bridge.holdProcessing(true);
  bridge.setRateFactor(true, 1, 2);
  // The base mapping: channels in order, a short list leaves the rest null.
  float a = 0, c = 0;
  float* list[2] = {&a, &c};
  float* const* mapped = bridge.mapOutputBuffers(list, 1);
  EXPECT_EQ(mapped[0], &a);
  EXPECT_EQ(mapped[1], nullptr);
}

}  // namespace
}  // namespace VM::XJ
