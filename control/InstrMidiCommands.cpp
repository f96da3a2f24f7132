// The undoable instrument MIDI and voice settings and the instrument-wide switch groups.
#include "control/InstrMidiCommands.h"

#include <functional>

#include "control/SnapshotCommands.h"
#include "control/TCtrlParam.h"
#include "structure/InstrMidiSwitches.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

namespace {

// Wraps changes to instrument settings and module flags in commands that write through the setters
// of TInstr and TSModul and can be undone. For an instrument-wide switch, InstrMidiSwitches hands
// SwitchAll a label, readers for the current flags and factories for the commands; SwitchAll then
// runs the commands whose flag differs inside one history group. The constructors refuse a null
// instrument or module with BadInitCmdException, so the do and undo methods use their pointer
// without a check. InstallInstrMidiSwitches registers the one shared switch object and has to run
// before the switches are used through the interface.
void RequireInstr(const TInstr* instr) {
  if (instr == nullptr) throw BadInitCmdException("the instrument is missing");
}

// Called from constructor bodies, so a command without a module never comes into being.
void RequireModule(const TSModul* module) {
  if (module == nullptr) throw BadInitCmdException("the module is missing");
}



// A null module counts as not in the set, so an instrument that returns no module simply refers to
// nothing.
bool ModuleIn(const TSModul* module, const ModuleIdSet& ids) { return module != nullptr && ids.count(module->mId) != 0; }

// One group over the instrument's flag and its panel controls' flags: the instrument command
// when its flag differs, then a module command for every control whose flag differs. A failing
// command makes the history roll the group back; the failure then passes on.
void SwitchAll(TInstr& instr, bool on, const char* label, bool instrOn, const std::function<BaseCommand*()>& instrCommand,
               const std::function<bool(const TSModul&)>& moduleOn,
               const std::function<BaseCommand*(TSModul*)>& moduleCommand) {
  TEnsemble* ensemble = instr.GetEnsemble();
  // Without an ensemble there is no history and no group; the commands still go to
  // ExecuteSnapshotCommand one by one.
  CommandHistory* history = ensemble != nullptr ? GetCommandHistory(ensemble) : nullptr;
  if (history != nullptr) history->beginGroup(TStr(on ? "All " : "None ") + TStr(label));
  try {
    // The factory runs only when the flag differs, and it reads the old flag before the command
    // changes it.
    if (instrOn != on) ExecuteSnapshotCommand(ensemble, instrCommand());
    for (int32_t i = 0; i < instr.GetPanelControlCount(); ++i) {
      TSModul* m = instr.GetPanelControl(i);
      // Skipping controls that already match is needed for undo: ModuleFlagCommand undoes by
      // setting the opposite, so an "on" command for a control that was on would switch it off.
      // The parameter test must come before moduleOn, because the soft-takeover reader
      // dereferences mpCtrlParam.
      if (m == nullptr || m->mpCtrlParam == nullptr || moduleOn(*m) == on) continue;
      ExecuteSnapshotCommand(ensemble, moduleCommand(m));
    }
  } catch (...) {
    // The group was opened above, so it has to be closed on this path as well before the exception
    // goes on.
    if (history != nullptr) history->endGroup();
    throw;
  }
  if (history != nullptr) history->endGroup();
}

// The instrument stores its flags as integers, the modules take bool.
int32_t Flag(bool on) { return on ? 1 : 0; }

// Holds no state of its own, so one object serves all instruments. The lambdas capture by
// reference, which works because SwitchAll calls them before it returns.
class InstrMidiSwitches final : public IInstrMidiSwitches {
 public:
  void SetIncrementalAll(TInstr& instr, bool on) override {
    SwitchAll(
        instr, on, "Incremental", instr.GetIncremental() != 0,
        [&] { return new SetIncrementalCmdInstr(&instr, instr.GetIncremental(), Flag(on)); },
        [](const TSModul& m) { return m.IsIncremental(); }, [on](TSModul* m) { return new SetIncrementalCmd(m, on); });
  }
  void SetPanelToMidiAll(TInstr& instr, bool on) override {
    SwitchAll(
        instr, on, "Panel to Midi", instr.GetPanelToMidi() != 0,
        [&] { return new SetPanelToMidiCmdInstr(&instr, instr.GetPanelToMidi(), Flag(on)); },
        [](const TSModul& m) { return m.IsPanelToMidi(); }, [on](TSModul* m) { return new SetPanelToMidiCmd(m, on); });
  }
  void SetRemoteToMidiAll(TInstr& instr, bool on) override {
    SwitchAll(
        instr, on, "Remote to Midi", instr.GetRemoteToMidi() != 0,
        [&] { return new SetRemoteToMidiCmdInstr(&instr, instr.GetRemoteToMidi(), Flag(on)); },
        [](const TSModul& m) { return m.IsRemoteToMidi(); },
        [on](TSModul* m) { return new SetRemoteToMidiCmd(m, on); });
  }
  // The instrument's flag is paired here with the Remote flag of its controls, not with a flag of
  // the same name.
  void SetMidiInActiveAll(TInstr& instr, bool on) override {
    SwitchAll(
        instr, on, "Midi In Active", instr.GetMidiInActive() != 0,
        [&] { return new SetMidiInActiveCmd(&instr, instr.GetMidiInActive(), Flag(on)); },
        [](const TSModul& m) { return m.IsRemote(); }, [on](TSModul* m) { return new SetRemoteCmd(m, on); });
  }
  // Uses a module command that remembers the old flag itself instead of undoing to the opposite.
  void SetSoftTakeoverAll(TInstr& instr, bool on) override {
    SwitchAll(
        instr, on, "SoftTakeover", instr.GetSoftTakeover() != 0,
        [&] { return new SetSoftTakeoverCmdInstr(&instr, instr.GetSoftTakeover(), Flag(on)); },
        [](const TSModul& m) { return m.mpCtrlParam->mSoftTakeover != 0; },
        [on](TSModul* m) { return new SetSoftTakeoverCmd(m, on); });
  }
};

InstrMidiSwitches gSwitches;

}  // namespace

