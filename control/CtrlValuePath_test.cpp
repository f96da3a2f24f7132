// Tests of the value path: a moved control writes its output and reaches its wired targets,
// internal connections, OSC targets, the host and the MIDI output; Switch and Receive switch
// their inputs; the engine resends a Fader's value after a rebuild.
#include "control/CtrlValuePath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "control/ControlInstall.h"
#include "control/CtrlServices.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/FanOut.h"
#include "kernels/events/EventHandlers.h"
#include "structure/CtrlDataTestSupport.h"
#include "structure/TConnectionManager.h"

using namespace enginetest;

namespace {

struct Received {
  TModulMem* mem;
  int32_t voice;
  float value;
  bool operator==(const Received& o) const { return std::tie(mem, voice, value) == std::tie(o.mem, o.voice, o.value); }
};
std::vector<Received> gReceived;
void Record(TModulMem* mem, int32_t voice, uint32_t bits) { gReceived.push_back({mem, voice, std::bit_cast<float>(bits)}); }

// Everything the value path hands to the outside.
class Outside : public ICtrlServices {
 public:
  struct Midi {
    int32_t kind, channel, number, value;
    bool operator==(const Midi&) const = default;
  };
  std::vector<std::pair<int32_t, float>> host;
  std::vector<std::string> osc;  // "target address value"
  std::vector<Midi> midi;
  int32_t modified = 0;
  int32_t kept = 0;
  int32_t sends = 0;
  bool oscRunning = true;
  int32_t CountEnabledSends(const TSModul*) const override { return sends; }
  TStr GetEnabledSend(const TSModul*, int32_t i) const override { return TStr::Formatted("Send %d", static_cast<int>(i)); }
  void KeepUneditedState(TInstr*) override { ++kept; }
  void MarkSnapshotsModified(TInstr*) override { ++modified; }
  void NotifyHost(int32_t parameter, float value) override { host.emplace_back(parameter, value); }
  bool IsOscRunning() const override { return oscRunning; }
  void SendOsc(int32_t port, const TStr& target, const TStr& address, float value) override {
    osc.push_back(target.ToStd() + " " + address.ToStd() + " " + std::to_string(value) + " port " + std::to_string(port));
  }
  void SendPanelMidi(TEnsemble*, int32_t kind, int32_t channel, int32_t number, int32_t value) override {
    midi.push_back({kind, channel, number, value});
  }
};

// An ensemble with an engine, the control services installed and the event Adder's first
// input (routine 10000) recording what reaches it.
struct ValuePath : testing::Test {
  EventRoutine mono = GetSingleVoiceEventRoutine(10000);
  EventRoutine poly = GetPerVoiceEventRoutine(10000);
  Outside outside;
  EngineFixture f;
  ValuePath() {
    InstallControlServices();
    SetCtrlServices(&outside);
    RegisterSingleVoiceEventRoutine(10000, &Record);
    RegisterPerVoiceEventRoutine(10000, &Record);
    gReceived.clear();
  }
  ~ValuePath() override {
    RegisterSingleVoiceEventRoutine(10000, mono);
    RegisterPerVoiceEventRoutine(10000, poly);
    SetCtrlServices(nullptr);
  }
  TSModul* Control(int32_t type, TSModul* parent = nullptr) {
    TSModul* m = TSModul::CreateByType(parent != nullptr ? parent : f.root, type, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_NE(m->mpCtrlParam, nullptr);
    (parent != nullptr ? parent : f.root)->InsertChildModule(m);
    return m;
  }
  TSModul* Target(TSModul* parent = nullptr) { return AddModule(parent != nullptr ? parent : f.root, 110, false, 1); }
  std::vector<Received> At(const TModulMem* mem) const {
    std::vector<Received> r;
    for (const Received& x : gReceived)
      if (x.mem == mem) r.push_back(x);
    return r;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
};

// ---------------------------------------------------------------- faders and wired targets

TEST_F(ValuePath, FaderStepReachesItsWiredTargetsOnce) {
  TSModul* fader = Control(kCtrlFader);
  fader->mpCtrlParam->mFrom = 100.0f;
  fader->mpCtrlParam->mTo = 200.0f;
  fader->mpCtrlParam->SetStepSize(1.0);
  TSModul* first = Target();
  TSModul* second = Target();
  ASSERT_TRUE(Connect(fader, 0, first, 0));
  ASSERT_TRUE(Connect(fader, 0, second, 0));
  Build();
  ASSERT_NE(fader->mpMem, nullptr);
  gReceived.clear();

  fader->SetCtrlStep(127);
  const float top = 200.0f;
  EXPECT_EQ(gReceived, (std::vector<Received>{{first->mpMem, 0, top}, {second->mpMem, 0, top}}));
  EXPECT_EQ(fader->mpMem->GetCellValue(0, 0), top);
  EXPECT_EQ(fader->GetCtrlValue(), top);
  EXPECT_EQ(fader->GetCtrlStep(), 127);

  // The same step again changes nothing; force sends again.
  gReceived.clear();
  fader->SetCtrlStep(127);
  EXPECT_TRUE(gReceived.empty());
  fader->SetCtrlStep(127, true, true);
  EXPECT_EQ(gReceived.size(), 2u);
}

// The control-setting event inputs take the same road: 236 from 1.0 on hands position 127 (the
// last step), 235 below 1.0 position 0.
TEST_F(ValuePath, ControlSettingEventsMoveTheFader) {
  events::RegisterEventHandlers();
  RegisterSingleVoiceEventRoutine(10000, &Record);  // the registration put the Adder back
  RegisterPerVoiceEventRoutine(10000, &Record);
  TSModul* fader = Control(kCtrlFader);
  fader->mpCtrlParam->mFrom = 100.0f;
  fader->mpCtrlParam->mTo = 200.0f;
  fader->mpCtrlParam->SetStepSize(1.0);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  ASSERT_NE(fader->mpMem, nullptr);
  gReceived.clear();
  GetSingleVoiceEventRoutine(236)(fader->mpMem, 0, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(gReceived, (std::vector<Received>{{target->mpMem, 0, 200.0f}}));
  EXPECT_EQ(fader->GetCtrlStep(), 127);
  gReceived.clear();
  GetSingleVoiceEventRoutine(235)(fader->mpMem, 0, std::bit_cast<uint32_t>(0.5f));
  EXPECT_EQ(gReceived, (std::vector<Received>{{target->mpMem, 0, 100.0f}}));
  EXPECT_EQ(fader->GetCtrlStep(), 0);
}

TEST_F(ValuePath, MutedTargetsGetNothing) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  target->SetMuted(true);
  gReceived.clear();
  fader->SetCtrlStep(10);
  EXPECT_TRUE(At(target->mpMem).empty());
  EXPECT_FLOAT_EQ(fader->mpMem->GetCellValue(0, 0), 10.0f / 127.0f);
}

TEST_F(ValuePath, RebuildDeliversTheFadersCurrentValue) {
  // A stored fader position is what its target sees after loading: the engine writes the
  // control's value into the new memory and resends it once the image is current.
  TSModul* fader = Control(kCtrlFader);
  TCtrlParam& c = *fader->mpCtrlParam;
  c.mFrom = 20.0f;
  c.mTo = 20000.0f;
  c.SetStepSize(0.0);
  c.mPos = c.StepToPosition(64);
  const float expected = c.GetOutputValue();
  ASSERT_GT(expected, 20.0f);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  EXPECT_EQ(At(target->mpMem), (std::vector<Received>{{target->mpMem, 0, expected}}));
  EXPECT_EQ(fader->mpMem->GetCellValue(0, 0), expected);
}

TEST_F(ValuePath, RangeChangesRepublishTheOutput) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  fader->SetCtrlStep(127);
  gReceived.clear();
  fader->SetCtrlTo(4.0f);
  ASSERT_EQ(At(target->mpMem).size(), 1u);
  EXPECT_FLOAT_EQ(At(target->mpMem)[0].value, 4.0f);
  EXPECT_FLOAT_EQ(fader->GetCtrlTo(), 4.0f);
}

TEST_F(ValuePath, SetEventOutputWritesTheCellAndSends) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  gReceived.clear();
  fader->SetEventOutput(0, 0, 0.25f);
  EXPECT_EQ(fader->mpMem->GetCellValue(0, 0), 0.25f);
  EXPECT_EQ(At(target->mpMem), (std::vector<Received>{{target->mpMem, 0, 0.25f}}));
}

TEST_F(ValuePath, ModulesWithoutMemoryOrParameterAreLeftAlone) {
  TSModul* fader = Control(kCtrlFader);  // never built: no memory
  fader->SetCtrlStep(50);
  EXPECT_EQ(fader->mpCtrlParam->mPos, 0.0f);
  TSModul* plain = Target();
  Build();
  plain->SetCtrlStep(3);
  EXPECT_EQ(plain->GetCtrlValue(), 0.0f);
  EXPECT_EQ(plain->GetCtrlFrom(), 0.0f);
  EXPECT_EQ(plain->GetCtrlTo(), 1.0f);
  EXPECT_EQ(plain->GetCtrlSteps(), 0);
  SetValueAndSend(nullptr, 0.5f, kDispatchAll, true);
}

// ---------------------------------------------------------------- buttons

TEST_F(ValuePath, ToggleButtonFlipsOnPressesAndIgnoresReleases) {
  TSModul* button = Control(kCtrlButton);
  button->mButtonMode = 3;
  TSModul* target = Target();
  ASSERT_TRUE(Connect(button, 0, target, 0));
  Build();
  TCtrlParam& c = *button->mpCtrlParam;
  gReceived.clear();
  button->SetCtrlStep(64);
  EXPECT_EQ(c.mPos, 0.5f);
  button->SetCtrlStep(0);  // release
  EXPECT_EQ(c.mPos, 0.5f);
  button->SetCtrlStep(64);
  EXPECT_EQ(c.mPos, 0.0f);
  button->SetCtrlStep(64);
  EXPECT_EQ(c.mPos, 0.5f);
  EXPECT_EQ(At(target->mpMem),
            (std::vector<Received>{{target->mpMem, 0, 1.0f}, {target->mpMem, 0, 0.0f}, {target->mpMem, 0, 1.0f}}));
}

TEST_F(ValuePath, TriggerButtonSendsOnlyItsPress) {
  TSModul* button = Control(kCtrlButton);  // mode 1
  TSModul* target = Target();
  ASSERT_TRUE(Connect(button, 0, target, 0));
  Build();
  gReceived.clear();
  button->SetCtrlStep(64);
  button->SetCtrlStep(0);
  EXPECT_EQ(At(target->mpMem), (std::vector<Received>{{target->mpMem, 0, 1.0f}}));
  EXPECT_EQ(button->mpMem->GetCellValue(0, 0), 0.0f);  // the release still sets the output
}

// ---------------------------------------------------------------- switch and receive

TEST_F(ValuePath, SwitchTurnsOnOneInputCountedFromTheEnd) {
  TSModul* sw = Control(kCtrlSwitch);
  porttest::SetPorts(sw, 4, 1);
  sw->mpMem = CreateModuleMemory(sw);
  ASSERT_NE(sw->mpMem, nullptr);
  struct Case {
    int32_t step;
    bool on[4];
  };
  const Case cases[] = {
      {1, {false, false, false, true}},
      {4, {true, false, false, false}},
      {2, {false, false, true, false}},
      {0, {false, false, false, false}},
      {9, {true, false, false, false}},  // clamped to 4
  };
  for (const Case& c : cases) {
    sw->SetCtrlStep(c.step, false, false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sw->mppInPort[i]->IsSwitchedOn(), c.on[i]) << "step " << c.step << " input " << i;
  }
}

TEST_F(ValuePath, ReceiveSelectsItsSendCountedFromTheEnd) {
  outside.sends = 3;
  TSModul* receive = Control(kCtrlReceive);
  receive->mpMem = CreateModuleMemory(receive);
  ASSERT_NE(receive->mpMem, nullptr);
  receive->SetCtrlStep(3, false, false);
  EXPECT_EQ(receive->mReceiveSendName.ToStd(), "Send 0");
  receive->SetCtrlStep(1, false, false);
  EXPECT_EQ(receive->mReceiveSendName.ToStd(), "Send 2");
  receive->mpCtrlParam->SetPosition(0.0f, false);  // switch-like? no: 3 sends
  receive->SetCtrlStep(0, false, true);
  EXPECT_EQ(receive->mReceiveSendName.ToStd(), "None");
}

TEST_F(ValuePath, RemoteMovesOfASwitchAskForADeferredRebuild) {
  TSModul* sw = Control(kCtrlSwitch);
  porttest::SetPorts(sw, 2, 1);
  sw->mpMem = CreateModuleMemory(sw);
  f.ensemble->RequestRebuild(0);
  sw->mpCtrlParam->SetPosition(1.0f, false);
  EXPECT_EQ(sw->GetCtrlStep(), 2);
  EXPECT_TRUE(sw->mppInPort[0]->IsSwitchedOn());
  EXPECT_EQ(f.ensemble->GetRebuildRequest(), 1);
  f.ensemble->RequestRebuild(0);
  sw->mpCtrlParam->SetPosition(1.0f, false);  // the same entry: nothing to rebuild
  EXPECT_EQ(f.ensemble->GetRebuildRequest(), 0);
}

// A MIDI controller moves a panel fader inside a block: the block sends its value on, and the
// views and the snapshots' modified mark (which touch the windows) wait for the ensemble's timer,
// which refreshes them once with every mask the block asked for.
TEST_F(ValuePath, AControlMovedInsideABlockLeavesItsViewsToTheTimer) {
  TSModul* ins = AddInstrument(f.root, 1);
  TSModul* fader = Control(kCtrlFader, ins);
  TSModul* target = Target(ins);
  ASSERT_TRUE(Connect(fader, 0, target, 0));
  Build();
  ctrldatatest::RecordingCtrlData views(fader);
  fader->mpCtrlData = &views;
  struct Remote : IEngineHooks {
    TSModul* fader = nullptr;
    void BeginBlock(TAudioEngine&, int32_t) override {
      SetValueAndSend(fader->mpMem, 1.0f, kDispatchEventTargets, false);
      fader->UpdateViews(4);
    }
  } remote;
  remote.fader = fader;
  gReceived.clear();
  f.engine->SetHooks(&remote);
  f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 32);
  f.engine->SetHooks(nullptr);
  EXPECT_EQ(At(target->mpMem).size(), 1u);
  EXPECT_TRUE(views.refreshes.empty());
  EXPECT_EQ(outside.modified, 0);
  EXPECT_FALSE(f.ensemble->IsModified());
  f.ensemble->OnTimerTick();
  EXPECT_EQ(views.refreshes, (std::vector<uint32_t>{2u | 4u}));
  EXPECT_TRUE(f.ensemble->IsModified());
  f.ensemble->OnTimerTick();
  EXPECT_EQ(views.refreshes.size(), 1u);
  // On the GUI thread the same move refreshes at once.
  SetValueAndSend(fader->mpMem, 0.0f, kDispatchEventTargets, false);
  EXPECT_EQ(views.refreshes.size(), 2u);
  EXPECT_EQ(outside.modified, 1);
  fader->mpCtrlData = nullptr;
}

