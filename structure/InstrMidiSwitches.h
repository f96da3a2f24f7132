// What an instrument asks of the control code for its instrument-wide MIDI switches: each runs
// as one undoable group over the instrument's own flag and its panel controls' flags.
// The control code installs the implementation at start-up; TInstr's *All members forward to
// it. The defaults do nothing.
#pragma once

class TInstr;

class IInstrMidiSwitches {
 public:
  virtual ~IInstrMidiSwitches() = default;
  virtual void SetIncrementalAll(TInstr& instr, bool on) {}
  virtual void SetPanelToMidiAll(TInstr& instr, bool on) {}
  virtual void SetRemoteToMidiAll(TInstr& instr, bool on) {}
  virtual void SetMidiInActiveAll(TInstr& instr, bool on) {}
  virtual void SetSoftTakeoverAll(TInstr& instr, bool on) {}
};

// Installs the implementation (null restores the default). At start-up.
void SetInstrMidiSwitches(IInstrMidiSwitches* switches);
