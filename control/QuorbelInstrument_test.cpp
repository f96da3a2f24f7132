// The root controller through its instrument interface, as a host drives it: pins, programs,
// host parameters over an ensemble of two instruments, and what goes back to the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/AutomationIds.h"
#include "control/ControlTestSupport.h"
#include "control/CtrlServices.h"
#include "control/CtrlValuePath.h"
#include "control/InstrumentHost.h"
#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "engine/EngineTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace {

// Keeps value notices, renumbering notices and program notices apart and in arrival order, so a
// test can check both that the right kind came and that the others stayed silent.
struct RecordingHost : IInstrumentHost {
  std::vector<std::pair<int32_t, float>> values;
  std::vector<int32_t> changed;
  int32_t programs = 0;
  void ParameterValueChanged(int32_t index, float value) override { values.emplace_back(index, value); }
  void ParameterChanged(int32_t index) override { changed.push_back(index); }
  void ProgramChanged() override { ++programs; }
};

// Lists of four entries; records what reaches OSC and MIDI out.
struct Panel : ICtrlServices {
  // Entry i has the value i, so a list control in these tests has four positions, counted as steps
  // 1 to 4.
  int32_t GetListEntryCount(const TSModul*) const override { return 4; }
  float GetListEntryValue(const TSModul*, int32_t i) const override { return static_cast<float>(i); }
  int32_t CountEnabledSends(const TSModul*) const override { return 3; }
  // Only the value is kept; kind, channel and number are dropped, so the tests can't tell two
  // controls apart by their MIDI records alone.
  void SendPanelMidi(TEnsemble*, int32_t kind, int32_t channel, int32_t number, int32_t value) override {
    midi.push_back(value);
  }
  bool IsOscRunningFor(const TEnsemble*) const override { return true; }
  void SendOscFor(const TEnsemble*, int32_t, const TStr& target, const TStr& address, float value) override {
    osc.push_back(address.ToStd());
  }
  std::vector<int32_t> midi;
  std::vector<std::string> osc;
};

// Members are built in declaration order and destroyed in reverse. The control setup and the panel
// services are therefore in place before root is made, and panel and previous outlive it. Moving
// root above them would break that.
struct QuorbelInstrument : testing::Test {
  control_test::InstalledControl installed{true};
  Panel panel;
  ICtrlServices* previous = SetCtrlServices(&panel);
  TQuorbel root;
  RecordingHost host;
  TEnsemble* e = nullptr;
  TSModul *synth = nullptr, *other = nullptr, *filter = nullptr;
  TSModul *cutoff = nullptr, *xy = nullptr, *list = nullptr, *sw = nullptr, *level = nullptr;
  VM::XJ::IInstrument* in = &root;

  // The order of the Control calls matters: automation ids follow it, so Cutoff, Pad, Wave and
  // Route take ids 1 to 5 (Pad takes two), and the second instrument starts a new range. Adding or
  // moving a control here shifts the indices that the tests use.
  QuorbelInstrument() {
    root.CreateEnsemble();
    SetRootController(&root);
    root.SetInstrumentHost(&host);
    e = root.GetEnsemble();
    synth = enginetest::AddInstrument(e->GetRootModule(), 1);
    synth->mName = "Synth";
    synth->mpInstr->SetHideNameInAutomation(false);
    filter = control_test::AddChild(synth, kTypeMacro);
    filter->mName = "Filter";
    cutoff = Control(kCtrlFader, filter, "Cutoff");
    xy = Control(kCtrlXY, synth, "Pad");
    list = Control(kCtrlList, synth, "Wave");
    sw = Control(kCtrlSwitch, synth, "Route");
    other = enginetest::AddInstrument(e->GetRootModule(), 1);
    other->mName = "Bass";
    other->mpInstr->SetHideNameInAutomation(false);
    level = Control(kCtrlFader, other, "Level");
    GetAudioEngine(e)->UpdateAfterChange(e->GetRootModule());
  }
  // The root is closed while it is still registered and the panel still answers. Then both global
  // pointers are put back, so none refers to this fixture once its members are gone.
  ~QuorbelInstrument() override {
    root.Close();
    SetRootController(nullptr);
    SetCtrlServices(previous);
  }
  TSModul* Control(int32_t type, TSModul* parent, const char* name) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    m->mName = name;
    parent->InsertChildModule(m);
    return m;
  }
  // The buffer has one byte more than room for the terminator and is filled with 'x', so text that
  // was never written or terminated shows up as a mismatch instead of passing as an empty name.
  std::string Name(int32_t index, int32_t room) {
    std::vector<char> text(static_cast<size_t>(room) + 1, 'x');
    in->getParameterName(index, room, text.data());
    return text.data();
  }
};

