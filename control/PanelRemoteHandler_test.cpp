// MIDI remote of panel controls through the ensemble's MIDI dispatch: the control follows its
// own controller or note only, soft takeover waits for the controller to pass the control, a
// Button under note remote triggers or toggles, a Switch asks for a deferred rebuild and an XY
// takes its second axis from its second number.
#include "control/PanelRemoteHandler.h"

#include <gtest/gtest.h>

#include <bit>
#include <utility>
#include <vector>

#include "control/ControlInstall.h"
#include "control/CtrlServices.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "kernels/events/EventHandlers.h"
#include "structure/MidiDispatch.h"

using namespace enginetest;

namespace {

std::vector<float> gReceived;
void Record(TModulMem*, int32_t, uint32_t bits) { gReceived.push_back(std::bit_cast<float>(bits)); }

class Outside : public ICtrlServices {
 public:
  int32_t kept = 0;
  std::vector<std::pair<int32_t, float>> host;
  void KeepUneditedState(TInstr*) override { ++kept; }
  void NotifyHost(int32_t parameter, float value) override { host.emplace_back(parameter, value); }
};

constexpr int32_t kRemoteController = 0;
constexpr int32_t kRemoteNote = 2;

// A one-voice instrument whose panel controls are wired to a recording event Adder input.
struct PanelRemote : testing::Test {
  EventRoutine mono = GetSingleVoiceEventRoutine(10000);
  EventRoutine poly = GetPerVoiceEventRoutine(10000);
  Outside outside;
  EngineFixture f;
  TSModul* ins = nullptr;
  PanelRemote() {
    events::RegisterEventHandlers();
    midisrc::RegisterMidiSourceHandlers();
    InstallControlServices();
    SetCtrlServices(&outside);
    RegisterSingleVoiceEventRoutine(10000, &Record);
    RegisterPerVoiceEventRoutine(10000, &Record);
    ins = AddInstrument(f.root, 1);
    gReceived.clear();
  }
  ~PanelRemote() override {
    RegisterSingleVoiceEventRoutine(10000, mono);
    RegisterPerVoiceEventRoutine(10000, poly);
    SetCtrlServices(nullptr);
  }
  // A control with remote on, wired from output `out` to a fresh target.
  TSModul* Control(int32_t type, int32_t remoteType, int32_t number) {
    TSModul* m = TSModul::CreateByType(ins, type, 0);
    EXPECT_NE(m, nullptr);
    ins->InsertChildModule(m);
    m->mpCtrlParam->mMidiNumber = number;
    m->SetRemoteType(remoteType);
    EXPECT_TRUE(m->SetRemote(true));
    return m;
  }
  TSModul* Target() {
    TSModul* add = AddAudio(ins, 110, 1);
    add->mSignalMode = kSignalEvent;
    GetModuleDefinition(110)->SetSignalMode(add, false);
    return add;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
  void Cc(int32_t number, int32_t value) { f.ensemble->DispatchMidi(0, kMidiController, 0, number, value); }
  void Note(int32_t note, int32_t velocity) { f.ensemble->DispatchMidi(0, kMidiNoteOn, 0, note, velocity); }
};

TEST_F(PanelRemote, FaderFollowsItsOwnControllerAndSends) {
  TSModul* fader = Control(kCtrlFader, kRemoteController, 74);
  TCtrlParam& c = *fader->mpCtrlParam;
  c.mFrom = 100.0f;
  c.mTo = 200.0f;
  c.SetStepSize(1.0);
  c.mAutomationId = 1;
  ASSERT_TRUE(Connect(fader, 0, Target(), 0));
  Build();
  ASSERT_NE(fader->mpMem, nullptr);
  ASSERT_EQ(ins->mpInstr->GetSourceCount(TInstr::kControllerSources), 1);
  gReceived.clear();  // the build sent the starting value

  Cc(75, 127);  // another controller
  EXPECT_EQ(c.mPos, 0.0f);
  EXPECT_TRUE(gReceived.empty());

  Cc(74, 127);
  EXPECT_EQ(c.mPos, 1.0f);
  EXPECT_EQ(gReceived, std::vector<float>{200.0f});
  EXPECT_EQ(fader->mpMem->GetCellValue(0, 0), 200.0f);
  EXPECT_EQ(outside.kept, 1);
  EXPECT_TRUE(outside.host.empty());  // without Remote to MIDI only targets and connections

  Cc(74, 127);  // the same position: nothing
  EXPECT_EQ(gReceived.size(), 1u);
  EXPECT_EQ(outside.kept, 1);

  // Remote to MIDI sends everywhere; a control excluded from snapshots keeps no unedited state.
  fader->SetRemoteToMidi(true);
  c.mNoSnapshot = 1;
  Cc(74, 0);
  EXPECT_EQ(c.mPos, 0.0f);
  EXPECT_EQ(gReceived.back(), 100.0f);
  EXPECT_EQ(outside.kept, 1);
  EXPECT_EQ(outside.host.size(), 1u);
}

TEST_F(PanelRemote, SoftTakeoverWaitsUntilTheControllerPassesTheControl) {
  TSModul* fader = Control(kCtrlFader, kRemoteController, 74);
  TCtrlParam& c = *fader->mpCtrlParam;
  c.mSoftTakeover = 1;
  Build();
  fader->SetCtrlStep(64);  // the panel moves the control away from the controller
  const float at64 = c.mPos;
  c.mLastRemotePos = 0.0f;
  struct Case {
    int32_t value;
    bool taken;
  };
  // From below: nothing until the controller goes above the control; then it follows both ways.
  for (const Case& k : {Case{20, false}, Case{63, false}, Case{70, true}, Case{30, true}}) {
    const float before = c.mPos;
    Cc(74, k.value);
    const float x = static_cast<float>(k.value) * TCtrlParam::kMidiUnit;
    EXPECT_EQ(c.mLastRemotePos, x) << k.value;
    if (k.taken)
      EXPECT_NE(c.mPos, before) << k.value;
    else
      EXPECT_EQ(c.mPos, at64) << k.value;
  }
  // The panel jumps up again: the controller, now below, is held back until it passes.
  fader->SetCtrlStep(100);
  const float at100 = c.mPos;
  Cc(74, 90);
  EXPECT_EQ(c.mPos, at100);
  Cc(74, 110);
  EXPECT_EQ(fader->GetCtrlStep(), 110);
}

TEST_F(PanelRemote, IncrementalControllersStepFromTheCurrentPosition) {
  TSModul* fader = Control(kCtrlFader, kRemoteController, 74);
  fader->SetIncremental(true);
  fader->mpCtrlParam->mSoftTakeover = 1;  // incremental comes first
  Build();
  fader->SetCtrlStep(64);
  for (const auto& [value, step] : std::vector<std::pair<int32_t, int32_t>>{{65, 65}, {66, 68}, {61, 63}, {63, 62}}) {
    Cc(74, value);
    EXPECT_EQ(fader->GetCtrlStep(), step) << value;
  }
}

TEST_F(PanelRemote, NoteButtonTriggersOrToggles) {
  TSModul* trigger = Control(kCtrlButton, kRemoteNote, 60);
  TSModul* toggle = Control(kCtrlButton, kRemoteNote, 62);
  toggle->mButtonMode = 3;
  Build();
  ASSERT_EQ(ins->mpInstr->GetSourceCount(TInstr::kNoteOnSources), 2);
  ASSERT_EQ(ins->mpInstr->GetSourceCount(TInstr::kNoteOffSources), 2);
  TCtrlParam& t = *trigger->mpCtrlParam;
  TCtrlParam& g = *toggle->mpCtrlParam;

  Note(60, 10);  // any velocity presses
  EXPECT_EQ(t.mPos, 0.5f);
  EXPECT_EQ(g.mPos, 0.0f);  // another note
  Note(60, 0);
  EXPECT_EQ(t.mPos, 0.0f);

  // Presses flip the toggle; its releases change nothing.
  for (float expected : {0.5f, 0.0f, 0.5f}) {
    Note(62, 100);
    EXPECT_EQ(g.mPos, expected);
    f.ensemble->DispatchMidi(0, kMidiNoteOff, 0, 62, 64);
    EXPECT_EQ(g.mPos, expected);
  }
  EXPECT_EQ(t.mPos, 0.0f);
}

TEST_F(PanelRemote, SwitchAsksForADeferredRebuild) {
  TSModul* sw = Control(kCtrlSwitch, kRemoteController, 20);
  porttest::SetPorts(sw, 2, 1);
  Build();
  ASSERT_NE(sw->mpMem, nullptr);
  ASSERT_EQ(ins->mpInstr->GetSourceCount(TInstr::kControllerSources), 1);
  f.ensemble->RequestRebuild(0);
  Cc(20, 127);
  EXPECT_EQ(sw->GetCtrlStep(), 2);
  EXPECT_TRUE(sw->mppInPort[0]->IsSwitchedOn());
  EXPECT_EQ(f.ensemble->GetRebuildRequest(), 1);
  f.ensemble->RequestRebuild(0);
  Cc(20, 127);  // the same entry: nothing to rebuild
  EXPECT_EQ(f.ensemble->GetRebuildRequest(), 0);
}

TEST_F(PanelRemote, XYTakesEachAxisFromItsOwnNumber) {
  TSModul* xy = Control(kCtrlXY, kRemoteController, 74);
  ASSERT_NE(xy->mpCtrlParam2, nullptr);
  xy->mpCtrlParam2->mMidiNumber = 75;
  Build();
  ASSERT_NE(xy->mpMem, nullptr);
  Cc(75, 127);
  EXPECT_EQ(xy->mpCtrlParam2->mPos, 1.0f);
  EXPECT_EQ(xy->mpCtrlParam->mPos, 0.0f);
  Cc(74, 127);
  EXPECT_EQ(xy->mpCtrlParam->mPos, 1.0f);

  // Soft takeover is the first parameter's flag, the last value the second parameter's own.
  xy->mpCtrlParam->mSoftTakeover = 1;
  xy->mpCtrlParam2->mLastRemotePos = 1.0f;
  xy->SetCtrlStepY(64);
  const float y = xy->mpCtrlParam2->mPos;
  Cc(75, 80);  // from above, still above the control
  EXPECT_EQ(xy->mpCtrlParam2->mPos, y);
  Cc(75, 30);
  EXPECT_EQ(xy->GetCtrlStepY(), 30);
  EXPECT_EQ(xy->mpCtrlParam->mPos, 1.0f);
}

}  // namespace
