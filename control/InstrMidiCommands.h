// The undoable instrument MIDI and voice settings: voice and unison counts, the receive channel,
// the instrument-wide MIDI flags and the matching flags of single modules, and the groups that
// switch a flag for a whole instrument.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "structure/commands/BaseCommand.h"

class TInstr;
class TSModul;

// Module types 12, 20, 22, 23, 24, 25 and 33: the controls a panel shows.
bool IsPanelControlType(const TSModul* module);

// Base of the commands on an instrument's settings: refers to the instrument's module.
class InstrSettingCommand : public BaseCommand {
 public:
  InstrSettingCommand(TInstr* instr, int32_t oldValue, int32_t newValue, const char* name);
  void doCmd() override { Apply(mNew); }
  void undoCmd() override { Apply(mOld); }
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  virtual void Apply(int32_t value) = 0;
  TInstr* mpInstr;
  int32_t mOld;
  int32_t mNew;
};

// Base of the voice-count commands: lowering a count clamps the unison counts below it, so do
// keeps the unison counts the instrument had and undo restores them after the old count.
class VoiceCountCommand : public InstrSettingCommand {
 public:
  using InstrSettingCommand::InstrSettingCommand;
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mKeptMaxUnison = -1;
  int32_t mKeptMinUnison = -1;
};

// "Voice Number": SetVoiceCounts(n, -1, -1).
class SetNumVoicesUndoCmd final : public VoiceCountCommand {
 public:
  SetNumVoicesUndoCmd(TInstr* instr, int32_t oldCount, int32_t newCount)
      : VoiceCountCommand(instr, oldCount, newCount, "Voice Number") {}

 private:
  void Apply(int32_t value) override;
};

// "Unison Voice Number": SetVoiceCounts(-1, n, -1).
class SetNumUnisonUndoCmd final : public VoiceCountCommand {
 public:
  SetNumUnisonUndoCmd(TInstr* instr, int32_t oldCount, int32_t newCount)
      : VoiceCountCommand(instr, oldCount, newCount, "Unison Voice Number") {}

 private:
  void Apply(int32_t value) override;
};

// "Receive Channel": channels 1..16.
class SetReceiveChannelCmd final : public InstrSettingCommand {
 public:
  SetReceiveChannelCmd(TInstr* instr, int32_t oldChannel, int32_t newChannel)
      : InstrSettingCommand(instr, oldChannel, newChannel, "Receive Channel") {}

 private:
  void Apply(int32_t value) override;
};

// The instrument-wide flags: do stores the new flag, undo the old one.
class InstrFlagCommand : public InstrSettingCommand {
 public:
  using Setter = void (*)(TInstr&, int32_t);
  InstrFlagCommand(TInstr* instr, int32_t oldFlag, int32_t newFlag, const char* name, Setter setter)
      : InstrSettingCommand(instr, oldFlag, newFlag, name), mSetter(setter) {}

 private:
  void Apply(int32_t value) override;
  Setter mSetter;
};

class SetIncrementalCmdInstr final : public InstrFlagCommand {
 public:
  SetIncrementalCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag);
};
class SetPanelToMidiCmdInstr final : public InstrFlagCommand {
 public:
  SetPanelToMidiCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag);
};
class SetRemoteToMidiCmdInstr final : public InstrFlagCommand {
 public:
  SetRemoteToMidiCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag);
};
class SetMidiInActiveCmd final : public InstrFlagCommand {
 public:
  SetMidiInActiveCmd(TInstr* instr, int32_t oldFlag, int32_t newFlag);
};
class SetSoftTakeoverCmdInstr final : public InstrFlagCommand {
 public:
  SetSoftTakeoverCmdInstr(TInstr* instr, int32_t oldFlag, int32_t newFlag);
};

// A two-state flag of one module: do sets the stored flag, undo the opposite. Named after its
// label, a blank and "on" or "off". The panel MIDI flags change only on panel-control types.
class ModuleFlagCommand : public BaseCommand {
 public:
  ModuleFlagCommand(TSModul* module, bool on, const char* label);
  void doCmd() override { Apply(mOn); }
  void undoCmd() override { Apply(!mOn); }
  TStr getName() const override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  virtual void Apply(bool on) = 0;
  TSModul* mpModule;
  bool mOn;
  const char* mLabel;
};

class SetIncrementalCmd final : public ModuleFlagCommand {
 public:
  SetIncrementalCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Incremental") {}

 private:
  void Apply(bool on) override;
};
class SetPanelToMidiCmd final : public ModuleFlagCommand {
 public:
  SetPanelToMidiCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Panel to Midi") {}

 private:
  void Apply(bool on) override;
};
class SetRemoteToMidiCmd final : public ModuleFlagCommand {
 public:
  SetRemoteToMidiCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Remote to Midi") {}

 private:
  void Apply(bool on) override;
};
class SetRemoteCmd final : public ModuleFlagCommand {
 public:
  SetRemoteCmd(TSModul* module, bool on) : ModuleFlagCommand(module, on, "Remote") {}

 private:
  void Apply(bool on) override;
};

// The soft-takeover flag of a control module's parameter; undo restores the flag it had. Named
// "SoftTakeover on" or "SoftTakeover off".
class SetSoftTakeoverCmd final : public BaseCommand {
 public:
  SetSoftTakeoverCmd(TSModul* module, bool on);
  void doCmd() override;
  void undoCmd() override;
  TStr getName() const override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  TSModul* mpModule;
  bool mOn;
  int32_t mOld = 0;
};

// Installs the instrument-wide switch groups behind TInstr's *All members. At start-up.
void InstallInstrMidiSwitches();
