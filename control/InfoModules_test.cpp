// The information modules publish the current settings: Master, Voice Info, System Info and
// Note Range, and the tuning of an enclosing instrument reaches the pitch of the ones inside.
#include <gtest/gtest.h>

#include <vector>

#include "control/ControlInstall.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "kernels/events/EventHandlers.h"
#include "structure/InstrMidiSwitches.h"
#include "structure/MidiDispatch.h"

using namespace enginetest;

namespace {

// Builds small instrument trees in a real engine, changes tuning, voice, note and rate settings,
// and reads the results straight from the modules' output cells. The handlers and control services
// are registered before a test adds its modules. Modules must be inserted before Build, since the
// tests rely on it for the memory that Outputs reads. Settings are changed after Build, so the
// cells show what a refresh or a change notification wrote.
struct InfoFixture : testing::Test {
  EngineFixture f;
  InfoFixture() {
    events::RegisterEventHandlers();
    midisrc::RegisterMidiSourceHandlers();
    InstallControlServices();
  }
  ~InfoFixture() override { SetInstrMidiSwitches(nullptr); }
  static TSModul* Module(TSModul* ins, int32_t type) {
    TSModul* m = TSModul::CreateByType(ins, type, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ins->InsertChildModule(m));
    return m;
  }
  // Reads cells 0 to count - 1 of a single voice; mpMem is not checked, so Build must have run.
  static std::vector<float> Outputs(TSModul* m, int32_t count, int32_t voice = 0) {
    std::vector<float> v;
    for (int32_t k = 0; k < count; ++k) v.push_back(m->mpMem->GetCellValue(k, voice));
    return v;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
};

TEST_F(InfoFixture, RefreshOutputsPublishesEachInfoType) {
  TSModul* ins = AddInstrument(f.root, 3);
  TSModul* master = Module(ins, 454);
  TSModul* voiceInfo = Module(ins, 456);
  TSModul* systemInfo = Module(ins, 458);
  TSModul* noteRange = Module(ins, 459);
  Build();
  TInstr& in = *ins->mpInstr;
  in.SetVoiceCounts(-1, 3, 2);
  in.SetLowerNote(36);
  in.SetUpperNote(96);
  // The tune is set on the root, not on the instrument holding the Master module, which must still
  // publish -3.
  f.root->mpInstr->SetTune(-3.0f, false);
  f.ensemble->SetSampleRate(48000);
  f.engine->SetControlRate(500);
  for (TSModul* m : {master, voiceInfo, systemInfo, noteRange}) {
    ASSERT_NE(m->mpMem, nullptr) << m->mType;
    m->RefreshOutputs();
  }
  EXPECT_EQ(Outputs(master, 2), (std::vector<float>{-3.0f, f.root->mpInstr->GetMasterLevel()}));
  const int32_t voices = voiceInfo->mpMem->mNumVoices;
  EXPECT_EQ(voices, 3);
  // Cell 0 differs by voice: voice 0 holds 1 and voice 2 holds 3.
  for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(voiceInfo->mpMem->GetCellValue(0, v), static_cast<float>(v + 1));
  EXPECT_EQ(Outputs(voiceInfo, 4), (std::vector<float>{1.0f, 3.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Outputs(systemInfo, 4), (std::vector<float>{48000.0f, 500.0f, 0.0f, 0.0f}));
  // The upper note comes first, so cell 1 is the lower note.
  EXPECT_EQ(Outputs(noteRange, 2), (std::vector<float>{96.0f, 36.0f}));

  // The instrument refreshes its Voice Info and Note Range modules itself on a change.
  in.SetVoiceCounts(-1, 1, 1);
  EXPECT_EQ(voiceInfo->mpMem->GetCellValue(3, 0), 1.0f);
  in.SetLowerNote(40);
  EXPECT_EQ(noteRange->mpMem->GetCellValue(1, 0), 40.0f);
}

TEST_F(InfoFixture, EnclosingTuningReachesInnerPitchAndTheMasterModule) {
  TSModul* outer = AddInstrument(f.root, 1);
  TSModul* inner = AddInstrument(outer, 1);
  TSModul* pitch = Module(inner, 50);
  // A range of 0 to 127 makes the output read as a note number: note 60 tuned up by 12 gives 72.
  pitch->mpCtrlParam->mFrom = 0.0f;
  pitch->mpCtrlParam->mTo = 127.0f;
  TSModul* master = Module(outer, 454);
  Build();
  inner->mpInstr->SetReceiveChannel(1);

  outer->mpInstr->SetTune(12.0f, false);
  EXPECT_EQ(inner->mpInstr->GetEffectiveTune(), 12.0f);
  f.ensemble->DispatchMidi(0, kMidiNoteOn, 0, 60, 100);
  EXPECT_EQ(pitch->mpMem->GetCellValue(0, 0), 72.0f);

  f.root->mpInstr->SetTune(1.0f, false);
  // Tunes add up along the nesting: root 1 + outer 12 + inner 0 = 13.
  EXPECT_EQ(inner->mpInstr->GetEffectiveTune(), 13.0f);
  // Master sits in the instrument tuned to 12 yet shows the root's 1, without a RefreshOutputs
  // call here.
  EXPECT_EQ(master->mpMem->GetCellValue(0, 0), 1.0f);
}

}  // namespace
