// Tests of the transport hand-over: GUI-thread calls while audio runs act at the next block start
// in call order, calls of the audio thread and while audio is stopped act at once; and of the
// measured processing with its per-entry loads.
#include "engine/TAudioEngineTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"

using namespace enginetest;

namespace {

// Logs every transport effect, with whether a block of the engine was in flight.
struct TransportLog : IEngineHooks {
  TAudioEngine* engine = nullptr;
  std::vector<std::string> log;
  int32_t startAtFrame = -1;  // Frame: starts the transport from inside the block at this frame
  std::atomic<int> notes{0};
  void Note(const std::string& what) {
    log.push_back(what + (engine->IsInBlock() ? " in block" : ""));
    notes.fetch_add(1);
  }
  void PlayerStart() override { Note("start"); }
  void PlayerStop() override { Note("stop"); }
  void PlayerSetPosition(double c) override { Note("position " + std::to_string(static_cast<int>(c))); }
  int32_t Frame(TAudioEngine& e, int32_t frame) override {
    if (frame == startAtFrame) e.Start(0);
    return frame < startAtFrame ? startAtFrame : kNoFrameWork;
  }
};

struct Transport : testing::Test {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  TransportLog h;
  Transport() {
    h.engine = &e;
    e.SetHooks(&h);
  }
  ~Transport() override {
    e.SetAudioRunning(false);
    e.SetHooks(nullptr);
  }
};

TEST_F(Transport, GuiCallsWhileAudioRunsActAtTheNextBlockInCallOrder) {
  e.SetAudioRunning(true);
  e.SetSongPosition(96);
  e.Start(0);
  e.SetTempo(60.0f);
  EXPECT_EQ(e.GetTempo(), 60.0f);  // the tempo itself is stored at once
  // Nothing has acted yet: the audio thread owns the transport state.
  EXPECT_TRUE(h.log.empty());
  EXPECT_FALSE(e.IsRunning());
  EXPECT_EQ(e.GetSongPosition(), 0.0);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 441);
  EXPECT_EQ(h.log, (std::vector<std::string>{"position 96 in block", "start in block"}));
  EXPECT_TRUE(e.IsRunning());
  // The block ran from 96 at the new tempo: 60 BPM gives 24 clocks a second.
  EXPECT_NEAR(e.GetSongPosition(), 96.0 + 0.24, 1e-9);
  // This thread ran the block, so it is the audio thread now: its calls act at once.
  e.Stop();
  EXPECT_FALSE(e.IsRunning());
  EXPECT_EQ(h.log.back(), "stop");
  // Another thread's call waits for the next block again.
  std::thread([&] { e.Start(1); }).join();
  EXPECT_FALSE(e.IsRunning());
  e.ProcessBlock(nullptr, nullptr, 0, 0, 16);
  EXPECT_TRUE(e.IsRunning());
  EXPECT_EQ(h.log.back(), "start in block");
}

TEST_F(Transport, CallsInsideABlockAndWhileStoppedActAtOnce) {
  // Audio stopped: at once on the calling thread.
  e.SetSongPosition(48);
  EXPECT_EQ(h.log, (std::vector<std::string>{"position 48"}));
  EXPECT_EQ(e.GetSongPosition(), 48.0);
  // Audio running, a start raised inside the block (a MIDI Start at frame 100): the position
  // advances from that frame on, in the same block.
  e.SetAudioRunning(true);
  h.startAtFrame = 100;
  e.ProcessBlock(nullptr, nullptr, 0, 0, 441);
  EXPECT_EQ(h.log.back(), "start in block");
  EXPECT_NEAR(e.GetSongPosition(), 48.0 + 341 * 120.0 * 0.4 / 44100.0, 1e-9);
}

TEST_F(Transport, CommandsLeftWhenAudioStopsOrTheQueueFillsAreNotLost) {
  e.SetAudioRunning(true);
  // No block comes: past the ring's capacity the earlier commands and the new one act at once,
  // still in call order.
  const int n = static_cast<int>(TransportQueue::kCapacity) + 6;
  for (int i = 0; i < n; ++i) e.SetSongPosition(i);
  ASSERT_EQ(h.log.size(), TransportQueue::kCapacity + 1);
  for (int i = 0; i <= static_cast<int>(TransportQueue::kCapacity); ++i)
    EXPECT_EQ(h.log[static_cast<size_t>(i)], "position " + std::to_string(i));
  // Audio stops with five still queued: they act when it stops.
  e.SetAudioRunning(false);
  ASSERT_EQ(h.log.size(), static_cast<size_t>(n));
  EXPECT_EQ(h.log.back(), "position " + std::to_string(n - 1));
  EXPECT_EQ(e.GetSongPosition(), n - 1.0);
}

TEST_F(Transport, GuiCallsReachARunningAudioThread) {
  e.SetAudioRunning(true);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) {
      {
        std::lock_guard<std::mutex> lock(e.GetBridgeLock());
        e.ProcessBlock(nullptr, nullptr, 0, 0, 32);
      }
      std::this_thread::yield();
    }
  });
  // Batches the ring holds; each batch has acted before the next goes out.
  int expected = 0;
  for (int batch = 0; batch < 20; ++batch) {
    for (int i = 0; i < 5; ++i) {
      e.Start(0);
      e.SetSongPosition(i);
      e.Stop();
      expected += 3;
    }
    while (h.notes.load() < expected) std::this_thread::yield();
  }
  stop.store(true);
  audio.join();
  e.SetAudioRunning(false);
  ASSERT_EQ(h.log.size(), static_cast<size_t>(expected));
  for (const std::string& s : h.log) EXPECT_NE(s.find("in block"), std::string::npos) << s;
  EXPECT_FALSE(e.IsRunning());
}

