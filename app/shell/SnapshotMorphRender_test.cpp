// A morph of the demo between two snapshots while a chord plays: the cutoff moves from one
// snapshot's value to the other's on the control ticks of the rendering engine, and nothing else
// moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/EnsemblePlayer.h"
#include "app/shell/Startup.h"
#include "control/CtrlValuePath.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Drives a snapshot morph through the rendering engine one control tick at a time and records the
// cutoff after each. Two snapshots that differ in the cutoff are stored while a prepared player
// holds the engine, the first is recalled, and the morph target is then set to the second while
// notes sound. The recorded values must never fall, the fader must stand near the middle at half
// time, and the output must end exactly on the second snapshot's value. The lookup here takes the
// first instrument directly under the root and gives null when there is none.
TSModul* FirstInstrument(TEnsemble& e) {
  TSModul* root = e.GetRootModule();
  for (int32_t i = 0; i < root->mNumChildren; ++i)
    if (root->mppChild[i]->mType == kTypeInstrument) return root->mppChild[i];
  return nullptr;
}

TEST(SnapshotMorphRender, TheDemoCutoffRisesFromOneSnapshotToTheOther) {
  app::StartProgram();
  TEnsemble ensemble(nullptr);
  app::LoadKeptDemo(ensemble);
  TSModul* im = FirstInstrument(ensemble);
  ASSERT_NE(im, nullptr);
  TInstr& instr = *im->mpInstr;
  TSModul* cutoff = nullptr;
  std::vector<TSModul*> faders;
  for (int32_t i = 0; i < im->mNumChildren; ++i) {
    TSModul* m = im->mppChild[i];
    if (m->mType != kCtrlFader) continue;
    if (m->mName == TStr("Cutoff")) cutoff = m;
    else faders.push_back(m);
  }
  ASSERT_NE(cutoff, nullptr);
  ASSERT_FALSE(faders.empty());

  app::EnsemblePlayer player;
  std::string error;
  ASSERT_TRUE(player.Prepare(ensemble, 44100, error)) << error;
  TAudioEngine* engine = player.GetEngine();

  // The cell is read back after the send because the output keeps to the fader's grid, so low and
  // high need not be exactly 0.2 and 0.8.
  SetValueAndSend(cutoff->mpMem, 0.2f, kDispatchAll, false);
  ASSERT_EQ(instr.StoreSnapshot(0, "low", false, 0), 0);
  const float low = cutoff->mpMem->GetCellValue(0);
  SetValueAndSend(cutoff->mpMem, 0.8f, kDispatchAll, false);
  ASSERT_EQ(instr.StoreSnapshot(1, "high", false, 0), 1);
  const float high = cutoff->mpMem->GetCellValue(0);
  ASSERT_LT(low, high);

  instr.RecallSnapshot(0);
  EXPECT_EQ(cutoff->mpMem->GetCellValue(0), low);
  // Noted after the recall, so that a move made by the recall itself does not count against the
  // morph.
  std::vector<float> others;
  for (TSModul* m : faders) others.push_back(m->mpCtrlParam->mPos);
  instr.SetMorphSourceA(0, 0);
  instr.SetMorphSourceB(0, 1);
  instr.SetMorphTime(0.5f);

  for (int32_t note : {57, 61, 64}) player.NoteOn(note, 100);
  instr.SetMorphTarget(1.0f, false);
  const int32_t frames = engine->GetSamplesPerTick();
  // Half the control rate is the tick count of the 0.5 s morph: at 400 ticks a second it is 200,
  // and the loop then runs 240 blocks, 40 past the end.
  const int32_t ticks = engine->GetControlRate() / 2;  // the morph time
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  float* out[2] = {left.data(), right.data()};
  std::vector<float> seen, positions;
  for (int32_t t = 0; t < ticks + 40; ++t) {
    engine->ProcessBlock(nullptr, out, 0, 2, frames);
    seen.push_back(cutoff->mpMem->GetCellValue(0));
    positions.push_back(cutoff->mpCtrlParam->mPos);
  }
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], seen[i - 1]) << "tick " << i;
    EXPECT_GE(positions[i], positions[i - 1]) << "tick " << i;
  }
  // Halfway the fader stands halfway (its output keeps to the fader's coarser grid).
  EXPECT_NEAR(positions[static_cast<size_t>(ticks / 2)], 0.5f, 0.02f);
  EXPECT_EQ(seen.back(), high);
  EXPECT_EQ(seen[static_cast<size_t>(ticks + 5)], high) << "the morph ends after its time";
  EXPECT_FALSE(ensemble.GetConnections()->IsMorphing(im));
  for (size_t i = 0; i < faders.size(); ++i) EXPECT_EQ(faders[i]->mpCtrlParam->mPos, others[i]) << faders[i]->mName.CStr();
}

}  // namespace
