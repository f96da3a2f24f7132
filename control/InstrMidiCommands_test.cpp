// The instrument-wide MIDI switches as undoable groups, the voice-count and receive-channel
// commands, the port filter and port texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/ControlTestSupport.h"
#include "control/InstrMidiCommands.h"
#include "control/TCtrlParam.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

namespace {

// Checks the settings of an instrument through both its direct setters and the undoable commands.
// Each test builds a fresh InstrFixture with one instrument and two faders, changes something, and
// compares the getters after do, undo and redo. The switch and voice tests are driven by tables,
// so a new case is usually one more row. Tests that need port names or a count of toolbox
// refreshes pass a RecordingOwner, which has to be created before the fixture because the ensemble
// is given its address.
constexpr int32_t kFader = 20;

using control_test::AddChild;

// The installed services are declared first, so they are set up before the ensemble and taken down
// after it. The raw pointers refer into the ensemble's module tree and are valid while the fixture
// lives.
struct InstrFixture {
  control_test::InstalledControl installed;
  std::unique_ptr<TEnsemble> ensemble;
  TSModul* module = nullptr;
  TInstr* instr = nullptr;
  TSModul* faders[2] = {};

  explicit InstrFixture(IEnsembleOwner* owner = nullptr) {
    ensemble = std::make_unique<TEnsemble>(owner);
    module = AddChild(ensemble->GetRootModule(), kTypeInstrument);
    instr = module->mpInstr;
    for (TSModul*& f : faders) f = AddChild(module, kFader);
  }
  // Dereferences the result at once, so the ensemble must have a history by the time a test asks
  // for it.
  CommandHistory& History() { return *GetCommandHistory(ensemble.get()); }
};

// One instrument-wide switch: its instrument flag and the matching control flag.
struct Switch {
  const char* label;
  void (TInstr::*all)(bool);
  int32_t (TInstr::*getInstr)() const;
  // Sets the starting state directly, without leaving a step in the history.
  void (TInstr::*setInstr)(int32_t);
  bool (*getModule)(const TSModul&);
  void (*setModule)(TSModul&, bool);
};

// The labels must match those given to SwitchAll, since the undo name is compared with them. "Midi
// In Active" is paired with the controls' Remote flag.
const Switch kSwitches[] = {
    {"Incremental", &TInstr::SetIncrementalAll, &TInstr::GetIncremental, &TInstr::SetIncremental,
     [](const TSModul& m) { return m.IsIncremental(); }, [](TSModul& m, bool on) { m.SetIncremental(on); }},
    {"Panel to Midi", &TInstr::SetPanelToMidiAll, &TInstr::GetPanelToMidi, &TInstr::SetPanelToMidi,
     [](const TSModul& m) { return m.IsPanelToMidi(); }, [](TSModul& m, bool on) { m.SetPanelToMidi(on); }},
    {"Remote to Midi", &TInstr::SetRemoteToMidiAll, &TInstr::GetRemoteToMidi, &TInstr::SetRemoteToMidi,
     [](const TSModul& m) { return m.IsRemoteToMidi(); }, [](TSModul& m, bool on) { m.SetRemoteToMidi(on); }},
    {"Midi In Active", &TInstr::SetMidiInActiveAll, &TInstr::GetMidiInActive, &TInstr::SetMidiInActive,
     [](const TSModul& m) { return m.IsRemote(); }, [](TSModul& m, bool on) { m.SetRemote(on); }},
    {"SoftTakeover", &TInstr::SetSoftTakeoverAll, &TInstr::GetSoftTakeover, &TInstr::SetSoftTakeover,
     [](const TSModul& m) { return m.mpCtrlParam->mSoftTakeover != 0; },
     [](TSModul& m, bool on) { m.mpCtrlParam->mSoftTakeover = on ? 1 : 0; }},
};

// Runs 5 switches, 8 starting states and 2 directions, 80 cases in all, each with its own fixture
// and so with an empty history.
TEST(InstrMidiSwitches, EveryCombinationRunsOnlyWhatDiffersAndUndoRestoresAll) {
  for (const Switch& sw : kSwitches) {
    for (int combo = 0; combo < 8; ++combo) {
      for (bool on : {false, true}) {
        SCOPED_TRACE(std::string(sw.label) + " combo " + std::to_string(combo) + (on ? " on" : " off"));
        InstrFixture f;
        // Bit 0 is the instrument's flag, bits 1 and 2 are the two faders. Combo 5 starts with the
        // instrument and the second fader on and the first fader off, so switching on leaves one
        // difference.
        const bool instrFlag = (combo & 1) != 0;
        (f.instr->*sw.setInstr)(instrFlag ? 1 : 0);
        bool before[2];
        int differing = instrFlag != on ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
          // 2 << k gives 2 for the first fader and 4 for the second.
          before[k] = (combo & (2 << k)) != 0;
          sw.setModule(*f.faders[k], before[k]);
          if (before[k] != on) ++differing;
        }
        (f.instr->*sw.all)(on);
        EXPECT_EQ((f.instr->*sw.getInstr)() != 0, on);
        for (TSModul* m : f.faders) EXPECT_EQ(sw.getModule(*m), on);
        if (differing == 0) {
          EXPECT_FALSE(f.History().canUndo());  // an empty group records nothing
          continue;
        }
        // One step; a command for a control that was already switched would turn it the other
        // way on undo, which the restore check below catches.
        EXPECT_EQ(f.History().countSteps(), 1);
        EXPECT_EQ(f.History().getUndoName().ToStd(), std::string(on ? "All " : "None ") + sw.label);
        // One undo has to bring back the instrument and both faders, since the whole switch is a
        // single step.
        f.History().undo();
        EXPECT_EQ((f.instr->*sw.getInstr)() != 0, instrFlag);
        for (int k = 0; k < 2; ++k) EXPECT_EQ(sw.getModule(*f.faders[k]), before[k]);
        f.History().redo();
        EXPECT_EQ((f.instr->*sw.getInstr)() != 0, on);
        for (TSModul* m : f.faders) EXPECT_EQ(sw.getModule(*m), on);
      }
    }
  }
}