// ---------------------------------------------------------------- destinations

TEST_F(ValuePath, DispatchFlagsSelectTheDestinations) {
  TSModul* ins = AddInstrument(f.root, 1);
  TSModul* fader = Control(kCtrlFader, ins);
  TCtrlParam& c = *fader->mpCtrlParam;
  fader->mName = "Cutoff";
  c.mAutomationId = 3;
  ins->mpInstr->SetBaseAutomationId(10);
  c.mpOscTargets = new TOscTargetList();
  c.mpOscTargets->mTargets.push_back(TStr("synth"));
  fader->SetPanelToMidi(true);
  fader->SetRemoteType(0);
  c.mMidiNumber = 74;
  ins->mpInstr->SetMidiOutActive(1);
  Build();

  fader->SetCtrlStep(127);  // all destinations
  EXPECT_EQ(outside.host, (std::vector<std::pair<int32_t, float>>{{12, 1.0f}}));
  ASSERT_EQ(outside.osc.size(), 1u);
  EXPECT_EQ(outside.osc[0], "synth Cutoff 1.000000 port 1");
  EXPECT_EQ(outside.midi, (std::vector<Outside::Midi>{{3, ins->mpInstr->GetSendChannel(), 74, 127}}));
  EXPECT_GE(outside.modified, 1);

  // A host-set value (all but the host notification) is not reported back to the host.
  outside.host.clear();
  outside.osc.clear();
  outside.midi.clear();
  SetValueAndSend(fader->mpMem, 0.0f, kDispatchAll & ~kDispatchHost, false);
  EXPECT_TRUE(outside.host.empty());
  EXPECT_EQ(outside.osc.size(), 1u);
  EXPECT_EQ(outside.midi.size(), 1u);

  // Excluded from automation and with no controller messages.
  outside.midi.clear();
  c.mNotAutomatable = 1;
  c.mNoMidiOutCC = 1;
  fader->SetCtrlStep(5);
  EXPECT_TRUE(outside.host.empty());
  EXPECT_TRUE(outside.midi.empty());

  // A note remote sends a note on whose velocity is the 0..127 form of the position.
  fader->SetRemoteType(2);
  fader->SetCtrlStep(64);
  EXPECT_EQ(outside.midi, (std::vector<Outside::Midi>{{1, ins->mpInstr->GetSendChannel(), 74, 64}}));

  // OSC that does not run sends nothing.
  outside.osc.clear();
  outside.oscRunning = false;
  fader->SetCtrlStep(65);
  EXPECT_TRUE(outside.osc.empty());
}

