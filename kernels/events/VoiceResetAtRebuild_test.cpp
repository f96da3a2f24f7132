// A rebuild runs the per-voice reset of the types that have one for every voice of a memory it
// makes or lays out anew: a Saturator 2 whose event inputs are wired to sources that have not
// sent yet already has its curve words.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "kernels/bodies/ShaperCells.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/MultiInputKernels.h"

using namespace enginetest;

namespace {

constexpr int kTypeAudioToEvents = 453;  // sends only when its input changes: silent here
constexpr int kSaturatorIn = 4;          // inputs 0 to 3 are LA, KH, KHA and Offs

void StartUp() {
  InstallAudioEngine();
  events::RegisterEventHandlers();
  scalar::RegisterScalarKernels();
}

// A Saturator 2 below parent whose four event inputs hang on an "S" with nothing at its input.
TSModul* AddSaturatorWithSilentInputs(TSModul* parent) {
  TSModul* silent = AddAudio(parent, kTypeAudioToEvents);
  TSModul* sat = AddAudio(parent, kTypeSaturator2);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Connect(silent, 0, sat, k));
  return sat;
}

TEST(VoiceResetAtRebuild, SaturatorWithSilentSourcesShapesFromItsResetCurve) {
  StartUp();
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* sat = AddSaturatorWithSilentInputs(f.root);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  ASSERT_TRUE(Connect(ain, 0, sat, kSaturatorIn));
  ASSERT_TRUE(Connect(sat, 0, aout, 0));
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);

  // Levels +-2 with the softest knee: 4 and beyond saturate at 2, 0 stays 0.
  const std::vector<float> in = {4.0f, 10.0f, 0.0f, -4.0f, 1.0f};
  std::vector<float> out(in.size(), -99.0f);
  const float* ins[1] = {in.data()};
  float* outs[1] = {out.data()};
  f.engine->ProcessBlock(ins, outs, 1, 1, static_cast<int32_t>(in.size()));
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], -2.0f);
  EXPECT_TRUE(std::isfinite(out[4]));
  EXPECT_GT(out[4], 0.0f);
  EXPECT_LT(out[4], 1.0f);
}

TEST(VoiceResetAtRebuild, EveryVoiceIsResetAlsoWhenTheVoiceCountGrows) {
  StartUp();
  EngineFixture f;
  TSModul* ins = porttest::AddInstrument(f.root, 4);
  TSModul* sat = AddSaturatorWithSilentInputs(ins);
  f.engine->UpdateAfterChange(f.root);
  for (int voices : {4, 7}) {
    SCOPED_TRACE(testing::Message() << voices << " voices");
    if (voices != 4) {
      ins->mpInstr->SetVoiceCounts(voices, 1, 1);
      f.engine->UpdateAfterChange(f.root);
    }
    ASSERT_EQ(sat->mpMem->mNumVoices, voices);
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 16);
    for (int v = 0; v < voices; ++v) {
      EXPECT_EQ(sat->mpMem->GetCellValue(kernels::Saturator2Cells::kOutput, v), 0.0f) << "voice " << v;  // no NaN from 1 / 0
      EXPECT_EQ(sat->mpMem->GetCellValue(kernels::Saturator2Cells::kPosInverseWidth, v), 0.5f) << "voice " << v;
      EXPECT_EQ(sat->mpMem->GetCellValue(kernels::Saturator2Cells::kPosLevel, v), 2.0f) << "voice " << v;
      EXPECT_EQ(sat->mpMem->GetCellValue(kernels::Saturator2Cells::kNegLevel, v), -2.0f) << "voice " << v;
    }
  }
}

}  // namespace
