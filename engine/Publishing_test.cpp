// Tests of publishing: the hand-over paths, the stalled-audio fallback, deferred release, and a
// stress run of rebuilds while a real-time-style thread processes blocks.
#include "engine/Publishing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/Staging.h"
#include "structure/PortBinding.h"
#include "engine/TAudioEngine.h"

using namespace enginetest;

namespace {

// An audio-side loop that runs blocks of the publisher until told to stop, counting them.
struct PublisherAudio {
  EnginePublisher& p;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int32_t> applied{0};
  std::thread thread;
  explicit PublisherAudio(EnginePublisher& pub) : p(pub) {
    thread = std::thread([this] {
      while (!stop.load()) {
        std::lock_guard<std::mutex> lock(p.GetBridgeLock());
        if (p.BeginBlock() != nullptr) applied.fetch_add(1);
        blocks.fetch_add(1);
        p.EndBlock();
      }
    });
  }
  ~PublisherAudio() {
    stop.store(true);
    thread.join();
  }
};

TEST(Publishing, PathsApplyEverySetExactlyOnce) {
  EngineImage a, b, c;
  EnginePublisher p;
  p.SetStallTimeout(1);

  // Audio stopped: at once.
  ChangeSet s1{&a};
  EXPECT_EQ(p.Publish(&s1), PublishPath::kAtOnce);
  EXPECT_EQ(s1.applyCount, 1);
  EXPECT_EQ(p.Current(), &a);

  // Audio running but stalled: no block takes the set, the fallback applies it, and a later
  // block does not apply it again.
  p.SetAudioRunning(true);
  ChangeSet s2{&b};
  EXPECT_EQ(p.Publish(&s2), PublishPath::kFallback);
  EXPECT_EQ(s2.applyCount, 1);
  EXPECT_EQ(s2.replaced, &a);
  EXPECT_EQ(p.Current(), &b);
  EXPECT_EQ(p.BeginBlock(), nullptr);
  p.EndBlock();
  EXPECT_EQ(s2.applyCount, 1);

  // Audio running: a block start takes the set and acknowledges it.
  p.SetStallTimeout(EnginePublisher::kStallTimeoutMs);
  {
    PublisherAudio audio(p);
    ChangeSet s3{&c};
    const PublishPath path = p.Publish(&s3);
    EXPECT_EQ(path, PublishPath::kByAudio);
    EXPECT_EQ(s3.applyCount, 1);
    EXPECT_EQ(s3.replaced, &b);
    EXPECT_EQ(p.Current(), &c);
    // Sets made one after another at the same stack address are each waited for.
    EngineImage* images[3] = {&a, &b, &c};
    for (EngineImage* image : images) {
      ChangeSet local{image};
      p.Publish(&local);
      EXPECT_EQ(local.applyCount, 1);
      EXPECT_EQ(p.Current(), image);
    }
    // A set without an image keeps the current one.
    ChangeSet s4;
    p.Publish(&s4);
    EXPECT_EQ(s4.applyCount, 1);
    EXPECT_EQ(p.Current(), &c);
  }
}

int gFreed = 0;
void CountFree(void* ptr) {
  ++gFreed;
  delete static_cast<int*>(ptr);
}

TEST(Publishing, RetiredObjectsOutliveTheBlockInFlight) {
  EnginePublisher p;
  gFreed = 0;
  // No block in flight: the next collect frees it.
  p.RetireAfterBlock(new int(1), CountFree);
  EXPECT_EQ(p.CollectRetired(), 1);
  // Retired while a block runs: kept until that block has ended.
  p.BeginBlock();
  p.RetireAfterBlock(new int(2), CountFree);
  EXPECT_EQ(p.CollectRetired(), 0);
  EXPECT_EQ(p.GetRetiredCount(), 1);
  p.EndBlock();
  EXPECT_EQ(p.CollectRetired(), 1);
  EXPECT_EQ(gFreed, 2);
  // Null pointers and deleters are ignored; what is left goes with the publisher.
  p.RetireAfterBlock(nullptr, CountFree);
  p.BeginBlock();
  p.RetireAfterBlock(new int(3), CountFree);
  EXPECT_EQ(p.GetRetiredCount(), 1);
}

TEST(Publishing, RetiredObjectsLeftOverAreFreedWithThePublisher) {
  gFreed = 0;
  {
    EnginePublisher p;
    p.BeginBlock();
    p.RetireAfterBlock(new int(4), CountFree);
  }
  EXPECT_EQ(gFreed, 1);
}

constexpr int32_t kTypeAudioToEvents = 453;

// Audio In -> "T" -> one-input Adder -> Audio Out channel 0, and an instrument with a chain.
// In both, an audio-to-events module sends the changes of its audio input at control rate to an
// event Adder, so the audio thread walks fan-out lists that rebuilds edit.
struct LiveChain {
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(f.root, 110, 1);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  TSModul* toEvents = AddAudio(f.root, kTypeAudioToEvents);
  TSModul* toEvents2 = AddAudio(f.root, kTypeAudioToEvents);
  TSModul* events = AddModule(f.root, 110, false, 1);
  TSModul* ins = AddInstrument(f.root, 3);
  TSModul* it = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  TSModul* iadd = AddAudio(ins, 110, 1);
  TSModul* itoEvents = AddAudio(ins, kTypeAudioToEvents);
  TSModul* ievents = AddModule(ins, 110, false, 1);
  LiveChain() {
    EXPECT_TRUE(Connect(ain, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, add, 0));
    EXPECT_TRUE(Connect(add, 0, aout, 0));
    EXPECT_TRUE(Connect(it, 0, iadd, 0));
    EXPECT_TRUE(Connect(ain, 0, toEvents, 0));
    EXPECT_TRUE(Connect(t, 0, toEvents2, 0));
    EXPECT_TRUE(Connect(toEvents, 0, events, 0));
    EXPECT_TRUE(Connect(ain, 0, itoEvents, 0));
    EXPECT_TRUE(Connect(itoEvents, 0, ievents, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  // The rebuild loop ends with the event Adder wired to the second source: its list (the one
  // the audio thread walks) holds the pair, the first one's none.
  bool EventsReadTheLastSource() const {
    auto holds = [this](const TSModul* source) {
      const TModulMem* m = source->mpMem;
      for (int32_t i = 0; i < m->mpNumDest[0]; ++i)
        if (m->mppDest[0][i] == events->mpMem) return true;
      return false;
    };
    return holds(toEvents2) && !holds(toEvents);
  }
};

// The audio bridge as the engine sees it: the lock held around every block.
struct EngineAudio {
  TAudioEngine& e;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<bool> finite{true};
  std::thread thread;
  explicit EngineAudio(TAudioEngine& engine) : e(engine) {
    e.SetAudioRunning(true);
    thread = std::thread([this] {
      std::vector<float> in(64), out0(64), out1(64);
      int64_t n = 0;
      while (!stop.load()) {
        for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(n++));
        const float* ins[1] = {in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        {
          std::lock_guard<std::mutex> lock(e.GetBridgeLock());
          e.ProcessBlock(ins, outs, 1, 2, 64);
        }
        for (float v : out0)
          if (!std::isfinite(v)) finite.store(false);
        blocks.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  // Returns once `count` more blocks have been processed.
  void WaitBlocks(int64_t count) {
    const int64_t target = blocks.load() + count;
    while (blocks.load() < target) std::this_thread::yield();
  }
  ~EngineAudio() {
    stop.store(true);
    thread.join();
    e.SetAudioRunning(false);
  }
};

TEST(Publishing, EngineFallsBackWhenTheAudioThreadStalls) {
  LiveChain c;
  TAudioEngine& e = *c.f.engine;
  e.GetPublisher().SetStallTimeout(1);
  e.SetAudioRunning(true);  // running, but no block comes
  ASSERT_NE(e.GetProcessList().Find(c.add->mpMem), -1);
  c.add->mSignalMode = kSignalEvent;
  e.UpdateModule(c.add, 1);
  EXPECT_EQ(e.GetLastPublishPath(), PublishPath::kFallback);
  EXPECT_EQ(e.GetProcessList().Find(c.add->mpMem), -1);
  // The next block runs the applied image and applies nothing again.
  EXPECT_EQ(e.GetPublisher().BeginBlock(), nullptr);
  e.GetPublisher().EndBlock();
  e.SetAudioRunning(false);
}

TEST(Publishing, RunningAudioTakesTheImageAtABlockStart) {
  LiveChain c;
  TAudioEngine& e = *c.f.engine;
  EngineAudio audio(e);
  audio.WaitBlocks(2);
  c.add->mSignalMode = kSignalEvent;
  e.UpdateModule(c.add, 1);
  EXPECT_EQ(e.GetLastPublishPath(), PublishPath::kByAudio);
  EXPECT_EQ(e.GetProcessList().Find(c.add->mpMem), -1);
  audio.WaitBlocks(2);
  EXPECT_TRUE(audio.finite.load());
}

// One step of the rebuild loop: modules added and deleted, inputs rewired, voice counts changed.
// The edits take no lock: what they change in live memories is staged or locked by the engine.
void RebuildStep(LiveChain& c, int i, std::vector<TSModul*>& added) {
  TAudioEngine& e = *c.f.engine;
  switch (i % 5) {
    case 0: {
      TSModul* m = AddAudio(c.f.root, CoreKernels::kTypeUnitDelay);
      EXPECT_TRUE(Connect(c.add, 0, m, 0));
      added.push_back(m);
      break;
    }
    case 1:
      EXPECT_TRUE(Connect(added.back(), 0, c.aout, 1));
      break;
    case 2:
      c.f.root->DeleteChild(added.back(), 1, 0);
      added.pop_back();
      break;
    case 3:
      c.ins->mpInstr->SetVoiceCounts(1 + (i % 7), 1, 1);
      break;
    default:
      EXPECT_TRUE(Connect(i % 2 == 0 ? c.ain : c.t, 0, c.iadd, 0));
      EXPECT_TRUE(Connect(i % 2 == 0 ? c.toEvents : c.toEvents2, 0, c.events, 0));
      break;
  }
  e.UpdateAfterChange(c.f.root);
  if (i % 5 == 4) {
    c.add->mSignalMode = kSignalEvent;
    e.UpdateModule(c.add, 1);
    EXPECT_EQ(e.GetProcessList().Find(c.add->mpMem), -1);
    c.add->mSignalMode = kSignalAudio;
    e.UpdateModule(c.add, 1);
    EXPECT_NE(e.GetProcessList().Find(c.add->mpMem), -1);
  }
  if (i % 10 == 9) {
    // A mode change lays the event Adder's memory out anew, there and back.
    for (const bool audio : {true, false}) {
      c.events->mSignalMode = audio ? kSignalAudio : kSignalEvent;
      if (ModuleDefinition* def = GetModuleDefinition(110)) def->SetSignalMode(c.events, audio);
      e.UpdateAfterChange(c.f.root);
      EXPECT_GT(e.GetRebuildStats().relaidOut, 0);
    }
  }
}

constexpr int kRebuilds = 80;

TEST(Publishing, RebuildStepsRenderWithAudioStopped) {
  LiveChain c;
  std::vector<TSModul*> added;
  std::vector<float> in(64, 0.5f), out0(64), out1(64);
  const float* ins[1] = {in.data()};
  float* outs[2] = {out0.data(), out1.data()};
  for (int i = 0; i < kRebuilds; ++i) {
    RebuildStep(c, i, added);
    c.f.engine->ProcessBlock(ins, outs, 1, 2, 64);
    for (float v : out0) ASSERT_TRUE(std::isfinite(v)) << i;
  }
  EXPECT_TRUE(c.EventsReadTheLastSource());
}

// Rebuilds in a loop while the audio thread processes.
TEST(Publishing, StressRebuildsWhileAudioRuns) {
  LiveChain c;
  EngineAudio audio(*c.f.engine);
  std::vector<TSModul*> added;
  for (int i = 0; i < kRebuilds; ++i) {
    RebuildStep(c, i, added);
    audio.WaitBlocks(2);
  }
  EXPECT_TRUE(audio.finite.load());
  EXPECT_GT(audio.blocks.load(), 2 * kRebuilds);
  EXPECT_TRUE(c.EventsReadTheLastSource());
}

// While audio runs, a rebuild's new layouts wait in their payloads until the audio thread takes
// the set at a block start; readers are bound to the new cells in the same step.
TEST(Publishing, StagedRebuildWaitsForTheBlockStart) {
  LiveChain c;
  TAudioEngine& e = *c.f.engine;
  TModulMem* mem = c.it->mpMem;
  ASSERT_EQ(mem->mNumVoices, 3);
  e.SetAudioRunning(true);
  c.ins->mpInstr->StoreVoiceCounts(6, 1, 1);
  std::thread gui([&] { e.UpdateAfterChange(c.f.root); });
  while (!e.GetPublisher().HasPending()) std::this_thread::yield();
  // Staged: the live records are as they were.
  EXPECT_EQ(mem->mNumVoices, 3);
  ASSERT_NE(mem->mpPending, nullptr);
  EXPECT_EQ(mem->mpPending->mNumVoices, 6);
  EXPECT_EQ(c.iadd->mpMem->mNumVoices, 3);
  std::vector<float> in(64, 0.25f), out0(64), out1(64);
  const float* ins[1] = {in.data()};
  float* outs[2] = {out0.data(), out1.data()};
  {
    std::lock_guard<std::mutex> lock(e.GetBridgeLock());
    e.ProcessBlock(ins, outs, 1, 2, 64);
  }
  gui.join();
  EXPECT_EQ(e.GetLastPublishPath(), PublishPath::kByAudio);
  EXPECT_EQ(c.it->mpMem, mem);
  EXPECT_EQ(mem->mNumVoices, 6);
  EXPECT_EQ(mem->mpPending, nullptr);
  EXPECT_EQ(c.iadd->mpMem->mNumVoices, 6);
  EXPECT_EQ(c.iadd->mpMem->mppIn[0], mem->CellArray(1));
  e.SetAudioRunning(false);
  // "T" delays by one sample.
  for (size_t i = 1; i < out0.size(); ++i) EXPECT_EQ(out0[i], 0.25f) << i;
}

// Voice-count relayouts while audio runs carry the cells both layouts have (voice 0 between one
// voice and many), and readers are bound to the new arrays; with audio stopped cells start at 0.
TEST(Publishing, RelayoutCarriesCellsWhileAudioRuns) {
  struct Case {
    int32_t from, to;
    bool running;
  };
  const Case cases[] = {{3, 6, true}, {6, 3, true}, {1, 4, true}, {4, 1, true}, {3, 6, false}};
  // Vector kernels go off again however the test ends.
  struct VectorsOff {
    ~VectorsOff() { SetVectorKernelsEnabled(false); }
  } off;
  for (int run = 0; run < 10; ++run) {
    const Case& k = cases[run % 5];
    const bool vector = run >= 5;
    SCOPED_TRACE(testing::Message() << k.from << "->" << k.to << (k.running ? " running" : " stopped")
                                    << (vector ? ", vector kernels" : ""));
    SetVectorKernelsEnabled(vector);
    EngineFixture f;
    TSModul* ins = AddInstrument(f.root, k.from);
    TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
    TSModul* add = AddAudio(ins, 110, 1);
    ASSERT_TRUE(Connect(t, 0, add, 0));
    f.engine->UpdateAfterChange(f.root);
    ASSERT_EQ(t->mpMem->mNumVoices, k.from);
    for (int32_t v = 0; v < k.from; ++v) t->mpMem->SetCellValue(0, v, 1.0f + v);
    // Running, but no block comes: the staged set is applied by the fallback.
    f.engine->GetPublisher().SetStallTimeout(1);
    f.engine->SetAudioRunning(k.running);
    ins->mpInstr->SetVoiceCounts(k.to, 1, 1);
    f.engine->UpdateAfterChange(f.root);
    EXPECT_EQ(f.engine->GetLastPublishPath(), k.running ? PublishPath::kFallback : PublishPath::kAtOnce);
    f.engine->SetAudioRunning(false);
    ASSERT_EQ(t->mpMem->mNumVoices, k.to);
    const int32_t common = k.from > 1 && k.to > 1 ? std::min(k.from, k.to) : 1;
    for (int32_t v = 0; v < k.to; ++v)
      EXPECT_EQ(t->mpMem->GetCellValue(0, v), k.running && v < common ? 1.0f + v : 0.0f) << v;
    EXPECT_EQ(add->mpMem->mppIn[0], k.to > 1 ? t->mpMem->CellArray(1) : &t->mpMem->Cell(1));  // the output cell
  }
}

// A reader whose new binding leaves its link alone (a one-voice input reading a source that
// became polyphonic) must not keep pointing at the source's old cells, which the relayout frees.
TEST(Publishing, ReadersOfARelaidOutSourceNeverKeepItsOldCells) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    EngineFixture f;
    TSModul* ins = AddInstrument(f.root, 1);
    TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
    TSModul* add = AddAudio(f.root, 110, 1);
    ASSERT_TRUE(Connect(t, 0, add, 0));
    f.engine->UpdateAfterChange(f.root);
    const float* old = &t->mpMem->Cell(1);
    ASSERT_EQ(add->mpMem->mppIn[0], old);
    f.engine->GetPublisher().SetStallTimeout(1);
    f.engine->SetAudioRunning(running);
    ins->mpInstr->SetVoiceCounts(3, 1, 1);
    f.engine->UpdateAfterChange(f.root);
    f.engine->SetAudioRunning(false);
    ASSERT_EQ(t->mpMem->mNumVoices, 3);
    EXPECT_EQ(add->mpMem->mppIn[0], kZeroArray);
    // The sanitizers see any read of the freed cells.
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 64);
  }
}

TEST(Publishing, SongPositionStaysExactOverAnHourAt120Bpm) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  e.SetTempo(120.0f);
  e.Start(0);
  constexpr int32_t kFrames = 4410;
  const int64_t blocks = 3600LL * 44100 / kFrames;
  for (int64_t b = 0; b < blocks; ++b) e.ProcessBlock(nullptr, nullptr, 0, 0, kFrames);
  // 120 beats a minute, 24 clocks a beat, 60 minutes.
  EXPECT_NEAR(e.GetSongPosition(), 172800.0, 1e-6);
  EXPECT_EQ(*e.GetSongPositionAddress(), 172800.0f);
}

// The recall depth a thread raises covers that thread's sends only.
TEST(LiveRebuild, RecallDepthBelongsToTheThreadThatRaisedIt) {
  EngineFixture f;
  f.ensemble->RaiseBulkUpdate();
  int32_t other = -1;
  std::thread([&] { other = f.ensemble->GetRecallDepth(); }).join();
  EXPECT_EQ(f.ensemble->GetRecallDepth(), 1);
  EXPECT_EQ(other, 0);
  f.ensemble->LowerBulkUpdate();
  EXPECT_EQ(f.ensemble->GetRecallDepth(), 0);
}

// What the audio thread writes to a memory between the staging of its new layout and the swap
// is carried into the new layout; cells the rebuild set itself keep the rebuild's value.
TEST(LiveRebuild, CarryOverTakesTheValuesOfTheSwap) {
  EngineFixture f;
  TSModul* ins = AddInstrument(f.root, 3);
  TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  f.engine->UpdateAfterChange(f.root);
  TModulMem* mem = t->mpMem;
  for (int32_t v = 0; v < 3; ++v) mem->SetCellValue(0, v, 1.0f + v);
  TAudioEngine& e = *f.engine;
  e.GetPublisher().SetStallTimeout(60000);
  e.SetAudioRunning(true);
  {
    // The new voice count rebuilds the instrument: the set waits for the block start below.
    GuiThread gui([&] { ins->mpInstr->SetVoiceCounts(6, 1, 1); });
    std::lock_guard<std::mutex> lock(e.GetBridgeLock());
    ASSERT_TRUE(WaitFor([&] { return e.GetPublisher().HasPending(); }));
    mem->SetCellValue(0, 1, 5.0f);  // a kernel's write after the staging
    BlockStart(e);
  }
  e.SetAudioRunning(false);
  EXPECT_EQ(e.GetLastPublishPath(), PublishPath::kByAudio);
  ASSERT_EQ(mem->mNumVoices, 6);
  EXPECT_EQ(mem->GetCellValue(0, 0), 1.0f);
  EXPECT_EQ(mem->GetCellValue(0, 1), 5.0f);
  EXPECT_EQ(mem->GetCellValue(0, 2), 3.0f);
  EXPECT_EQ(mem->GetCellValue(0, 3), 0.0f);
}

// The wait for the acknowledgment follows the blocks: once the audio thread has taken the set,
// the publisher returns within about a block, not after a fixed pause of many blocks.
TEST(LiveRebuild, HandOverReturnsSoonAfterTheBlockThatTookTheSet) {
  EnginePublisher p;
  p.SetAudioRunning(true);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> atAck{-1};
  std::thread audio([&] {
    // Blocks of 1 ms, paced like a device.
    while (!stop.load()) {
      {
        std::lock_guard<std::mutex> lock(p.GetBridgeLock());
        p.NoteBlockPeriod(441, 441000);
        if (p.BeginBlock() != nullptr) atAck.store(blocks.load());
        blocks.fetch_add(1);
        p.EndBlock();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EngineImage images[2];
  int64_t most = 0;
  for (int i = 0; i < 10; ++i) {
    ChangeSet cs{&images[i % 2]};
    atAck.store(-1);
    EXPECT_EQ(p.Publish(&cs), PublishPath::kByAudio);
    most = std::max(most, blocks.load() - atAck.load());
  }
  stop.store(true);
  audio.join();
  // A loaded machine may delay the publisher's wake-up by a few blocks; a wait of fixed pauses
  // (tens of milliseconds) shows as many more.
  EXPECT_LE(most, 16);
}

// Edits of live memories outside a rebuild while audio runs never take the bridge lock: they are
// handed to the audio thread at a block start, which here holds the lock all along. A delete
// and its rebuild are one hand-over: the released memory keeps its owner until the rebuilt
// image goes, and the pairs aimed at it go with that image.
TEST(LiveRebuild, EditsOutsideARebuildNeverTakeTheBridgeLock) {
  enum Edit { kDelete, kLink, kFanOut };
  for (const Edit edit : {kDelete, kLink, kFanOut}) {
    SCOPED_TRACE(edit);
    EngineFixture f;
    TSModul* a = AddModule(f.root, 110, false, 1);
    TSModul* b = AddModule(f.root, 110, false, 1);
    TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
    ASSERT_TRUE(Connect(a, 0, b, 0));
    f.engine->UpdateAfterChange(f.root);
    TAudioEngine& e = *f.engine;
    TModulMem* amem = a->mpMem;
    TModulMem* tmem = t->mpMem;
    const EventRoutine routine = ResolveEventRoutine(t, 1, 10000);
    IPortBindingHost& host = GetPortBindingHost();
    e.GetPublisher().SetStallTimeout(60000);
    e.SetAudioRunning(true);
    int32_t handOvers = 0;
    {
      GuiThread gui([&] {
        switch (edit) {
          case kDelete:
            f.root->DeleteChild(b, 1, 0);
            e.UpdateAfterChange(f.root);
            break;
          case kLink: host.SetInputLink(tmem, 0, &amem->Cell(0)); break;
          case kFanOut: host.AppendFanOutPair(amem, 0, routine, tmem); break;
        }
      });
      std::lock_guard<std::mutex> lock(e.GetBridgeLock());
      while (WaitFor([&] { return gui.done.load() || e.GetPublisher().HasPending(); }) && !gui.done.load()) {
        BlockStart(e);
        ++handOvers;
      }
      ASSERT_TRUE(gui.done.load());
    }
    EXPECT_EQ(handOvers, 1);
    switch (edit) {
      case kDelete:
        EXPECT_EQ(amem->mpNumDest[0], 0);
        EXPECT_EQ(f.ensemble->CountModuleMemoryReleases(), 0u);
        break;
      case kLink: EXPECT_EQ(tmem->mppIn[0], &amem->Cell(0)); break;
      case kFanOut:
        ASSERT_EQ(amem->mpNumDest[0], 2);
        EXPECT_EQ(amem->mppDest[0][1], tmem);
        break;
    }
    EXPECT_EQ(FanOutView(amem), amem);  // nothing staged is left behind
    e.SetAudioRunning(false);
    e.UpdateAfterChange(f.root);
  }
}

}  // namespace
