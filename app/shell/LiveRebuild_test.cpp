// Rebuilds while audio plays, with the program's handlers installed: live notes of the audio
// thread during a pending change set, and the values relaid-out event modules pass on.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"

using namespace enginetest;

namespace {

constexpr int32_t kTypeAdsr = 272;
constexpr int32_t kRoutineEnvGate = 226;
constexpr int32_t kRoutineAddInput0 = 10000;
constexpr int32_t kEnvStateSlot = 9;
constexpr int32_t kEnvRelease = 0;

int32_t EnvState(const TSModul* env) { return std::bit_cast<int32_t>(env->mpMem->GetCellValue(kEnvStateSlot, 0)); }

// A note-off the audio thread handles while a rebuild's change set waits for the next block
// start is a live event, not a resend of the rebuild: it releases the voice.
TEST(LiveRebuild, NoteOffWhileAChangeSetIsPendingReleasesTheVoice) {
  app::StartProgram();
  EngineFixture f;
  TSModul* env = AddModule(f.root, kTypeAdsr, false);
  TSModul* ins = AddInstrument(f.root, 2);
  AddAudio(ins, CoreKernels::kTypeUnitDelay);
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(env->mpMem, nullptr);
  const EventRoutine gate = ResolveEventRoutine(env, 1, kRoutineEnvGate);
  gate(env->mpMem, 0, Bits(1.0f));
  ASSERT_NE(EnvState(env), kEnvRelease);

  // In its first block the audio thread waits until the rebuild's set is pending, then the
  // note ends.
  struct NoteOff : IEngineHooks {
    EventRoutine gate = nullptr;
    TModulMem* mem = nullptr;
    std::atomic<bool> sent{false};
    std::atomic<bool> give{false};
    int32_t Frame(TAudioEngine& e, int32_t frame) override {
      if (frame != 0 || sent.load()) return kNoFrameWork;
      while (!e.GetPublisher().HasPending() && !give.load()) std::this_thread::yield();
      gate(mem, 0, Bits(0.0f));
      sent.store(true);
      return kNoFrameWork;
    }
  } hooks;
  hooks.gate = gate;
  hooks.mem = env->mpMem;
  f.engine->SetHooks(&hooks);
  {
    AudioThread audio(*f.engine);
    ins->mpInstr->SetVoiceCounts(3, 1, 1);
    f.engine->UpdateAfterChange(f.root);
    hooks.give.store(true);
    audio.WaitBlocks(2);
  }
  f.engine->SetHooks(nullptr);
  EXPECT_TRUE(hooks.sent.load());
  EXPECT_EQ(f.engine->GetLastPublishPath(), PublishPath::kByAudio);
  EXPECT_EQ(EnvState(env), kEnvRelease);
  EXPECT_EQ(f.ensemble->GetRecallDepth(), 0);
}

// A relaid-out event module whose binding recomputed its output passes the new value on after
// the rebuild, staged or not: its unwired input's zero reaches the target.
TEST(LiveRebuild, RelaidOutEventModulesSendTheirOutputs) {
  app::StartProgram();
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "staged" : "at once");
    EngineFixture f;
    TSModul* ins = AddInstrument(f.root, 1);
    TSModul* source = AddModule(ins, 110, false, 1);
    TSModul* target = AddModule(f.root, 110, false, 1);
    ASSERT_TRUE(Connect(source, 0, target, 0));
    f.engine->UpdateAfterChange(f.root);
    ResolveEventRoutine(source, 1, kRoutineAddInput0)(source->mpMem, 0, Bits(0.7f));
    ASSERT_EQ(target->mpMem->GetCellValue(0, 0), 0.7f);
    TAudioEngine& e = *f.engine;
    e.GetPublisher().SetStallTimeout(60000);
    e.SetAudioRunning(running);
    {
      // The new voice count rebuilds the instrument; running, the set waits for the block start.
      GuiThread gui([&] { ins->mpInstr->SetVoiceCounts(2, 1, 1); });
      if (running) {
        std::lock_guard<std::mutex> lock(e.GetBridgeLock());
        ASSERT_TRUE(WaitFor([&] { return e.GetPublisher().HasPending(); }));
        BlockStart(e);
      }
    }
    e.SetAudioRunning(false);
    EXPECT_EQ(e.GetLastPublishPath(), running ? PublishPath::kByAudio : PublishPath::kAtOnce);
    ASSERT_EQ(source->mpMem->mNumVoices, 2);
    // The zero the rebuild wrote survives the carry-over at the swap, and reaches the target.
    EXPECT_EQ(source->mpMem->GetCellValue(0, 0), 0.0f);
    EXPECT_EQ(target->mpMem->GetCellValue(0, 0), 0.0f);
  }
}

}  // namespace
