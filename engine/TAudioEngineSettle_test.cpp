// Tests of what follows a rebuild: value-source modules send their current values to their
// targets once, voice by voice for a poly source; other modules send nothing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/FanOut.h"

using namespace enginetest;

namespace {

// Event Adders whose first input records what reaches it (the recorder goes in after the engine).
struct RecordingAdders : testing::Test {
  EngineFixture f;
  EventRecorder recorder;
  TSModul* EventAdder(TSModul* parent) { return AddModule(parent, 110, false, 1); }
  static std::vector<Received> At(const TModulMem* mem) { return EventRecorder::At(mem); }
};

TEST_F(RecordingAdders, ValueSourcesSendTheirCurrentValueAfterEveryRebuild) {
  TSModul* k = porttest::Add(f.root, porttest::kConstant);  // a value source, one voice
  TSModul* monoTarget = EventAdder(f.root);
  TSModul* mutedTarget = EventAdder(f.root);
  ASSERT_TRUE(Connect(k, 0, monoTarget, 0));
  ASSERT_TRUE(Connect(k, 0, mutedTarget, 0));
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(k->mpMem, nullptr);
  EXPECT_EQ(At(monoTarget->mpMem), (std::vector<Received>{{monoTarget->mpMem, 0, 0.0f}}));

  k->mpMem->Cell(0) = 0.75f;
  mutedTarget->SetMuted(true);
  EventRecorder::Log().clear();
  f.engine->UpdateAfterChange(f.root);
  // One send per rebuild, none to a muted target.
  EXPECT_EQ(At(monoTarget->mpMem), (std::vector<Received>{{monoTarget->mpMem, 0, 0.75f}}));
  EXPECT_TRUE(At(mutedTarget->mpMem).empty());
  // The sends ran while the recall depth was raised, and it is lowered again.
  EXPECT_EQ(f.ensemble->GetRecallDepth(), 0);
}

TEST_F(RecordingAdders, PolySourcesSendEachVoiceToTheSameVoice) {
  TSModul* ins = AddInstrument(f.root, 3);
  TSModul* pitch = porttest::Add(ins, 50);  // a MIDI note source: a value source of the voices
  TSModul* target = EventAdder(ins);
  ASSERT_TRUE(Connect(pitch, 0, target, 0));
  f.engine->UpdateAfterChange(f.root);
  ASSERT_EQ(pitch->mpMem->mNumVoices, 3);
  const int32_t cell = pitch->mppOutPort[0]->mValueCell;
  for (int32_t v = 0; v < 3; ++v) pitch->mpMem->SetCellValue(cell, v, 10.0f + v);
  EventRecorder::Log().clear();
  f.engine->UpdateAfterChange(f.root);
  TModulMem* t = target->mpMem;
  EXPECT_EQ(At(t), (std::vector<Received>{{t, 0, 10.0f}, {t, 1, 11.0f}, {t, 2, 12.0f}}));
}

TEST_F(RecordingAdders, OtherModulesSendNothing) {
  // An event Adder's output feeds another: neither is a value source, so a rebuild sends no value
  // down the chain (its first input, unwired, only gets its zero when it is bound anew).
  TSModul* a = EventAdder(f.root);
  TSModul* b = EventAdder(f.root);
  ASSERT_TRUE(Connect(a, 0, b, 0));
  f.engine->UpdateAfterChange(f.root);
  a->mpMem->SetOutputCell(0, 5.0f);
  EventRecorder::Log().clear();
  f.engine->UpdateAfterChange(f.root);
  EXPECT_TRUE(At(b->mpMem).empty());
}

// ---------------------------------------------------------------- loops through the sends

// While it lives, the first two inputs of the event Adder (routines 10000 and 10001) count
// their runs per module, store the value in output 0 and send it on through the fan-out; the
// routines registered before are put back when it goes.
class Forwarder {
 public:
  static constexpr int32_t kFirst = EventRecorder::kRoutine;
  Forwarder() {
    for (int32_t i = 0; i < 2; ++i) {
      RegisterSingleVoiceEventRoutine(kFirst + i, &Forward);
      RegisterPerVoiceEventRoutine(kFirst + i, &Forward);
    }
    Runs().clear();
  }
  ~Forwarder() {
    for (int32_t i = 0; i < 2; ++i) {
      RegisterSingleVoiceEventRoutine(kFirst + i, mono_[i]);
      RegisterPerVoiceEventRoutine(kFirst + i, poly_[i]);
    }
  }
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;
  static std::vector<const TModulMem*>& Runs() {
    static std::vector<const TModulMem*> runs;
    return runs;
  }
  static int32_t RunsOf(const TModulMem* mem) {
    int32_t n = 0;
    for (const TModulMem* m : Runs()) n += m == mem ? 1 : 0;
    return n;
  }

 private:
  static void Forward(TModulMem* mem, int32_t, uint32_t bits) {
    Runs().push_back(mem);
    mem->SetOutputCell(0, events::FloatOf(bits));
    events::FanOutEventAllVoices(mem, 0, [bits] { return bits; });
  }
  EventRoutine mono_[2] = {GetSingleVoiceEventRoutine(kFirst), GetSingleVoiceEventRoutine(kFirst + 1)};
  EventRoutine poly_[2] = {GetPerVoiceEventRoutine(kFirst), GetPerVoiceEventRoutine(kFirst + 1)};
};

// A Constant feeds A, and A and B feed each other. What follows the rebuild sends the
// Constant's value into the cycle through the same fan-out as every event: a guarded send marks
// A busy, so the cycle is cut when it comes back to A; unguarded, the depth bound cuts it, the
// send itself counting as the first level.
TEST(SettleSends, ACycleFedByAValueSourceIsCutByTheLoopGuardOrTheDepthBound) {
  struct Case {
    const char* name;
    bool guarded;
    int32_t runsA, runsB;
  };
  const int32_t half = events::kMaxEventDepth / 2;
  const Case cases[] = {
      {"guarded", true, 1, 1},
      {"unguarded", false, half, half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    Forwarder forwarder;
    TSModul* k = porttest::Add(f.root, porttest::kConstant);
    TSModul* a = AddModule(f.root, 110, false, 2);
    TSModul* b = AddModule(f.root, 110, false, 1);
    ASSERT_TRUE(Connect(k, 0, a, 0));
    ASSERT_TRUE(Connect(a, 0, b, 0));
    ASSERT_TRUE(Connect(b, 0, a, 1));
    f.root->SetEventLoopsDisabled(c.guarded);
    f.engine->UpdateAfterChange(f.root);
    ASSERT_NE(k->mpMem, nullptr);

    k->mpMem->Cell(0) = 0.5f;
    Forwarder::Runs().clear();
    f.ensemble->SetEventLoopModule(nullptr);
    f.engine->UpdateAfterChange(f.root);
    EXPECT_EQ(Forwarder::RunsOf(a->mpMem), c.runsA);
    EXPECT_EQ(Forwarder::RunsOf(b->mpMem), c.runsB);
    EXPECT_EQ(f.ensemble->GetEventLoopModule(), a);  // both times the cut call aims at A
    EXPECT_EQ(events::tEventDepth, 0);
    EXPECT_EQ(a->mpMem->GetCellValue(0, 0), 0.5f);
    EXPECT_EQ(b->mpMem->GetCellValue(0, 0), 0.5f);
    EXPECT_EQ(f.ensemble->GetRecallDepth(), 0);
  }
}

}  // namespace
