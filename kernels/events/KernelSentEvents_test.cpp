// Events that kernels and control-rate routines send travel the road of the handlers' events: a
// one-voice sender reaches every voice of a polyphonic target, muted targets get nothing, and a
// guarded sender marks its destinations busy, so a loop behind it is cut where it re-enters.
#include <gtest/gtest.h>

#include <vector>

#include "engine/EngineTestSupport.h"
#include "kernels/bodies/FilterCells.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/MultiInputKernels.h"

using namespace enginetest;

namespace {

constexpr int kTypeAudioToEvents = 453;  // "S": the audio input as events, at control rate
constexpr int kTypeOnePole = 300;        // cutoff "P" is an event input; cell 0 its coefficient
constexpr int kTypeAdder = 110;

void StartUp() {
  InstallAudioEngine();
  events::RegisterEventHandlers();
  scalar::RegisterScalarKernels();
}

// Audio In -> one-voice "S" in the root -> an instrument of `voices` voices -> the cutoff of a
// 1-Pole Filter inside it.
struct MonoSourcePolyTarget {
  EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* s = nullptr;
  TSModul* ins = nullptr;
  TSModul* filter = nullptr;

  explicit MonoSourcePolyTarget(int voices) {
    ain = AddAudio(f.root, kTypeAudioIn);
    s = AddAudio(f.root, kTypeAudioToEvents);
    ins = porttest::AddInstrument(f.root, voices, 1, 0, kPolyEvent);
    TSModul* tin = porttest::AddTerminal(ins, kTypeIn, 0);
    filter = AddAudio(ins, kTypeOnePole);
    EXPECT_TRUE(Connect(ain, 0, s, 0));
    EXPECT_TRUE(Connect(s, 0, ins, 0));
    EXPECT_TRUE(Connect(tin, 0, filter, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->UpdateAfterChange(f.root);
  }

  // One block of `frames` samples of the constant input x.
  void Play(float x, int frames = 256) {
    std::vector<float> in(static_cast<size_t>(frames), x);
    const float* ins[1] = {in.data()};
    f.engine->ProcessBlock(ins, nullptr, 1, 0, frames);
  }

  float Coefficient(int v) const { return filter->mpMem->GetCellValue(kernels::OnePoleCells::kFrequency, v); }
};

TEST(KernelSentEvents, OneVoiceSourceReachesEveryVoiceOfAPolyTarget) {
  StartUp();
  for (int voices : {1, 4, 5}) {
    SCOPED_TRACE(testing::Message() << voices << " voices");
    MonoSourcePolyTarget t(voices);
    ASSERT_NE(t.s->mpMem, nullptr);
    ASSERT_NE(t.filter->mpMem, nullptr);
    ASSERT_EQ(t.s->mpMem->mNumVoices, 1);
    ASSERT_EQ(t.filter->mpMem->mNumVoices, voices);
    t.Play(60.0f);
    const float first = t.Coefficient(0);
    EXPECT_GT(first, 0.0f);
    t.Play(72.0f);  // an octave up: the coefficient follows, on every voice
    const float second = t.Coefficient(0);
    EXPECT_GT(second, first);
    for (int v = 1; v < voices; ++v) EXPECT_EQ(t.Coefficient(v), second) << "voice " << v;
  }
}

TEST(KernelSentEvents, AMutedTargetGetsNothing) {
  StartUp();
  MonoSourcePolyTarget t(4);
  t.Play(60.0f);
  const float before = t.Coefficient(2);
  t.filter->SetEngineMuted(true);
  t.Play(72.0f);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(t.Coefficient(v), before) << "voice " << v;
  t.filter->SetEngineMuted(false);
  t.Play(84.0f);
  EXPECT_GT(t.Coefficient(3), before);
}

// "S" -> Adder A (input 0); A -> Adder B; B -> A (input 1): a loop of event adders behind a
// kernel. With every sender guarded, the kernel's send marks A busy, so B's send back into A is
// cut there and A is the module reported.
TEST(KernelSentEvents, AGuardedKernelSendCutsALoopWhereItReentersTheFirstTarget) {
  StartUp();
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* s = AddAudio(f.root, kTypeAudioToEvents);
  TSModul* a = AddModule(f.root, kTypeAdder, false, 2);
  TSModul* b = AddModule(f.root, kTypeAdder, false, 1);
  ASSERT_TRUE(Connect(ain, 0, s, 0));
  ASSERT_TRUE(Connect(s, 0, a, 0));
  ASSERT_TRUE(Connect(a, 0, b, 0));
  ASSERT_TRUE(Connect(b, 0, a, 1));
  for (TSModul* m : {s, a, b}) m->mEventLoopsDisabled = 1;
  f.engine->SetAudioInModule(ain);
  f.engine->UpdateAfterChange(f.root);
  f.ensemble->SetEventLoopModule(nullptr);
  std::vector<float> in(256, 1.0f);  // the control tick of frame 0 reads the input before it
  const float* ins[1] = {in.data()};
  f.engine->ProcessBlock(ins, nullptr, 1, 0, 256);
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), a);
  EXPECT_FALSE(a->mEventBusy[kGuiEventLane]);
  EXPECT_FALSE(b->mEventBusy[kGuiEventLane]);
}

}  // namespace