TEST(InstrMidiSwitches, ModuleCommandsAreNamedWithTheirOnOrOffForm) {
  InstrFixture f;
  // The commands are never executed here; the names follow from the constructor arguments alone.
  EXPECT_EQ(SetIncrementalCmd(f.faders[0], true).getName().ToStd(), "Incremental on");
  EXPECT_EQ(SetPanelToMidiCmd(f.faders[0], false).getName().ToStd(), "Panel to Midi off");
  EXPECT_EQ(SetRemoteToMidiCmd(f.faders[0], true).getName().ToStd(), "Remote to Midi on");
  EXPECT_EQ(SetRemoteCmd(f.faders[0], false).getName().ToStd(), "Remote off");
  // Instrument commands have a fixed name without "on" or "off", whatever the new flag is.
  EXPECT_EQ(SetMidiInActiveCmd(f.instr, 0, 1).getName().ToStd(), "Midi In Active");
  EXPECT_THROW(SetIncrementalCmd(nullptr, true), BadInitCmdException);
  EXPECT_THROW(SetNumVoicesUndoCmd(nullptr, 1, 2), BadInitCmdException);
}

TEST(InstrVoiceCounts, ClampsAndKeepsUnisonWithinTheVoices) {
  InstrFixture f;
  f.instr->SetVoiceCounts(8, 4, 2);
  // A count of 0 is raised to 1, and the unison counts 4 and 2 fall to 1 with it.
  f.instr->SetVoiceCounts(0, -1, -1);
  EXPECT_EQ(f.instr->GetVoiceCount(), 1);
  EXPECT_EQ(f.instr->GetMaxUnison(), 1);
  EXPECT_EQ(f.instr->GetMinUnison(), 1);
  f.instr->SetVoiceCounts(2000, -1, -1);
  EXPECT_EQ(f.instr->GetVoiceCount(), 1024);
  // Unison counts have a lower limit of 1 as well, even with 16 voices available.
  f.instr->SetVoiceCounts(16, 0, 0);
  EXPECT_EQ(f.instr->GetMaxUnison(), 1);
  EXPECT_EQ(f.instr->GetMinUnison(), 1);
  // 6 fits within the 16 voices and stays; 9 is then cut down to 6.
  f.instr->SetVoiceCounts(-1, 6, 9);  // the minimum is limited to the maximum
  EXPECT_EQ(f.instr->GetMaxUnison(), 6);
  EXPECT_EQ(f.instr->GetMinUnison(), 6);
}

