// The root controller's side of the MIDI file player: the loaded and play switches, loading a
// file, the play, loop and ignore-tempo commands, and the MIDI file found beside an opened
// ensemble.
#pragma once

#include <cstdint>
#include <string>

#include "audiofiles/MFPlayer.h"

class TEnsemble;

class MidiFileControl {
 public:
  static constexpr int32_t kCommandPlay = 1156;
  static constexpr int32_t kCommandLoop = 1157;
  static constexpr int32_t kCommandIgnoreTempo = 1158;

  // Attaches the switches to the ensemble's player (none: nothing plays). Both start clear.
  explicit MidiFileControl(TEnsemble* ensemble);
  ~MidiFileControl();
  MidiFileControl(const MidiFileControl&) = delete;
  MidiFileControl& operator=(const MidiFileControl&) = delete;

  // GUI thread. Loads the file into the player and puts the transport at 0 (running again when
  // it ran). A failed load leaves the loaded switch clear.
  bool LoadMidiFile(const std::string& path);
  // Opening an ensemble: the player stands still until the MIDI file of the same folder and
  // base name, when there is one, is loaded after it.
  void BeforeOpenEnsemble();
  void AfterOpenEnsemble(const std::string& ensemblePath);

  void ToggleMidiFilePlay();
  void ToggleMidiFileLoop();
  void ToggleMidiFileIgnoreTempo();

  int32_t IsMidiFileLoaded() const { return mSwitches.loaded.load(std::memory_order_acquire); }
  int32_t IsMidiFilePlaying() const { return mSwitches.playing.load(std::memory_order_acquire); }
  int32_t IsMidiFileLoop() const;
  int32_t IsMidiFileIgnoreTempo() const;

  // The command handler's part: whether a command is one of the three, and then whether it is
  // enabled and marked on; HandleCommand runs an enabled one.
  struct CommandState {
    bool enabled = false;
    bool checked = false;
  };
  static bool IsMidiFileCommand(int32_t command);
  CommandState GetCommandState(int32_t command) const;
  bool HandleCommand(int32_t command);

  TMFPlayer* GetPlayer() const;

 private:
  TEnsemble* mpEnsemble;
  MidiFileSwitches mSwitches;
};
