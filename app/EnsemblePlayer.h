// Playing an ensemble: the preparation every run needs (the engine's Audio In/Out and its
// rebuild at the device rate) and the note adapter that plays its one-voice instruments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAudioEngine;
class TEnsemble;
class TInstr;
struct TModulMem;

namespace app {

// Notes reach each voice through TInstr's note functions. The MIDI note source modules have no
// note handlers yet, so the player sets the voice's oscillator step and runs an attack/release
// gain itself, once per block. A note takes a free voice, else the oldest.
class EnsemblePlayer {
 public:
  // Control thread, before audio runs. Applies the stored voice counts, gives each Audio Out
  // input its own link, sets the ensemble to the rate (the engine follows) and rebuilds.
  // Fails (false, error set) when the ensemble has no Audio Out or engine, or no instrument
  // with a Sawtooth and a gain cell.
  bool Prepare(TEnsemble& ensemble, int32_t sampleRate, std::string& error);

  TAudioEngine* GetEngine() const { return engine_; }
  int32_t GetSampleRate() const { return rate_; }

  // The thread that processes the blocks, between blocks; nothing is allocated.
  void NoteOn(int32_t note, int32_t velocity);
  void NoteOff(int32_t note);
  // Moves each voice's gain a block toward its target: ~10 ms attack, ~250 ms release.
  void Block(int32_t frames);

 private:
  // One playable voice: an instrument with its Sawtooth and gain-cell memories.
  struct Voice {
    TInstr* instr;
    TModulMem* osc;
    TModulMem* gain;
    int32_t note = -1;
    float level = 0.0f, target = 0.0f;
    uint64_t age = 0;
  };

  std::vector<Voice> voices_;
  TAudioEngine* engine_ = nullptr;
  int32_t rate_ = 44100;
  uint64_t clock_ = 0;
};

}  // namespace app
