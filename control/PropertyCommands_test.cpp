// The property commands: names for on and off, the field after do and after undo, and the
// refresh flags, over an instrument with a fader, a non-panel module and the ensemble.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "control/ControlTestSupport.h"
#include "control/InstrMidiCommands.h"
#include "control/PropertyCommands.h"
#include "control/TCtrlParam.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

namespace {

using control_test::AddChild;

// Members are built from top to bottom, so the ensemble exists before modules are added to it, and
// destroyed in reverse, so the installed control support outlasts the ensemble. Keep this order.
struct Fixture {
  control_test::InstalledControl installed;
  std::unique_ptr<TEnsemble> ensemble = std::make_unique<TEnsemble>(nullptr);
  TSModul* module = AddChild(ensemble->GetRootModule(), kTypeInstrument);
  TInstr* instr = module->mpInstr;
  TSModul* fader = AddChild(module, 20);
  TSModul* other = AddChild(module, kTypeNoise);
  TSModul* xy = AddChild(module, kTypeXY);
  CommandHistory& History() { return *GetCommandHistory(ensemble.get()); }
};

// One command's whole run: prepare sets the state, field must read the start value, make builds
// the command, and field is compared again after do, undo and redo.
struct Row {
  const char* name;                                  // name after do
  std::function<BaseCommand*(Fixture&)> make;        // the command with its value
  // May pack two values into one number, so that a change to the wrong one shows too: port 3 with
  // flag 1 reads 3 * 10 + 1 = 31, port -1 with flag 1 reads -9.
  std::function<int32_t(Fixture&)> field;            // what it writes
  // The value after undo can differ from the one before, because a two-state undo writes the
  // negation: "Mute on" over active ports reads 1, 1, 0.
  int32_t before, afterDo, afterUndo;
  // Compared for equality, so an extra flag fails the row as much as a lacking one.
  uint32_t refresh;
  // Left empty where the fresh fixture already has the start value. Calling an empty std::function
  // throws, so the loop tests it first.
  std::function<void(Fixture&)> prepare = nullptr;   // state before the command
};

int B(bool b) { return b ? 1 : 0; }

// Rows whose field returns a constant 0 check the name, the flags and that do, undo and redo run
// through. In the XY row the second parameter's flag counts ten: 10 after do means it is set while
// the first is still 0, and 11 would mean that both were switched.
const Row kRows[] = {
    {"Mute off", [](Fixture& f) { return new SetMuteCmd(f.fader, false); },
     [](Fixture& f) { return B(f.fader->IsPortsActive()); }, 1, 0, 1, 3},
    {"Mute on", [](Fixture& f) { return new SetMuteCmd(f.fader, true); },
     [](Fixture& f) { return B(f.fader->IsPortsActive()); }, 1, 1, 0, 3},
    {"Solo on", [](Fixture& f) { return new SetSoloCmd(f.fader, true); },
     [](Fixture& f) { return B(f.fader->IsSolo()); }, 0, 1, 0, 3},
    // Undo of a solo clears every solo; the other module's earlier solo does not come back.
    {"Solo on", [](Fixture& f) { return new SetSoloCmd(f.fader, true); },
     [](Fixture& f) { return B(f.other->IsSolo()); }, 1, 0, 0, 3, [](Fixture& f) { f.other->SetSolo(true); }},
    {"Automatic Voice Reduction on", [](Fixture& f) { return new SetAutoVoiceReductionCmd(f.module, true); },
     [](Fixture& f) { return B(f.module->IsAutoVoiceReduction()); }, 0, 1, 0, 1},
    {"Learn on", [](Fixture& f) { return new SetLearnCmd(f.fader, true); },
     [](Fixture& f) { return f.fader->mpCtrlParam->mLearn; }, 0, 1, 0, 1},
    {"Learn off", [](Fixture& f) { return new SetLearnCmd(f.fader, false); },
     [](Fixture& f) { return f.fader->mpCtrlParam->mLearn; }, 1, 0, 1, 1, [](Fixture& f) { f.fader->mpCtrlParam->mLearn = 1; }},
    // The second parameter's flag on an XY; the first stays as it was. A fader has no second one.
    {"Learn on", [](Fixture& f) { return new SetLearnYCmd(f.xy, true); },
     [](Fixture& f) { return f.xy->mpCtrlParam2->mLearn * 10 + f.xy->mpCtrlParam->mLearn; }, 0, 10, 0, 1},
    {"Learn on", [](Fixture& f) { return new SetLearnYCmd(f.fader, true); },
     [](Fixture& f) { return f.fader->mpCtrlParam->mLearn; }, 0, 0, 0, 1},
    {"Learn on", [](Fixture& f) { return new SetLearnCmd(f.other, true); }, [](Fixture&) { return 0; }, 0, 0, 0, 1},
    {"Learn on", [](Fixture& f) { return new SetReceiverLearnModusCmd(f.fader, true); }, [](Fixture&) { return 0; }, 0, 0,
     0, 1},
    {"Learn off", [](Fixture& f) { return new SetSenderLearnModusCmd(f.fader, false); }, [](Fixture&) { return 0; }, 0, 0,
     0, 1},
    // Undo writes the negation even when the value was already set.
    {"Recall By Parent  on", [](Fixture& f) { return new SetSnapRecallByParentCmd(f.instr, true); },
     [](Fixture& f) { return f.instr->GetRecallByParent(); }, 1, 1, 0, 1,
     [](Fixture& f) { f.instr->SetRecallByParent(1); }},
    {"Hide Name In Automation on", [](Fixture& f) { return new HideInstrNameInAutomation(f.instr, true); },
     [](Fixture& f) { return B(f.instr->GetHideNameInAutomation()); }, 0, 1, 0, 1,
     [](Fixture& f) { f.instr->SetHideNameInAutomation(false); }},
    {"Only If Changed off", [](Fixture& f) { return new SetSnapChangedCmd(f.instr, false); },
     [](Fixture& f) { return f.instr->GetOnlyIfChanged(); }, 1, 0, 1, 1,
     [](Fixture& f) { f.instr->SetOnlyIfChanged(1); }},
    {"Remote on", [](Fixture& f) { return new SetRemoteCmd(f.fader, true); },
     [](Fixture& f) { return B(f.fader->IsRemote()); }, 0, 1, 0, 1},
    // Not a panel control: recorded and named, nothing changes.
    {"Remote on", [](Fixture& f) { return new SetRemoteCmd(f.other, true); },
     [](Fixture& f) { return B(f.other->IsRemote()); }, 0, 0, 0, 1},
    {"Incremental on", [](Fixture& f) { return new SetIncrementalCmd(f.other, true); },
     [](Fixture& f) { return B(f.other->IsIncremental()); }, 0, 0, 0, 1},
    {"SoftTakeover on", [](Fixture& f) { return new SetSoftTakeoverCmd(f.fader, true); },
     [](Fixture& f) { return f.fader->mpCtrlParam->mSoftTakeover; }, 0, 1, 0, 1},
    {"SoftTakeover off", [](Fixture& f) { return new SetSoftTakeoverCmd(f.other, false); }, [](Fixture&) { return 0; }, 0,
     0, 0, 1},
    {"Remote Type", [](Fixture& f) { return new SetRemoteTypeCmd(f.fader, f.fader->GetRemoteType(), 2); },
     [](Fixture& f) { return f.fader->GetRemoteType(); }, 0, 2, 0, 1},
    {"Store By Parent", [](Fixture& f) { return new SetStoreByParentCmd(f.instr, f.instr->GetStoreByParent(), 1); },
     [](Fixture& f) { return f.instr->GetStoreByParent(); }, 0, 1, 0, 1},
    // Equal old and new values are still recorded.
    {"Recall By Midi", [](Fixture& f) { return new SetRecallByMidiCmd(f.instr, 1, 1); },
     [](Fixture& f) { return f.instr->GetRecallByMidi(); }, 1, 1, 1, 1, [](Fixture& f) { f.instr->SetRecallByMidi(1); }},
    {"Voice Assign Mode", [](Fixture& f) { return new SetVoiceAssignCmd(f.instr, f.instr->GetVoiceAssignMode(), 2); },
     [](Fixture& f) { return f.instr->GetVoiceAssignMode(); }, 0, 2, 0, 1},
    // Switching sustain 64 off writes -65; undo brings 64 back.
    {"Sustain Control", [](Fixture& f) { return new SetSustainCtrlCmd(f.instr, 64, -65); },
     [](Fixture& f) { return f.instr->GetSustainController(); }, 64, -65, 64, 1,
     [](Fixture& f) { f.instr->SetSustainController(64); }},
    {"Hold Control", [](Fixture& f) { return new SetHoldCtrlCmd(f.instr, f.instr->GetHoldController(), 66); },
     [](Fixture& f) { return f.instr->GetHoldController(); }, 0, 66, 0, 1, [](Fixture& f) { f.instr->SetHoldController(0); }},
    {"Morph Control", [](Fixture& f) { return new SetMorphCtrlCmd(f.instr, 3, 7); },
     [](Fixture& f) { return f.instr->GetMorphController(); }, 3, 7, 3, 1, [](Fixture& f) { f.instr->SetMorphController(3); }},
    {"Midi In Active", [](Fixture& f) { return new SetMidiInActiveCmd(f.instr, 1, 0); },
     [](Fixture& f) { return f.instr->GetMidiInActive(); }, 1, 0, 1, 1},
    {"MIDI In Device", [](Fixture& f) { return new SetMidiInPortCmd(f.instr, f.instr->GetMidiInPort(), 3); },
     [](Fixture& f) { return f.instr->GetMidiInPort() * 10 + f.instr->GetAllMidiInPorts(); }, -10 + 1, 31, -10 + 1, 1,
     [](Fixture& f) { f.instr->SetMidiInPort(-1, 1); }},
    {"All MidiIn Devices", [](Fixture& f) { return new SetAllMidiInPortsCmd(f.instr, 1, 0); },
     [](Fixture& f) { return f.instr->GetMidiInPort() * 10 + f.instr->GetAllMidiInPorts(); }, 20 + 1, 20, 21, 1,
     [](Fixture& f) { f.instr->SetMidiInPort(2, 1); }},
    {"Midi Out Active", [](Fixture& f) { return new SetMidiOutActiveCmd(f.instr, 0, 1); },
     [](Fixture& f) { return f.instr->GetMidiOutActive(); }, 0, 1, 0, 1, [](Fixture& f) { f.instr->SetMidiOutActive(0); }},
    {"MIDI Out Device", [](Fixture& f) { return new SetMidiOutPortCmd(f.instr, -1, 4); },
     [](Fixture& f) { return f.instr->GetMidiOutPortField() * 10 + f.instr->GetAllMidiOutPorts(); }, -10, 40, -10, 1,
     [](Fixture& f) { f.instr->SetMidiOutPort(-1, 0); }},
    {"All MidiOut Devices", [](Fixture& f) { return new SetAllMidiOutPortsCmd(f.instr, 0, 1); },
     [](Fixture& f) { return f.instr->GetMidiOutPortField() * 10 + f.instr->GetAllMidiOutPorts(); }, 50, 51, 50, 1,
     [](Fixture& f) { f.instr->SetMidiOutPort(5, 0); }},
    {"Set BPM by Snapshot", [](Fixture& f) { return new SetSetBPMBySnapshot(f.ensemble.get(), 0, 1); },
     [](Fixture& f) { return f.ensemble->GetSetBpmBySnapshot(); }, 0, 1, 0, 1},
};

TEST(PropertyCommands, NameFieldAfterDoAndUndoAndRefreshFlags) {
  for (const Row& row : kRows) {
    // Several rows share a name such as "Learn on", so the trace gives only the label; the
    // compared values tell such rows apart.
    SCOPED_TRACE(row.name);
    // A fresh ensemble and history for each row, so no setting or undo step carries over to the
    // next.
    Fixture f;
    if (row.prepare) row.prepare(f);
    // The later values mean nothing without the right start. A failed ASSERT returns from the test
    // function, so the remaining rows do not run either.
    ASSERT_EQ(row.field(f), row.before);
    // Built after prepare because some rows read the old value here: "MIDI In Device" takes the
    // port -1 that prepare has just set, and its undo must write that back.
    BaseCommand* command = row.make(f);
    // The constructors set the flags, so they can be read before the command runs. The next line
    // hands the command to the history, and the pointer is not used here afterwards.
    EXPECT_EQ(command->getRefreshFlags(), row.refresh);
    f.History().execute(command);
    // A command that changes nothing must still be the latest step: "Recall By Midi" goes from 1
    // to 1 and its name is expected all the same.
    EXPECT_EQ(f.History().getUndoName().ToStd(), row.name);
    EXPECT_EQ(row.field(f), row.afterDo);
    f.History().undo();
    EXPECT_EQ(row.field(f), row.afterUndo);
    // Redo must reach the first result again, which holds because the commands write stored values
    // and do not toggle the field: sustain goes 64, -65, 64, -65.
    f.History().redo();
    EXPECT_EQ(row.field(f), row.afterDo);
  }
}

// The other names, missing targets, and which steps a deleted module takes along.
TEST(PropertyCommands, OffNamesAndMissingTargets) {
  Fixture f;
  // The commands in this test are temporaries that never run or enter the history; the name is
  // complete once the constructor returns.
  EXPECT_EQ(SetSoloCmd(f.fader, false).getName().ToStd(), "Solo off");
  EXPECT_EQ(SetSnapRecallByParentCmd(f.instr, false).getName().ToStd(), "Recall By Parent  off");
  // SetMuteCmd has no null test of its own: the exception comes from its base's constructor,
  // before the derived body runs. The snapshot and store commands below rely on their bases in the
  // same way, while the ensemble's command tests its pointer itself.
  EXPECT_THROW(SetMuteCmd(nullptr, true), BadInitCmdException);
  EXPECT_THROW(SetSnapChangedCmd(nullptr, true), BadInitCmdException);
  EXPECT_THROW(SetStoreByParentCmd(nullptr, 0, 1), BadInitCmdException);
  EXPECT_THROW(SetSetBPMBySnapshot(nullptr, 0, 1), BadInitCmdException);
  // A deletion without undo drops the steps that name the module.
  EXPECT_TRUE(SetMuteCmd(f.fader, true).refersToModule({f.fader->mId}));
  // The id is that of the module holding the instrument, so deleting this module takes the
  // instrument's steps along.
  EXPECT_TRUE(SetRecallByMidiCmd(f.instr, 0, 1).refersToModule({f.module->mId}));
  // The ensemble's command points at no module, so its step has to survive the deletion.
  EXPECT_FALSE(SetSetBPMBySnapshot(f.ensemble.get(), 0, 1).refersToModule({f.module->mId}));
}

}  // namespace
