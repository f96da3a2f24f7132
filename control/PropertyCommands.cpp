// The undoable switches and numbers of the property pages.
#include "control/PropertyCommands.h"

#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

// ---------------------------------------------------------------- module states

SetMuteCmd::SetMuteCmd(TSModul* module, bool active) : ModuleFlagCommand(module, active, "Mute") {
  // Adds the engine flag to what the base class already asks for; the tests expect 3 here and 1
  // from commands that add nothing.
  addRefreshFlags(kRefreshEngine);
}
// The flag is the ports' active state, passed on without inversion: a command made with false is
// named "Mute off" and deactivates the ports, and its undo arrives here with true.
void SetMuteCmd::Apply(bool on) { mpModule->SetPortsActive(on); }

SetSoloCmd::SetSoloCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Solo") {
  addRefreshFlags(kRefreshEngine);
}
void SetSoloCmd::Apply(bool on) { mpModule->SetSolo(on); }

void SetAutoVoiceReductionCmd::Apply(bool on) { mpModule->SetAutoVoiceReduction(on); }
// The four learn commands share one label, so the name in the history does not tell which switch
// was thrown.
void SetLearnCmd::Apply(bool on) { mpModule->SetLearn(on); }
void SetLearnYCmd::Apply(bool on) { mpModule->SetLearnY(on); }
void SetReceiverLearnModusCmd::Apply(bool on) { mpModule->SetReceiverLearnModus(on); }
void SetSenderLearnModusCmd::Apply(bool on) { mpModule->SetSenderLearnModus(on); }

// The old type comes from the caller and is not read from the module here, so it has to be taken
// before the command runs; undo writes exactly that number.
SetRemoteTypeCmd::SetRemoteTypeCmd(TSModul* module, int32_t oldType, int32_t newType)
    : mpModule(module), mOld(oldType), mNew(newType) {
  if (module == nullptr) throw BadInitCmdException("the module is missing");
  setName("Remote Type");
}
void SetRemoteTypeCmd::doCmd() { mpModule->SetRemoteType(mNew); }
void SetRemoteTypeCmd::undoCmd() { mpModule->SetRemoteType(mOld); }
// Reads the id through the pointer, so the module must still exist when this is asked.
bool SetRemoteTypeCmd::refersToModule(const ModuleIdSet& ids) const { return ids.count(mpModule->mId) != 0; }

// ---------------------------------------------------------------- instrument states

InstrStateCommand::InstrStateCommand(TInstr* instr, bool on, const char* label, Setter setter)
    : mpInstr(instr), mOn(on), mLabel(label), mSetter(setter) {
  if (instr == nullptr) throw BadInitCmdException("the instrument is missing");
  setName(label);
}

// Built from the stored flag on each call, so undo does not change the name. The label is kept as
// it is: "Recall By Parent " ends in a blank and gives "Recall By Parent  on" with two. Only the
// label's pointer is stored, so the text must outlive the command, as a string literal does.
TStr InstrStateCommand::getName() const { return TStr(mLabel) + TStr(mOn ? " on" : " off"); }

// An instrument is recognised by the id of the module that holds it; without a module it matches
// no set.
bool InstrStateCommand::refersToModule(const ModuleIdSet& ids) const {
  return mpInstr->GetModule() != nullptr && ids.count(mpInstr->GetModule()->mId) != 0;
}

// The lambda captures nothing and so converts to the plain function pointer Setter; a capturing
// one would not compile here.
SetSnapRecallByParentCmd::SetSnapRecallByParentCmd(TInstr* instr, bool on)
    : InstrStateCommand(instr, on, "Recall By Parent ", [](TInstr& i, bool v) { i.SetSnapRecallByParent(v); }) {}
HideInstrNameInAutomation::HideInstrNameInAutomation(TInstr* instr, bool on)
    : InstrStateCommand(instr, on, "Hide Name In Automation", [](TInstr& i, bool v) { i.SetHideNameInAutomation(v); }) {}
SetSnapChangedCmd::SetSnapChangedCmd(TInstr* instr, bool on)
    : InstrStateCommand(instr, on, "Only If Changed", [](TInstr& i, bool v) { i.SetSnapOnlyIfChanged(v); }) {}

// ---------------------------------------------------------------- instrument values

SetStoreByParentCmd::SetStoreByParentCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Store By Parent", [](TInstr& i, int32_t v) { i.SetStoreByParent(v); }) {}
SetRecallByMidiCmd::SetRecallByMidiCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Recall By Midi", [](TInstr& i, int32_t v) { i.SetRecallByMidi(v); }) {}
SetVoiceAssignCmd::SetVoiceAssignCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Voice Assign Mode",
                       [](TInstr& i, int32_t v) { i.SetVoiceAssignMode(v); }) {}
// The caller encodes the off state and the command writes the number as given. Controller 64 off
// is -64 - 1 = -65, and controller 0 off is -1, which keeps it distinct from 0 switched on.
SetSustainCtrlCmd::SetSustainCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Sustain Control",
                       [](TInstr& i, int32_t v) { i.SetSustainController(v); }) {}
SetHoldCtrlCmd::SetHoldCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Hold Control", [](TInstr& i, int32_t v) { i.SetHoldController(v); }) {}
SetMorphCtrlCmd::SetMorphCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Morph Control", [](TInstr& i, int32_t v) { i.SetMorphController(v); }) {}
// The setter takes the port and the all-ports flag together, so the current flag is read at each
// do or undo and passed back unchanged. From port -1 and flag 1, do with 3 gives port 3 and flag
// 1; undo restores only the port.
SetMidiInPortCmd::SetMidiInPortCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "MIDI In Device",
                       [](TInstr& i, int32_t v) { i.SetMidiInPort(v, i.GetAllMidiInPorts()); }) {}
// The mirror case: the value goes into the flag and the current port is passed through.
SetAllMidiInPortsCmd::SetAllMidiInPortsCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "All MidiIn Devices",
                       [](TInstr& i, int32_t v) { i.SetMidiInPort(i.GetMidiInPort(), v); }) {}
SetMidiOutActiveCmd::SetMidiOutActiveCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "Midi Out Active", [](TInstr& i, int32_t v) { i.SetMidiOutActive(v); }) {}
SetMidiOutPortCmd::SetMidiOutPortCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "MIDI Out Device",
                       [](TInstr& i, int32_t v) { i.SetMidiOutPort(v, i.GetAllMidiOutPorts()); }) {}
SetAllMidiOutPortsCmd::SetAllMidiOutPortsCmd(TInstr* instr, int32_t oldValue, int32_t newValue)
    : InstrFlagCommand(instr, oldValue, newValue, "All MidiOut Devices",
                       [](TInstr& i, int32_t v) { i.SetMidiOutPort(i.GetMidiOutPortField(), v); }) {}

// ---------------------------------------------------------------- ensemble values

SetSetBPMBySnapshot::SetSetBPMBySnapshot(TEnsemble* ensemble, int32_t oldValue, int32_t newValue)
    : mpEnsemble(ensemble), mOld(oldValue), mNew(newValue) {
  if (ensemble == nullptr) throw BadInitCmdException("the ensemble is missing");
  setName("Set BPM by Snapshot");
}
void SetSetBPMBySnapshot::doCmd() { mpEnsemble->SetSetBpmBySnapshot(mNew); }
void SetSetBPMBySnapshot::undoCmd() { mpEnsemble->SetSetBpmBySnapshot(mOld); }