bool IsPanelControlType(const TSModul* module) {
  if (module == nullptr) return false;
  switch (module->mType) {
    case 12: case 20: case 22: case 23: case 24: case 25: case 33: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- instrument settings

InstrSettingCommand::InstrSettingCommand(TInstr* instr, int32_t oldValue, int32_t newValue, const char* name)
    : mpInstr(instr), mOld(oldValue), mNew(newValue) {
  RequireInstr(instr);
  setName(name);
}

bool InstrSettingCommand::refersToModule(const ModuleIdSet& ids) const { return ModuleIn(mpInstr->GetModule(), ids); }

// The unison counts are read before Apply, which may clamp them, and are read again on redo. With
// 8 voices and unison 4/4, going to 2 voices keeps 4/4 here and leaves the instrument at 2/2.
void VoiceCountCommand::doCmd() {
  mKeptMaxUnison = mpInstr->GetMaxUnison();
  mKeptMinUnison = mpInstr->GetMinUnison();
  Apply(mNew);
}

void VoiceCountCommand::undoCmd() {
  // The voice count has to come back first: restoring unison 4 while there are still 2 voices
  // would clamp it to 2 again.
  Apply(mOld);
  mpInstr->SetVoiceCounts(-1, mKeptMaxUnison, mKeptMinUnison);
}

// In SetVoiceCounts -1 leaves a count as it is, apart from the clamping that a changed count
// brings.
void SetNumVoicesUndoCmd::Apply(int32_t value) { mpInstr->SetVoiceCounts(value, -1, -1); }
void SetNumUnisonUndoCmd::Apply(int32_t value) { mpInstr->SetVoiceCounts(-1, value, -1); }
void SetReceiveChannelCmd::Apply(int32_t value) { mpInstr->SetReceiveChannel(value); }
// The setter is a plain function pointer, so the lambdas passed below must not capture anything.
void InstrFlagCommand::Apply(int32_t value) { mSetter(*mpInstr, value); }

SetIncrementalCmdInstr::SetIncrementalCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag)
    : InstrFlagCommand(instr, oldFlag, newFlag, "Incremental", [](TInstr& i, int32_t v) { i.SetIncremental(v); }) {}
SetPanelToMidiCmdInstr::SetPanelToMidiCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag)
    : InstrFlagCommand(instr, oldFlag, newFlag, "Panel to Midi", [](TInstr& i, int32_t v) { i.SetPanelToMidi(v); }) {}