TEST_F(ValuePath, PlainListAtEntryZeroReachesOnlyItsWiredTargets) {
  TSModul* list = Control(kCtrlList);
  TCtrlParam& c = *list->mpCtrlParam;
  c.mAutomationId = 1;
  c.mpOscTargets = new TOscTargetList();
  c.mpOscTargets->mTargets.push_back(TStr("t"));
  TSModul* target = Target();
  ASSERT_TRUE(Connect(list, 0, target, 0));
  Build();
  gReceived.clear();
  SetValueAndSend(list->mpMem, 0.0f, kDispatchAll, true);
  EXPECT_EQ(At(target->mpMem).size(), 1u);
  EXPECT_TRUE(outside.host.empty());
  EXPECT_TRUE(outside.osc.empty());
}

TEST_F(ValuePath, InternalConnectionsMoveTheReceivingControl) {
  TSModul* a = Control(kCtrlFader);
  TSModul* b = Control(kCtrlFader);
  TSModul* bTarget = Target();
  ASSERT_TRUE(Connect(b, 0, bTarget, 0));
  Build();
  a->mpCtrlParam->mSendsInternal = 1;
  b->mpCtrlParam->mpIdList = new TCtrlIdList();
  b->mpCtrlParam->mpIdList->mSlots[0] = a->mpCtrlParam->mCtrlId;
  b->mpCtrlParam->mpIdList->mCount = 1;
  f.ensemble->GetConnections()->AddModule(b);
  gReceived.clear();

  a->SetCtrlStep(127);
  EXPECT_EQ(b->GetCtrlStep(), 127);
  EXPECT_EQ(At(bTarget->mpMem), (std::vector<Received>{{bTarget->mpMem, 0, 1.0f}}));

  // Without the internal-send flag the receiver stays.
  a->mpCtrlParam->mSendsInternal = 0;
  a->SetCtrlStep(0);
  EXPECT_EQ(b->GetCtrlStep(), 127);
  f.ensemble->GetConnections()->RemoveModule(b);
}

