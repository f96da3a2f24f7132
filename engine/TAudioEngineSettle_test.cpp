// Tests of what follows a rebuild: value-source modules send their current values to their
// targets once, voice by voice for a poly source; other modules send nothing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/EngineTestSupport.h"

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

}  // namespace
