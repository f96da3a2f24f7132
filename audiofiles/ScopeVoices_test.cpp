// The Scope through the engine: its set-up binds it to its delay buffer, the engine runs its
// kernel and resolves its handlers, and its view reads the captured trace through the module's
// graph routine.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "audiofiles/DelayBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/Scope.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

using enginetest::AddAudio;
using enginetest::Connect;
namespace sc = sample::scope;

constexpr int32_t kScopeIn = 5;  // port In

// Audio In channel 0 -> Scope In; Audio In -> Audio Out, so the engine has an output.
struct ScopeChain {
  ScopeChain() {
    InstallModuleBuffers();
    sample::InstallSampleKernels();
    ain = AddAudio(f.root, kTypeAudioIn);
    scope = AddAudio(f.root, sc::kTypeScope);
    scope->mLength = 1000.0f;  // what a new module gets
    aout = AddAudio(f.root, kTypeAudioOut);
    EXPECT_TRUE(Connect(ain, 0, scope, kScopeIn));
    EXPECT_TRUE(Connect(ain, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  // Sends a value to an event input through the routine the engine resolves for it.
  void Send(int32_t routineId, float v) {
    EventRoutine r = ResolveEventRoutine(scope, 1, routineId);
    ASSERT_NE(r, &DoNothing) << routineId;
    r(scope->mpMem, 0, std::bit_cast<uint32_t>(v));
  }
  void Render(const std::vector<float>& x) {
    std::vector<float> spare(x.size());
    const float* ins[2] = {x.data(), x.data()};
    std::vector<float*> outs(kEngineChannels, spare.data());
    f.engine->ProcessBlock(ins, outs.data(), 2, kEngineChannels, static_cast<int>(x.size()));
  }
  // The view's points of `width` columns and `height` pixels.
  std::vector<float> ViewPoints(int32_t width, int32_t height) {
    std::vector<float> pts(static_cast<size_t>(width), -1.0f);
    GraphRoutine g = scope->GetGraphRoutine();
    EXPECT_NE(g, nullptr);
    if (g != nullptr) g(scope->mpMem, pts.data(), width, height);
    return pts;
  }
  enginetest::EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* scope = nullptr;
  TSModul* aout = nullptr;
};

TEST(ScopeEngine, SetUpBindsTheTraceToVoiceZeroOfTheDelayBuffer) {
  ScopeChain c;
  TModulMem* mem = c.scope->mpMem;
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(mem->mNumVoices, 1);
  EXPECT_EQ(GetModuleKernel(c.scope), &sc::ScopeKernel);
  ASSERT_NE(c.scope->mpDelayBuffer, nullptr);
  IAudioBuf* b = c.scope->mpDelayBuffer->GetVoiceBuffer(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetNumFrames(), 44100);  // 1000 ms for a new module
  EXPECT_EQ(mem->mppPtr[sc::kBuffer], c.scope->mpDelayBuffer);
  EXPECT_EQ(mem->mppPtr[sc::kTraceStart], b->GetSamplePtr(0, 0));
  EXPECT_EQ(static_cast<float*>(mem->mppPtr[sc::kTraceEnd]) - static_cast<float*>(mem->mppPtr[sc::kTraceStart]), 44100);
  // The rebuild sent 0 to the unwired TP and TS: the limit is the trace start.
  EXPECT_EQ(mem->mppPtr[sc::kDisplayLimit], mem->mppPtr[sc::kTraceStart]);
  EXPECT_EQ(mem->mppPtr[sc::kOwner], mem);
  EXPECT_EQ(mem->Cell(sc::kPerMs), 44.1000023f);
  for (int32_t id = sc::kRoutineTrg; id <= sc::kRoutineYScale; ++id) EXPECT_NE(ResolveEventRoutine(c.scope, 1, id), &DoNothing);
  // A shorter buffer is bound again when the delay buffer rebuilds its voices.
  c.scope->mpDelayBuffer->SetLengthMs(10);
  EXPECT_EQ(static_cast<float*>(mem->mppPtr[sc::kTraceEnd]) - static_cast<float*>(mem->mppPtr[sc::kTraceStart]), 441);
}

// A ramp captured after a trigger: with TS 10 ms the trace is ready 441 samples in, and the
// view's columns show its samples scaled by 1 / YS and mapped to the view's height.
TEST(ScopeEngine, TheViewShowsTheCapturedTrace) {
  ScopeChain c;
  c.Send(sc::kRoutineTimePos, 0.0f);
  c.Send(sc::kRoutineTimeScale, 10.0f);
  c.Send(sc::kRoutineYScale, 2.0f);
  for (float v : c.ViewPoints(16, 101)) EXPECT_EQ(v, sc::kNoValue);  // before the first trigger
  c.Send(sc::kRoutineTrg, 1.0f);
  std::vector<float> x(1000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 441) / 441.0f;
  c.Render(x);
  TModulMem* mem = c.scope->mpMem;
  const auto* start = static_cast<const float*>(mem->mppPtr[sc::kTraceStart]);
  EXPECT_EQ(static_cast<const float*>(mem->mppPtr[sc::kReadyMarker]) - start, 441);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(start[i], x[i]) << i;
  // 882 columns: about half a sample each, so column k shows sample k / 2 (or its neighbour, a
  // ramp step of 0.06 pixels, as the column position rounds).
  const std::vector<float> pts = c.ViewPoints(882, 101);
  for (size_t k = 0; k < pts.size(); k += 7)
    ASSERT_NEAR(pts[k], (x[k / 2] * 0.5f + 1.0f) * 100.0f * 0.5f, 0.06) << k;
  // A muted or inactive module shows no graph.
  for (uint8_t flag : {kFlag1Muted, kFlag1Inactive}) {
    c.scope->mFlags.Set(kFlagByte1, flag, true);
    EXPECT_EQ(c.scope->GetGraphRoutine(), nullptr) << int{flag};
    c.scope->mFlags.Set(kFlagByte1, flag, false);
  }
  EXPECT_NE(c.scope->GetGraphRoutine(), nullptr);
}

// Headless there are no views: every trigger is taken once the capture has passed the display
// limit, and a trigger from the recall of a snapshot is dropped.
TEST(ScopeEngine, HeadlessTriggersRestartTheCapturePastTheLimit) {
  ScopeChain c;
  c.Send(sc::kRoutineTimeScale, 1.0f);  // limit 44
  c.Send(sc::kRoutineTrg, 1.0f);
  c.Render(std::vector<float>(50, 0.5f));
  TModulMem* mem = c.scope->mpMem;
  const auto* start = static_cast<const float*>(mem->mppPtr[sc::kTraceStart]);
  EXPECT_EQ(static_cast<const float*>(mem->mppPtr[sc::kWrite]) - start, 50);
  c.f.ensemble->RaiseBulkUpdate();
  c.Send(sc::kRoutineTrg, 1.0f);
  c.f.ensemble->LowerBulkUpdate();
  EXPECT_EQ(static_cast<const float*>(mem->mppPtr[sc::kWrite]) - start, 50);
  c.Send(sc::kRoutineTrg, 1.0f);
  EXPECT_EQ(mem->mppPtr[sc::kWrite], start);
  EXPECT_EQ(static_cast<const float*>(mem->mppPtr[sc::kPublishedMarker]) - start, 44);
}

}  // namespace