// Poly aftertouch reaches a SelPolyAT source and, through the program's own instrument access,
// the controls that receive from it, as a moved control's value does.
TEST_F(ValuePath, PolyAftertouchMovesTheControlsThatReceiveFromItsSource) {
  midisrc::RegisterMidiSourceHandlers();
  TSModul* source = Control(kCtrlSelPolyAT);
  TSModul* receiver = Control(kCtrlFader);
  TSModul* target = Target();
  ASSERT_TRUE(Connect(receiver, 0, target, 0));
  Build();
  TInstr* instr = f.root->mpInstr;
  ASSERT_NE(instr, nullptr);
  printf("mem %p tree %d instr %p regs %p\n", (void*)source->mpMem, source->IsInEnsembleTree(), (void*)instr, (void*)source->mpInstr);
  ASSERT_EQ(instr->GetSourceCount(TInstr::kPolyAtSources), 1);
  source->mpCtrlParam->mSendsInternal = 1;
  receiver->mpCtrlParam->mpIdList = new TCtrlIdList();
  receiver->mpCtrlParam->mpIdList->mSlots[0] = source->mpCtrlParam->mCtrlId;
  receiver->mpCtrlParam->mpIdList->mCount = 1;
  f.ensemble->GetConnections()->AddModule(receiver);
  gReceived.clear();

  instr->PolyAftertouch(60, 100.0f / 127.0f);
  EXPECT_EQ(receiver->GetCtrlStep(), 100);
  ASSERT_EQ(At(target->mpMem).size(), 1u);
  EXPECT_NEAR(At(target->mpMem)[0].value, 100.0f / 127.0f, 1e-6f);

  // Without the internal-send flag the receiver stays.
  source->mpCtrlParam->mSendsInternal = 0;
  instr->PolyAftertouch(60, 0.0f);
  EXPECT_EQ(receiver->GetCtrlStep(), 100);
  f.ensemble->GetConnections()->RemoveModule(receiver);
}