TEST_F(QuorbelInstrument, TheBridgeHandsOutTheRootControllerAndPinsAreNamedByPair) {
  // Both pins of a pair share one label: pins 4 and 5 both give 5+6. When room is short, the name
  // is cut and the pair kept: room 8 leaves five letters, "Quorb", before "5+6". With room 3 the
  // label stays as it was.
  struct Case {
    int32_t pin, room;
    const char* label;
  } cases[] = {{4, 11, "Quorbel 5+6"}, {5, 11, "Quorbel 5+6"}, {4, 8, "Quorb5+6"}, {5, 8, "Quorb5+6"},
               {9, 4, "Q9+10"},        {0, 30, "Quorbel 1+2"}, {15, 11, "Quorbel 15+16"}, {4, 3, "kept"}};
  for (const Case& c : cases) {
    VM::XJ::PinProperties p;
    p.maxLabelLength = c.room;
    p.label = "kept";
    in->getOutputProperties(c.pin, p);
    EXPECT_EQ(p.label, c.label) << c.pin << " " << c.room;
    EXPECT_EQ(p.flags, 3u);
    in->getInputProperties(c.pin, p);
    EXPECT_EQ(p.label, c.label);
  }
  EXPECT_EQ(in->canDo("offline"), -1);
  EXPECT_EQ(in->canDo("receiveVstMidiEvent"), 1);
  EXPECT_EQ(in->canDo(""), 0);
  EXPECT_EQ(in->getProgramFlag(0, 0), 1);
  EXPECT_EQ(in->reserved28(), 0);
  EXPECT_EQ(in->reserved31(0, 0, 0, 0), 0);
}

TEST_F(QuorbelInstrument, ProgramsAreTheSnapshotMastersSlots) {
  TInstr* master = synth->mpInstr;
  root.SetSnapMaster(master);
  ASSERT_EQ(master->StoreSnapshot(3, "Bright", false, 0), 3);
  in->setProgramName(0, 3, "Bright");
  char text[32];
  in->getProgramName(0, 3, 20, text);
  EXPECT_STREQ(text, "Bright");
  // Here the room includes the terminator, so a room of 1 leaves no letter. Parameter names count
  // differently: room 4 gives the four letters "Cuto".
  in->getProgramName(0, 3, 1, text);
  EXPECT_STREQ(text, "");
  in->getProgramName(0, 4, 20, text);
  EXPECT_STREQ(text, "<empty>");
  // Indices outside the programs read like an unused slot. -1 is left out of this list because it
  // stands for the current program, as the calls below show for reading and renaming.
  for (int32_t bad : {128, 500, -2}) {
    in->getProgramName(0, bad, 20, text);
    EXPECT_STREQ(text, "<empty>") << bad;
  }
  EXPECT_EQ(in->getProgram(0), 3);
  in->getProgramName(0, -1, 20, text);
  EXPECT_STREQ(text, "Bright");
  in->setProgramName(0, -1, "Dark");
  in->getProgramName(0, 3, 20, text);
  EXPECT_STREQ(text, "Dark");

  ASSERT_EQ(master->StoreSnapshot(5, "Other", false, 0), 5);
  // Storing into a slot also makes it the current program, so no setProgram call is needed before
  // this.
  EXPECT_EQ(in->getProgram(0), 5);
  in->setProgram(0, 200);  // outside the programs: nothing
  EXPECT_EQ(in->getProgram(0), 5);
  in->setProgram(0, 3);
  EXPECT_EQ(in->getProgram(0), 3);
}

