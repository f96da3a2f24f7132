// Deleting modules while audio runs, and undoing the deletes: each edit reaches the audio thread
// as one hand-over (the rebuilt image with the delete's own writes), so the played output is the
// output of a render that made the same edits before the same blocks, sample for sample.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"

using namespace enginetest;

namespace {

constexpr int32_t kFrames = 64;
constexpr int32_t kTypeAdder = 110;
constexpr int32_t kTypeAudioToEvents = 453;  // the audio input as events, at control rate
constexpr int32_t kEdits = 24;

// Audio In -> "T" -> X (Adder) -> Sum input 0 -> Audio Out 0; Audio In -> S (audio to events) ->
// E (event Adder) -> Sum input 1; "T" -> Audio Out 1. X and E are deleted and brought back.
struct Scene {
  Scene() {
    InstallAudioEngine();
    events::RegisterEventHandlers();
    scalar::RegisterScalarKernels();
    InstallCommandHistory();
    ensemble = std::make_unique<TEnsemble>(nullptr);
    engine = GetAudioEngine(ensemble.get());
    root = ensemble->GetRootModule();
    TSModul* ain = AddAudio(root, kTypeAudioIn);
    TSModul* t = AddAudio(root, CoreKernels::kTypeUnitDelay);
    x = AddAudio(root, kTypeAdder, 1);
    TSModul* s = AddAudio(root, kTypeAudioToEvents);
    e = AddModule(root, kTypeAdder, false, 1);
    TSModul* sum = AddAudio(root, kTypeAdder, 2);
    TSModul* aout = AddAudio(root, kTypeAudioOut);
    EXPECT_TRUE(Connect(ain, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, x, 0));
    EXPECT_TRUE(Connect(x, 0, sum, 0));
    EXPECT_TRUE(Connect(ain, 0, s, 0));
    EXPECT_TRUE(Connect(s, 0, e, 0));
    EXPECT_TRUE(Connect(e, 0, sum, 1));
    EXPECT_TRUE(Connect(sum, 0, aout, 0));
    EXPECT_TRUE(Connect(t, 0, aout, 1));
    engine->SetAudioInModule(ain);
    engine->SetAudioOutModule(aout);
    engine->UpdateAfterChange(root);
  }
  ~Scene() {
    ensemble.reset();
    SetCommandHistoryFactory(nullptr);
  }

  // Edit k of the sequence: delete X, delete E, undo both; then the rebuild the ensemble's timer
  // runs after a structure command.
  void Edit(int k) {
    CommandHistory& history = *GetCommandHistory(ensemble.get());
    switch (k % 4) {
      case 0: history.execute(new ModulDeleteCommand(x)); break;
      case 1: history.execute(new ModulDeleteCommand(e)); break;
      default: history.undo(); break;
    }
    engine->UpdateAfterChange(root);
  }

  // The input every run feeds: a sine over the running sample count.
  static void FillInput(std::vector<float>& in, int64_t block) {
    for (int32_t i = 0; i < kFrames; ++i)
      in[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(block * kFrames + i));
  }

  std::unique_ptr<TEnsemble> ensemble;
  TAudioEngine* engine = nullptr;
  TSModul* root = nullptr;
  TSModul* x = nullptr;
  TSModul* e = nullptr;
};

// The device side: blocks one after another, the bridge lock tried around each as the bridge
// does (a refused lock is a silent block). It records every output sample and the blocks whose
// start took a hand-over.
struct Player {
  explicit Player(TAudioEngine& engine) : e(engine) {
    e.SetAudioRunning(true);
    thread = std::thread([this] {
      std::vector<float> in(kFrames), out0(kFrames), out1(kFrames);
      for (int64_t b = 0; !stop.load(); ++b) {
        Scene::FillInput(in, b);
        const float* ins[1] = {in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        const uint64_t setsBefore = e.GetPublisher().GetSetsApplied();
        {
          std::unique_lock<std::mutex> lock(e.GetBridgeLock(), std::try_to_lock);
          if (lock.owns_lock()) e.ProcessBlock(ins, outs, 1, 2, kFrames);
          else silent.fetch_add(1);
        }
        const uint64_t sets = e.GetPublisher().GetSetsApplied() - setsBefore;
        for (uint64_t k = 0; k < sets; ++k) handOvers.push_back(b);
        output.insert(output.end(), out0.begin(), out0.end());
        output.insert(output.end(), out1.begin(), out1.end());
        blocks.store(b + 1);
        // Gives the edits' thread room on a loaded machine; the blocks need no pace of their own.
        std::this_thread::yield();
      }
    });
  }
  ~Player() { Stop(); }
  void Stop() {
    if (!thread.joinable()) return;
    stop.store(true);
    thread.join();
    e.SetAudioRunning(false);
  }
  void WaitBlocks(int64_t count) {
    const int64_t target = blocks.load() + count;
    while (blocks.load() < target) std::this_thread::yield();
  }

  TAudioEngine& e;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> silent{0};
  std::thread thread;
  // Audio thread until Stop, then the test's.
  std::vector<int64_t> handOvers;   // per hand-over, the block whose start took it
  std::vector<float> output;        // per block, channel 0 then channel 1
};

TEST(LiveDeletes, EachDeleteAndUndoIsOneHandOverAndPlaysAsTheRenderDoes) {
  Scene live;
  // A loaded machine may pause the blocks' thread: the hand-over waits for it rather than
  // applying the set under the lock.
  live.engine->GetPublisher().SetStallTimeout(60000);
  Player player(*live.engine);
  player.WaitBlocks(2);
  for (int k = 0; k < kEdits; ++k) {
    live.Edit(k);
    player.WaitBlocks(3);
  }
  player.Stop();
  EXPECT_EQ(player.silent.load(), 0);
  // One hand-over per edit: the delete's writes travel with the rebuilt image.
  ASSERT_EQ(player.handOvers.size(), static_cast<size_t>(kEdits));
  int64_t sounding = 0;
  for (float v : player.output) sounding += v != 0.0f ? 1 : 0;
  EXPECT_GT(sounding, static_cast<int64_t>(player.output.size() / 4));

  // The same edits with audio stopped, each made just before the block that took it live.
  Scene render;
  const int64_t blocks = player.blocks.load();
  std::vector<float> in(kFrames), out0(kFrames), out1(kFrames);
  size_t next = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    while (next < player.handOvers.size() && player.handOvers[next] == b) render.Edit(static_cast<int>(next++));
    Scene::FillInput(in, b);
    const float* ins[1] = {in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    render.engine->ProcessBlock(ins, outs, 1, 2, kFrames);
    const float* played = &player.output[static_cast<size_t>(b) * 2 * kFrames];
    for (int32_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(played[i]), std::bit_cast<uint32_t>(out0[i]))
          << "block " << b << " frame " << i << " channel 0, after " << next << " edits";
      ASSERT_EQ(std::bit_cast<uint32_t>(played[kFrames + i]), std::bit_cast<uint32_t>(out1[i]))
          << "block " << b << " frame " << i << " channel 1, after " << next << " edits";
    }
  }
  EXPECT_EQ(next, static_cast<size_t>(kEdits));
}

}  // namespace