TEST_F(ValuePath, RemoteEntryClampsBadValues) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  TCtrlParam& c = *fader->mpCtrlParam;
  c.mPos = 0.5f;
  c.SetPosition(std::numeric_limits<float>::quiet_NaN(), false);
  EXPECT_EQ(c.mPos, 0.0f);
  c.SetPosition(7.0f, false);
  EXPECT_EQ(c.mPos, 1.0f);
  c.SetPosition(-3.0f, false);
  EXPECT_EQ(c.mPos, 0.0f);
  EXPECT_GE(outside.kept, 2);
}

TEST_F(ValuePath, XYSendsItsAxesOnTheirOwnOutputs) {
  TSModul* xy = Control(kCtrlXY);
  ASSERT_NE(xy->mpCtrlParam2, nullptr);
  TSModul* tx = Target();
  TSModul* ty = Target();
  ASSERT_TRUE(Connect(xy, 0, tx, 0));
  ASSERT_TRUE(Connect(xy, 1, ty, 0));
  Build();
  ASSERT_NE(xy->mpMem, nullptr);
  gReceived.clear();
  xy->SetCtrlStepY(127);
  EXPECT_TRUE(At(tx->mpMem).empty());
  ASSERT_EQ(At(ty->mpMem).size(), static_cast<size_t>(ty->mpMem->mNumVoices));
  EXPECT_EQ(At(ty->mpMem)[0].value, 1.0f);
  EXPECT_EQ(xy->GetCtrlValueY(), 1.0f);
  EXPECT_EQ(xy->GetCtrlStepY(), 127);
}

