// The undoable switches and numbers of the property pages and of the panels' Mute and Solo
// entries: module states (mute, solo, voice reduction, learning, remote type), instrument
// snapshot, voice-assign and MIDI settings, and the ensemble's tempo-by-snapshot switch.
//
// Two-state commands hold a value; undo applies its negation, and the name is the label, a
// blank and "on" or "off". Two-value commands hold the old and the new value; undo writes the
// old one back, and the name is fixed. The creator hands them to the ensemble's history.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "control/InstrMidiCommands.h"
#include "structure/commands/BaseCommand.h"

class TEnsemble;
class TInstr;
class TSModul;

// ---------------------------------------------------------------- module states

// "Mute": true activates the module's ports, false deactivates them (engine rebuild).
class SetMuteCmd final : public ModuleFlagCommand {
 public:
  SetMuteCmd(TSModul* module, bool active);

 private:
  void Apply(bool on) override;
};

// "Solo": true solos the module, false clears every solo of the structure (engine rebuild).
class SetSoloCmd final : public ModuleFlagCommand {
 public:
  SetSoloCmd(TSModul* module, bool on);

 private:
  void Apply(bool on) override;
};

// "Automatic Voice Reduction": the instrument module's mark for reduction under overload.
class SetAutoVoiceReductionCmd final : public ModuleFlagCommand {
 public:
  SetAutoVoiceReductionCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Automatic Voice Reduction") {}

 private:
  void Apply(bool on) override;
};

// The four "Learn" switches: the learn flag of the control's first or second parameter, and the
// connection manager's receiver and sender learn modes.
class SetLearnCmd final : public ModuleFlagCommand {
 public:
  SetLearnCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Learn") {}

 private:
  void Apply(bool on) override;
};
class SetLearnYCmd final : public ModuleFlagCommand {
 public:
  SetLearnYCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Learn") {}

 private:
  void Apply(bool on) override;
};
class SetReceiverLearnModusCmd final : public ModuleFlagCommand {
 public:
  SetReceiverLearnModusCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Learn") {}

 private:
  void Apply(bool on) override;
};
class SetSenderLearnModusCmd final : public ModuleFlagCommand {
 public:
  SetSenderLearnModusCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Learn") {}

 private:
  void Apply(bool on) override;
};

// "Remote Type": 0, 1 or 2 (bits 6 and 7 of the first flag byte).
class SetRemoteTypeCmd final : public BaseCommand {
 public:
  SetRemoteTypeCmd(TSModul* module, int32_t oldType, int32_t newType);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TSModul* mpModule;
  int32_t mOld;
  int32_t mNew;
};

// ---------------------------------------------------------------- instrument states

// A two-state setting of an instrument.
class InstrStateCommand : public BaseCommand {
 public:
  using Setter = void (*)(TInstr&, bool);
  InstrStateCommand(TInstr* instr, bool on, const char* label, Setter setter);
  void doCmd() override { mSetter(*mpInstr, mOn); }
  void undoCmd() override { mSetter(*mpInstr, !mOn); }
  TStr getName() const override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TInstr* mpInstr;
  bool mOn;
  const char* mLabel;
  Setter mSetter;
};

// "Recall By Parent " (the label ends in a blank): snapshot recall by the parent.
class SetSnapRecallByParentCmd final : public InstrStateCommand {
 public:
  SetSnapRecallByParentCmd(TInstr* instr, bool on);
};
// "Hide Name In Automation".
class HideInstrNameInAutomation final : public InstrStateCommand {
 public:
  HideInstrNameInAutomation(TInstr* instr, bool on);
};
// "Only If Changed": snapshots store only changed values.
class SetSnapChangedCmd final : public InstrStateCommand {
 public:
  SetSnapChangedCmd(TInstr* instr, bool on);
};

// ---------------------------------------------------------------- instrument values

// "Store By Parent", "Recall By Midi", "Voice Assign Mode": the fields, written directly.
class SetStoreByParentCmd final : public InstrFlagCommand {
 public:
  SetStoreByParentCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetRecallByMidiCmd final : public InstrFlagCommand {
 public:
  SetRecallByMidiCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetVoiceAssignCmd final : public InstrFlagCommand {
 public:
  SetVoiceAssignCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
// "Sustain Control", "Hold Control", "Morph Control": controller n on, -n-1 off.
class SetSustainCtrlCmd final : public InstrFlagCommand {
 public:
  SetSustainCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetHoldCtrlCmd final : public InstrFlagCommand {
 public:
  SetHoldCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetMorphCtrlCmd final : public InstrFlagCommand {
 public:
  SetMorphCtrlCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
// "MIDI In Device", "All MidiIn Devices", "Midi Out Active", "MIDI Out Device",
// "All MidiOut Devices".
class SetMidiInPortCmd final : public InstrFlagCommand {
 public:
  SetMidiInPortCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetAllMidiInPortsCmd final : public InstrFlagCommand {
 public:
  SetAllMidiInPortsCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetMidiOutActiveCmd final : public InstrFlagCommand {
 public:
  SetMidiOutActiveCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetMidiOutPortCmd final : public InstrFlagCommand {
 public:
  SetMidiOutPortCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};
class SetAllMidiOutPortsCmd final : public InstrFlagCommand {
 public:
  SetAllMidiOutPortsCmd(TInstr* instr, int32_t oldValue, int32_t newValue);
};

// ---------------------------------------------------------------- ensemble values

// "Set BPM by Snapshot": recalled snapshots set the tempo.
class SetSetBPMBySnapshot final : public BaseCommand {
 public:
  SetSetBPMBySnapshot(TEnsemble* ensemble, int32_t oldValue, int32_t newValue);
  void doCmd() override;
  void undoCmd() override;

 private:
  TEnsemble* mpEnsemble;
  int32_t mOld;
  int32_t mNew;
};