TEST(InstrVoiceCounts, CommandsClampAndUndoRestores) {
  InstrFixture f;
  f.instr->SetVoiceCounts(4, 2, 1);
  // The command holds 9, but the instrument has 4 voices. Undo applies the stored old value 2, not
  // the clamped one.
  f.History().execute(new SetNumUnisonUndoCmd(f.instr, 2, 9));
  EXPECT_EQ(f.instr->GetMaxUnison(), 4);  // limited to the voice count
  EXPECT_EQ(f.History().getUndoName().ToStd(), "Unison Voice Number");
  f.History().undo();
  EXPECT_EQ(f.instr->GetMaxUnison(), 2);
  f.History().execute(new SetNumVoicesUndoCmd(f.instr, 4, 12));
  EXPECT_EQ(f.instr->GetVoiceCount(), 12);
  EXPECT_EQ(f.History().getUndoName().ToStd(), "Voice Number");
  f.History().undo();
  EXPECT_EQ(f.instr->GetVoiceCount(), 4);
  f.History().redo();
  EXPECT_EQ(f.instr->GetVoiceCount(), 12);
}

// A lowered count clamps the unison counts; undo gives them back, redo lowers them again.
TEST(InstrVoiceCounts, UndoRestoresTheUnisonCountsALoweredCountClamped) {
  // The expected counts are written out per case. In the fourth, lowering the maximum from 6 to 2
  // also pulls the minimum from 5 to 2, so undo has to restore a count the command was never
  // given. In the last, 12 is cut to the 8 voices and the minimum stays 4.
  struct Case {
    const char* name;
    int32_t voices, maxUnison, minUnison;  // before
    bool voiceCommand;                     // SetNumVoicesUndoCmd, else SetNumUnisonUndoCmd
    int32_t to;
    int32_t doneVoices, doneMax, doneMin;  // after do (and redo)
  } cases[] = {
      {"8 voices, unison 4/4, to 2 voices", 8, 4, 4, true, 2, 2, 2, 2},
      {"8 voices, unison 6/3, to 1 voice", 8, 6, 3, true, 1, 1, 1, 1},
      {"8 voices, unison 4/2, to 16 voices", 8, 4, 2, true, 16, 16, 4, 2},
      {"8 voices, unison 6/5, to unison 2", 8, 6, 5, false, 2, 8, 2, 2},
      {"8 voices, unison 4/4, to unison 12", 8, 4, 4, false, 12, 8, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstrFixture f;
    f.instr->SetVoiceCounts(c.voices, c.maxUnison, c.minUnison);
    // Makes sure the starting counts were not clamped themselves, which would make the later
    // comparisons meaningless.
    ASSERT_EQ(f.instr->GetMinUnison(), c.minUnison);
    if (c.voiceCommand)
      f.History().execute(new SetNumVoicesUndoCmd(f.instr, c.voices, c.to));
    else
      f.History().execute(new SetNumUnisonUndoCmd(f.instr, c.maxUnison, c.to));
    // The second round checks the state after redo and then undoes once more, which shows that
    // redo keeps the unison counts anew.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(f.instr->GetVoiceCount(), c.doneVoices);
      EXPECT_EQ(f.instr->GetMaxUnison(), c.doneMax);
      EXPECT_EQ(f.instr->GetMinUnison(), c.doneMin);
      f.History().undo();
      EXPECT_EQ(f.instr->GetVoiceCount(), c.voices);
      EXPECT_EQ(f.instr->GetMaxUnison(), c.maxUnison);
      EXPECT_EQ(f.instr->GetMinUnison(), c.minUnison);
      f.History().redo();
    }
  }
}

// Records the views the instrument refreshes and the toolbox refreshes.
struct RecordingOwner final : IEnsembleOwner {
  int toolbox = 0;
  void UpdateToolbox() override { ++toolbox; }
  // Builds a name from direction and index, so a port text such as "in 2" shows which port was
  // asked for.
  std::string GetMidiPortName(bool output, int32_t index) const override {
    return (output ? "out " : "in ") + std::to_string(index);
  }
};