// ---------------------------------------------------------------- loops through control sends

// Gives a control one event input that moves it through the value path (routine 237, as an
// input read from a file carries it).
void AddStepsInput(TSModul* m) {
  const int32_t n = m->mNumInPorts;
  auto** ports = new TInPort*[static_cast<size_t>(n) + 1];
  for (int32_t i = 0; i < n; ++i) ports[i] = m->mppInPort[i];
  ports[n] = new TInPort(m);
  ports[n]->mState = kMonoEvent;
  ports[n]->mRoutineId = 237;
  delete[] m->mppInPort;
  m->mppInPort = ports;
  m->mNumInPorts = n + 1;
}

// A wires into B's setter input and B into A's. A is inverted and B plain, both with one value
// step, so every pass round the loop moves them to the other end: the loop never ends by itself
// (a control's output cannot be wired into its own input). Every road by which a control's value
// leaves it (a panel move, the resend after a rebuild, the republish after a range change) goes
// through the event fan-out: guarded, the loop is cut where it meets a busy control (A runs
// twice, B once, B is recorded); unguarded, the depth bound cuts it after its last level (an
// even count of passes, which leaves both at their tops; the rebuild sends more than once, so
// where it leaves them is not fixed here). Nothing overflows the stack.
TEST_F(ValuePath, LoopsThroughControlSendsEndWhereTheGuardOrTheDepthBoundCutsThem) {
  events::RegisterEventHandlers();
  enum Road { kPanelMove, kRebuild, kRangeChange };
  struct Case {
    const char* name;
    Road road;
    bool guarded;
    int32_t step;  // where both controls are left (-1: any, as long as each output matches)
  };
  const Case cases[] = {
      {"panel, guarded", kPanelMove, true, 0},      {"panel, unguarded", kPanelMove, false, 127},
      {"rebuild, guarded", kRebuild, true, 0},      {"rebuild, unguarded", kRebuild, false, -1},
      {"range, guarded", kRangeChange, true, 0},    {"range, unguarded", kRangeChange, false, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture g;
    auto fader = [&](float from, float to) {
      TSModul* m = TSModul::CreateByType(g.root, kCtrlFader, 0);
      g.root->InsertChildModule(m);
      m->mpCtrlParam->mFrom = from;
      m->mpCtrlParam->mTo = to;
      m->mpCtrlParam->SetStepSize(1.0);
      AddStepsInput(m);
      return m;
    };
    TSModul* a = fader(1.0f, 0.0f);
    TSModul* b = fader(0.0f, 1.0f);
    ASSERT_TRUE(Connect(a, 0, b, 0));
    ASSERT_TRUE(Connect(b, 0, a, 0));
    g.root->SetEventLoopsDisabled(c.guarded);
    g.engine->UpdateAfterChange(g.root);  // the resend of this build runs round the loop too
    ASSERT_NE(a->mpMem, nullptr);
    ASSERT_NE(b->mpMem, nullptr);

    // A and B at their tops, their outputs with them; the panel move starts A from its bottom.
    b->mpCtrlParam->mPos = 1.0f;
    a->mpCtrlParam->mPos = c.road == kPanelMove ? 0.0f : 1.0f;
    a->mpMem->SetOutputCell(0, a->GetCtrlValue());
    b->mpMem->SetOutputCell(0, b->GetCtrlValue());
    g.root->ResetEventState();
    g.ensemble->SetEventLoopModule(nullptr);
    switch (c.road) {
      case kPanelMove: a->SetCtrlStep(127); break;
      case kRebuild: g.engine->UpdateAfterChange(g.root); break;
      case kRangeChange: a->SetCtrlTo(0.0f); break;
    }
    EXPECT_EQ(events::tEventDepth, 0);
    if (c.step >= 0) {
      EXPECT_EQ(a->GetCtrlStep(), c.step);
      EXPECT_EQ(b->GetCtrlStep(), c.step);
      EXPECT_EQ(g.ensemble->GetEventLoopModule(), b);
    } else {
      EXPECT_NE(g.ensemble->GetEventLoopModule(), nullptr);
    }
    // Each output holds what its control shows.
    EXPECT_EQ(a->mpMem->GetCellValue(0, 0), a->GetCtrlStep() == 127 ? 0.0f : 1.0f);
    EXPECT_EQ(b->mpMem->GetCellValue(0, 0), b->GetCtrlStep() == 127 ? 1.0f : 0.0f);
  }
}

}  // namespace