// A block held inside its first frame until released.
struct HeldBlock : IEngineHooks {
  std::atomic<bool> entered{false}, release{false};
  int32_t Frame(TAudioEngine&, int32_t) override {
    entered.store(true);
    while (!release.load()) std::this_thread::yield();
    return kNoFrameWork;
  }
};

TEST(BlockHandshake, WaitingForTheBlockEndIsBounded) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  EXPECT_TRUE(e.WaitForBlockEnd(0));  // no block in flight
  HeldBlock hooks;
  e.SetHooks(&hooks);
  std::thread audio([&] { e.ProcessBlock(nullptr, nullptr, 0, 0, 1); });
  while (!hooks.entered.load()) std::this_thread::yield();
  EXPECT_FALSE(e.WaitForBlockEnd(20));  // stuck: reported, and the caller learns it
  hooks.release.store(true);
  EXPECT_TRUE(e.WaitForBlockEnd());
  audio.join();
  e.SetHooks(nullptr);
}

// ---------------------------------------------------------------- measured processing

// The mono chain, measured.
struct MeasuredChain : MonoChain {
  // One block of constant input x; returns its first output sample, and checks that every later
  // one is `rest`.
  float Block(int frames, float x, float rest) {
    std::vector<float> in(static_cast<size_t>(frames), x), out(static_cast<size_t>(frames), -1.0f);
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    f.engine->ProcessBlock(ins, outs, 1, 1, frames);
    for (int i = 1; i < frames; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], rest) << i;
    return out[0];
  }
};

struct FrameCounter : IEngineHooks {
  int frames = 0;
  int32_t Frame(TAudioEngine&, int32_t frame) override {
    ++frames;
    return frame + 1;
  }
};

TEST(MeasuredProcessing, BlocksAreSilentTimedPerEntryAndEndWhenSwitchedOff) {
  MeasuredChain c;
  TAudioEngine& e = *c.f.engine;
  FrameCounter hooks;
  e.SetHooks(&hooks);
  EXPECT_EQ(c.Block(64, 0.5f, 0.5f), 0.0f);  // the chain's one-sample delay
  const int framesBefore = hooks.frames;
  const uint64_t counter = e.GetRunningCounter();

  e.SetLoadMeasurement(true);
  EXPECT_TRUE(e.GetLoadMeasurement());
  const int32_t n = e.GetProcessList().Size();
  ASSERT_EQ(n, 3);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(c.Block(100, 0.25f, 0.0f), 0.0f);
  // No per-frame road ran, the running count went on, every entry has a load.
  EXPECT_EQ(hooks.frames, framesBefore);
  EXPECT_EQ(e.GetRunningCounter(), counter + 400);
  EXPECT_EQ(e.GetEntryLoads().GetBlockCount(), 4u);
  for (int32_t i = 0; i < n; ++i) EXPECT_GT(e.GetEntryLoads().GetLoad(i), 0.0f) << i;
  EXPECT_EQ(e.GetEntryLoads().GetLoad(n), 0.0f);
  EXPECT_EQ(e.GetEntryLoads().GetLoad(-1), 0.0f);

  e.SetLoadMeasurement(false);
  EXPECT_EQ(e.GetEntryLoads().GetBlockCount(), 0u);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(e.GetEntryLoads().GetLoad(i), 0.0f);
  // The alternative kernels ran on the same memories (the device input was not read meanwhile):
  // the chain goes on from their state.
  EXPECT_EQ(c.Block(64, 0.25f, 0.25f), 0.5f);
  EXPECT_GT(hooks.frames, framesBefore);
  e.SetHooks(nullptr);
}

TEST(MeasuredProcessing, LoadIsTheSmoothedShareOfTheSamplePeriod) {
  EntryLoads loads;
  loads.Enable();
  ASSERT_GT(loads.GetCyclesPerSecond(), 0.0);
  // Entry 0 takes a whole sample period on each of 10 timed frames, entry 1 a tenth of it.
  const double perSample = loads.GetCyclesPerSecond() / 44100.0;
  const uint64_t overhead = loads.GetOverhead();
  for (int f = 0; f < 10; ++f) {
    loads.AddCycles(0, static_cast<uint64_t>(perSample) + overhead);
    loads.AddCycles(1, static_cast<uint64_t>(perSample / 10) + overhead);
  }
  loads.FoldBlock(2, 10, 44100);
  EXPECT_NEAR(loads.GetLoad(0), 0.1, 1e-3);
  EXPECT_NEAR(loads.GetLoad(1), 0.01, 1e-3);
  loads.FoldBlock(2, 10, 44100);  // nothing added: the loads decay by 0.9
  EXPECT_NEAR(loads.GetLoad(0), 0.09, 1e-3);
  loads.FoldBlock(2, 0, 44100);   // no timed frame: kept
  EXPECT_NEAR(loads.GetLoad(0), 0.09, 1e-3);
  loads.AddCycles(0, 0);          // less than the overhead counts as nothing
  loads.FoldBlock(1, 10, 44100);
  EXPECT_NEAR(loads.GetLoad(0), 0.081, 1e-3);
}

}  // namespace