TEST(InstrReceiveChannel, ClampsMovesTheChannelTablesAndUndoes) {
  RecordingOwner owner;
  InstrFixture f(&owner);
  // Channels are set as 1 to 16 and read back as 0 to 15: 0 is raised to 1 and reads 0, 17 is
  // lowered to 16 and reads 15.
  f.instr->SetReceiveChannel(0);
  EXPECT_EQ(f.instr->GetReceiveChannel(), 0);
  f.instr->SetReceiveChannel(17);
  EXPECT_EQ(f.instr->GetReceiveChannel(), 15);
  // Taken after the earlier changes, so the comparison covers just the next call.
  const int toolbox = owner.toolbox;
  f.instr->SetReceiveChannel(16);  // unchanged: no channel-table work
  EXPECT_EQ(owner.toolbox, toolbox);
  // Channel 3 reads back as 2; undo sets 16 again, which reads 15.
  f.History().execute(new SetReceiveChannelCmd(f.instr, 16, 3));
  EXPECT_EQ(f.instr->GetReceiveChannel(), 2);
  EXPECT_EQ(f.History().getUndoName().ToStd(), "Receive Channel");
  f.History().undo();
  EXPECT_EQ(f.instr->GetReceiveChannel(), 15);
}

TEST(InstrMidiPorts, AcceptsAndPortTexts) {
  RecordingOwner owner;
  InstrFixture f(&owner);
  TInstr& in = *f.instr;
  // accepts holds the expected answer for ports 0, 1 and 2. While the input is active, port 0 is
  // accepted in every row, even with port 2 or none selected; when it is inactive, the "all" flag
  // does not help.
  struct Case {
    int32_t active, all, port;
    bool accepts[3];
    const char* text;
  };
  const Case cases[] = {
      {1, 0, 2, {true, false, true}, "in 2"},
      {1, 1, -1, {true, true, true}, "All"},
      {0, 1, 2, {false, false, false}, "inactive"},
      {1, 0, -1, {true, false, false}, "None"},
  };
  for (const Case& c : cases) {
    in.SetMidiInActive(c.active);
    in.SetMidiInPort(c.port, c.all);
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(in.AcceptsMidiPort(p), c.accepts[p]) << c.text << " port " << p;
    EXPECT_EQ(in.GetReceivePortText().ToStd(), c.text);
  }
  in.SetMidiOutActive(1);
  in.SetMidiOutPort(-1, 0);
  EXPECT_EQ(in.GetSendPortText().ToStd(), "None");
  in.SetMidiOutPort(1, 0);
  EXPECT_EQ(in.GetSendPortText().ToStd(), "out 1");
  // Port 1 is still selected, yet the text reports the inactive output first.
  in.SetMidiOutActive(0);
  EXPECT_EQ(in.GetSendPortText().ToStd(), "inactive");
}

TEST(InstrSnapshotListeners, ChangesReachSubscribersOnlyWhenDelivered) {
  InstrFixture f;
  struct Counter {
    int calls = 0;
    void Changed() { ++calls; }
  } a;
  Slot<Counter> slot(&a, &Counter::Changed);
  AddListenerQuiet(f.instr->GetChangeNotifier(), &slot);
  EXPECT_FALSE(f.instr->GetSharedFlag().GetValue());
  // Any thread may report; nothing is called until the GUI thread delivers, and several reports
  // between two deliveries make one call.
  f.instr->NotifySnapshotListeners();
  f.instr->NotifySnapshotListeners();
  EXPECT_EQ(a.calls, 0);
  // The return value tells whether a report was pending: the first call takes both reports
  // together, the second finds nothing left.
  EXPECT_TRUE(f.instr->DeliverSnapshotNotices());
  EXPECT_FALSE(f.instr->DeliverSnapshotNotices());
  EXPECT_EQ(a.calls, 1);
  // The slot is a local object, so it is removed before it goes out of scope. The next delivery
  // still returns true, because a report was pending although this slot no longer hears it.
  f.instr->GetChangeNotifier()->RemoveListener(&slot);
  f.instr->NotifySnapshotListeners();
  EXPECT_TRUE(f.instr->DeliverSnapshotNotices());
  EXPECT_EQ(a.calls, 1);
}

}  // namespace