TEST_F(QuorbelInstrument, ParametersFollowTheRangesInEnsembleOrder) {
  // Synth: Cutoff 1, Pad 2/3, Wave 4, Route 5 at base 0; Bass: Level 1 at base 100.
  EXPECT_EQ(in->getNumParameters(0), 200);
  EXPECT_EQ(in->getNumParameters(1), 0);
  EXPECT_EQ(other->mpInstr->GetBaseAutomationId(), 100);
  // A path that doesn't fit keeps its last part: in room 12, "Synt" + ".." + "Cutoff" fills all
  // 12. With less room only the last part remains, cut at its end. The "unused" text counts the
  // terminator in its room, so 5 gives four letters.
  struct Case {
    int32_t index, room;
    const char* name;
  } cases[] = {
      {0, 30, "Synth:Filter:Cutoff"}, {0, 12, "Synt..Cutoff"},  {1, 30, "Synth:Pad X"}, {2, 30, "Synth:Pad Y"},
      {3, 30, "Synth:Wave"},          {5, 30, "Synth:reserved6"},    {5, 7, "reserve"},     {100, 30, "Bass:Level"},
      {250, 30, "unused (251)"},      {250, 5, "unus"},        {0, 4, "Cuto"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.index, c.room), c.name) << c.index << " " << c.room;
  EXPECT_EQ(Name(0, 30).size(), 19u);

  // With the instrument name shown, a reserved entry is numbered within its instrument: index 105
  // is Bass's 6. With the name hidden the base is added, giving 106, so the text stays distinct
  // from Synth's.
  synth->mpInstr->SetHideNameInAutomation(true);
  EXPECT_EQ(Name(5, 30), "reserved6");
  EXPECT_EQ(Name(105, 30), "Bass:reserved6");
  other->mpInstr->SetHideNameInAutomation(true);
  EXPECT_EQ(Name(105, 30), "reserved106");
  EXPECT_EQ(Name(0, 30), "Filter:Cutoff");

  VM::XJ::ParameterProperties p;
  p.maxNameLength = 30;
  cutoff->mpCtrlParam->mFrom = 20.0f;
  cutoff->mpCtrlParam->mTo = 120.0f;
  cutoff->mpCtrlParam->mPos = 0.5f;
  in->getParameterProperties(0, p);
  EXPECT_EQ(p.name, "Filter:Cutoff");
  EXPECT_TRUE(p.enabled);
  EXPECT_FLOAT_EQ(p.minimum, 20.0f);
  EXPECT_FLOAT_EQ(p.maximum, 120.0f);
  char text[32];
  // With -1 the text is the control's own value, 20 + 0.5 * (120 - 20) = 70; with 0 it is the bare
  // position.
  in->getParameterText(0, -1, text);
  EXPECT_STREQ(text, "70");
  in->getParameterText(0, 0, text);
  EXPECT_STREQ(text, "0.500");

  VM::XJ::ParameterProperties unused;
  unused.maxNameLength = 30;
  in->getParameterProperties(250, unused);
  EXPECT_EQ(unused.name, "unused (251)");
  EXPECT_FALSE(unused.enabled);
  int32_t param = 0, channel = 0;
  EXPECT_EQ(in->splitParameterIndex(17, &param, &channel), 17);
  EXPECT_EQ(param, 17);
  EXPECT_EQ(channel, -1);
}