SetRemoteToMidiCmdInstr::SetRemoteToMidiCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag)
    : InstrFlagCommand(instr, oldFlag, newFlag, "Remote to Midi", [](TInstr& i, int32_t v) { i.SetRemoteToMidi(v); }) {}
SetMidiInActiveCmd::SetMidiInActiveCmd(TInstr* instr, int32_t oldFlag, int32_t newFlag)
    : InstrFlagCommand(instr, oldFlag, newFlag, "Midi In Active", [](TInstr& i, int32_t v) { i.SetMidiInActive(v); }) {}
SetSoftTakeoverCmdInstr::SetSoftTakeoverCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag)
    : InstrFlagCommand(instr, oldFlag, newFlag, "SoftTakeover", [](TInstr& i, int32_t v) { i.SetSoftTakeover(v); }) {}

// ---------------------------------------------------------------- module flags

ModuleFlagCommand::ModuleFlagCommand(TSModul* module, bool on, const char* label)
    : mpModule(module), mOn(on), mLabel(label) {
  // mLabel keeps the pointer and not the text, so a label must outlive the command; the subclasses
  // pass string literals.
  RequireModule(module);
  setName(label);
}

TStr ModuleFlagCommand::getName() const { return TStr(mLabel) + TStr(mOn ? " on" : " off"); }

bool ModuleFlagCommand::refersToModule(const ModuleIdSet& ids) const { return ModuleIn(mpModule, ids); }

// Modules of other types are recorded and keep their flags.
void SetIncrementalCmd::Apply(bool on) {
  if (IsPanelControlType(mpModule)) mpModule->SetIncremental(on);
}
void SetPanelToMidiCmd::Apply(bool on) {
  if (IsPanelControlType(mpModule)) mpModule->SetPanelToMidi(on);
}
void SetRemoteToMidiCmd::Apply(bool on) {
  if (IsPanelControlType(mpModule)) mpModule->SetRemoteToMidi(on);
}
// Has no test for panel-control types, unlike the three flags above, and ignores the result of
// SetRemote.
void SetRemoteCmd::Apply(bool on) { mpModule->SetRemote(on); }

SetSoftTakeoverCmd::SetSoftTakeoverCmd(TSModul* module, bool on) : mpModule(module), mOn(on) {
  RequireModule(module);
  setName("SoftTakeover");
}

TStr SetSoftTakeoverCmd::getName() const { return TStr(mOn ? "SoftTakeover on" : "SoftTakeover off"); }

// A module without a control parameter is recorded and changes nothing.
void SetSoftTakeoverCmd::doCmd() {
  if (mpModule->mpCtrlParam == nullptr) return;
  // Taken when the command runs, so undo gives back the flag found then, even if it already
  // equalled the new one.
  mOld = mpModule->mpCtrlParam->mSoftTakeover;
  mpModule->SetSoftTakeover(mOn);
}

void SetSoftTakeoverCmd::undoCmd() {
  if (mpModule->mpCtrlParam != nullptr) mpModule->SetSoftTakeover(mOld != 0);
}

bool SetSoftTakeoverCmd::refersToModule(const ModuleIdSet& ids) const { return ModuleIn(mpModule, ids); }

// Stores the address of an object with static lifetime, so the registration stays valid while the
// program runs.
void InstallInstrMidiSwitches() { SetInstrMidiSwitches(&gSwitches); }
