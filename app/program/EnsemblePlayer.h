// Playing an ensemble: the preparation every run needs (the engine's Audio In/Out, its rebuild
// at the device rate) and the MIDI input through which notes reach the ensemble's instruments.
#pragma once

#include <cstdint>
#include <string>

#include "audiofiles/FilePlaybackHooks.h"
#include "control/TQuorbel.h"
#include "engine/MidiInput.h"
#include "osc/OscEnsemble.h"

class TAudioEngine;
class TEnsemble;

namespace app {

class EnsemblePlayer {
 public:
  EnsemblePlayer() = default;
  ~EnsemblePlayer();
  EnsemblePlayer(const EnsemblePlayer&) = delete;
  EnsemblePlayer& operator=(const EnsemblePlayer&) = delete;

  // Control thread, before audio runs. Installs the MIDI input (front when given, the queue,
  // then the bridge's MIDI input through the program's root controller, then the MIDI file
  // player and the decks, then OSC) as the engine's hooks, sets the ensemble to the rate (the engine follows) and rebuilds. Fails (false, error set)
  // when the ensemble has no Audio Out or no engine.
  bool Prepare(TEnsemble& ensemble, int32_t sampleRate, std::string& error, ChainedEngineHooks* front = nullptr);

  // The root controller whose bridge brings the MIDI input (null: the program's). Before
  // Prepare.
  void SetRoot(TQuorbel* root) { root_ = root; }

  TAudioEngine* GetEngine() const { return engine_; }
  int32_t GetSampleRate() const { return rate_; }

  // The thread that processes the blocks, between blocks: a MIDI message of the next block at
  // the frame offset (MIDI channel 1, the channel the instruments listen to by default).
  // Nothing is allocated; a full queue drops the message and counts it.
  void NoteOn(int32_t note, int32_t velocity, int32_t frame = 0);
  void NoteOff(int32_t note, int32_t frame = 0);
  void PolyAftertouch(int32_t note, int32_t pressure, int32_t frame = 0);
  void Message(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2);

 private:
  EngineMidiInput midi_;
  RootMidiInput bridgeMidi_;  // the device's MIDI, behind the queue
  FilePlaybackHooks files_;  // the MIDI file player and the decks, after the MIDI input
  TOSCEngineHooks osc_;  // last: the OSC steps of the ensemble's port manager
  TAudioEngine* engine_ = nullptr;
  TQuorbel* root_ = nullptr;
  int32_t rate_ = 44100;
};

}  // namespace app