TEST_F(QuorbelInstrument, AHostSetMovesTheControlAndIsNotEchoed) {
  // Faders keep 127 steps.
  constexpr float kStep = 1.0f / 127.0f;
  in->setParameter(0, 0.625f, 0, 0);
  EXPECT_NEAR(cutoff->mpCtrlParam->mPos, 0.625f, kStep);
  // The later checks compare with the position the fader really took, not with the 0.625 sent:
  // 0.625 * 127 = 79.375, which is not a whole step.
  const float moved = cutoff->mpCtrlParam->mPos;
  EXPECT_FLOAT_EQ(in->getParameter(0, 0), moved);
  EXPECT_FLOAT_EQ(cutoff->mpMem->GetCellValue(0), cutoff->mpCtrlParam->GetOutputValue());
  EXPECT_TRUE(host.values.empty());

  in->setParameter(2, 0.25f, 0, 0);  // Pad Y
  EXPECT_NEAR(xy->mpCtrlParam2->mPos, 0.25f, kStep);
  EXPECT_FLOAT_EQ(in->getParameter(2, -1), xy->mpCtrlParam2->mPos);

  // Out of range, other channels, reserved entries: 0.0 and no change.
  for (int32_t index : {5, 99, 250, -1, 100000}) {
    in->setParameter(index, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(in->getParameter(index, 0), 0.0f) << index;
  }
  in->setParameter(0, 0.0f, 1, 0);
  EXPECT_FLOAT_EQ(cutoff->mpCtrlParam->mPos, moved);
  EXPECT_FLOAT_EQ(in->getParameter(0, 1), 0.0f);
  EXPECT_TRUE(host.values.empty());

  // OSC targets and MIDI out hear a host set.
  level->SetPanelToMidi(true);
  level->SetRemoteType(0);
  other->mpInstr->SetMidiOutActive(1);
  level->mpCtrlParam->mpOscTargets = new TOscTargetList();
  level->mpCtrlParam->mpOscTargets->mTargets.push_back(TStr("synth"));
  in->setParameter(100, 1.0f, 0, 0);
  // Full position gives the top MIDI value, and the OSC address is the control's name. Neither
  // route may send the value back to the host.
  EXPECT_EQ(panel.midi, (std::vector<int32_t>{127}));
  EXPECT_EQ(panel.osc, (std::vector<std::string>{"Level"}));
  EXPECT_TRUE(host.values.empty());

  // A panel move goes to the host with its index.
  SetValueAndSend(level->mpMem, 0.5f, kDispatchAll, false);
  // Must stop the test on failure, because values[0] is read next.
  ASSERT_EQ(host.values.size(), 1u);
  EXPECT_EQ(host.values[0].first, 100);
  EXPECT_NEAR(host.values[0].second, 0.5f, kStep);
}

TEST_F(QuorbelInstrument, ListsSnapAndSwitchesRebuildOnlyOnANewEntry) {
  in->setParameter(3, 0.0f, 0, 0);
  EXPECT_EQ(list->mpCtrlParam->PositionToStep(list->mpCtrlParam->mPos), 1);
  EXPECT_FLOAT_EQ(in->getParameter(3, 0), 0.0f);
  in->setParameter(3, 1.0f, 0, 0);
  EXPECT_EQ(list->mpCtrlParam->PositionToStep(list->mpCtrlParam->mPos), 4);
  EXPECT_FLOAT_EQ(in->getParameter(3, 0), 1.0f);

  TCtrlParam& c = *sw->mpCtrlParam;
  const float here = in->getParameter(4, 0);
  // Clears any request left by the setup, so the 1 expected at the end can come only from the
  // switch changing its entry.
  e->RequestRebuild(0);
  in->setParameter(4, here, 0, 0);
  EXPECT_EQ(e->GetRebuildRequest(), 0);
  const int32_t step = c.PositionToStep(c.mPos);
  // Goes to the end farther from the current position, so the step is sure to change.
  in->setParameter(4, here < 0.5f ? 1.0f : 0.0f, 0, 0);
  EXPECT_NE(c.PositionToStep(c.mPos), step);
  EXPECT_EQ(e->GetRebuildRequest(), 1);
}

TEST_F(QuorbelInstrument, CompressTellsTheHostThatEveryParameterChanged) {
  CompressAutomationIds(*synth->mpInstr, true);
  ASSERT_FALSE(host.changed.empty());
  // -1 stands for all parameters at once. Only the last notice is checked, so others may come
  // before it.
  EXPECT_EQ(host.changed.back(), -1);
  host.changed.clear();
  ChangeAutomationIdCmd command(cutoff, 9, true);
  command.doCmd();
  EXPECT_EQ(cutoff->mpCtrlParam->mAutomationId, 9);
  // Id 9 is host index 8 and the old id 1 is index 0. Both meanings changed, so both are reported,
  // the new one first.
  EXPECT_EQ(host.changed, (std::vector<int32_t>{8, 0}));
  EXPECT_EQ(Name(8, 30), "Synth:Filter:Cutoff");
}

}  // namespace

namespace {

// While the ensemble loads a file, the host hears of no renumbering and no new program (it
// would ask for names and values of a structure half read); values still pass.
TEST_F(QuorbelInstrument, NoMeaningOrProgramNoticeWhileTheEnsembleIsBusy) {
  for (int32_t word : {kLoadingEnsembleFile, kLoadingInstrumentFile}) {
    // Clears the records in place; root keeps pointing at the same host object.
    host = {};
    e->LoadState()[static_cast<size_t>(word)] = 1;
    root.NotifyHostAutomationId(3, -1, 0);
    root.NotifyHostProgram(0);
    root.NotifyHost(2, 0.5f);
    EXPECT_TRUE(host.changed.empty()) << word;
    EXPECT_EQ(host.programs, 0) << word;
    EXPECT_EQ(host.values.size(), 1u) << word;
    // Cleared before the same calls are repeated, which shows that this flag alone held the
    // notices back. It also leaves the next round with only its own flag set.
    e->LoadState()[static_cast<size_t>(word)] = 0;
    root.NotifyHostAutomationId(3, -1, 0);
    root.NotifyHostProgram(0);
    // One entry only: the -1 passed as the second index yields no notice.
    EXPECT_EQ(host.changed, std::vector<int32_t>{3}) << word;
    EXPECT_EQ(host.programs, 1) << word;
  }
}

}  // namespace
