// MIDI learn of the panel controls: the services through which the ensemble's dispatch binds the
// marked (selected) controls to the controller, aftertouch or note that taught them, and the
// undoable command "MIDI Learn" that holds one learn's changes.
#pragma once

#include <cstdint>
#include <vector>

#include "structure/commands/BaseCommand.h"

class TEnsemble;
class TSModul;

// The MIDI remote settings of one panel control that learn changes.
struct MidiRemoteState {
  bool remote = false;
  int32_t type = 0;
  int32_t number = 0;
  bool incremental = false;
  bool operator==(const MidiRemoteState&) const = default;
  static MidiRemoteState Of(const TSModul* module);
  void ApplyTo(TSModul* module) const;
};

// "MIDI Learn": each control's remote settings before and after; do writes the after, undo the
// before (the MIDI tables follow through TSModul's setters).
class MidiLearnCmd final : public BaseCommand {
 public:
  struct Change {
    TSModul* module;
    MidiRemoteState before, after;
  };
  explicit MidiLearnCmd(std::vector<Change> changes);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  std::vector<Change> mChanges;
};

// Installs the panel controls' learn services as the dispatch's default (InstallControlServices).
void InstallMidiLearnServices();
