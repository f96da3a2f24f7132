// The demo instrument, authored through the structure's own API by the tool that makes the
// embedded ensemble (the program itself only loads the saved file).
#pragma once

class TEnsemble;
class TSModul;

namespace app {

constexpr int kDemoVoices = 8;

// Builds into the (empty) ensemble's root one instrument of kDemoVoices voices played by MIDI
// notes (two detuned sawtooths, a four-pole low-pass swept by an envelope, an amplitude
// envelope with velocity, panel faders), its voices combined into Audio Out channels 1 and 2
// through a volume stage. Returns the instrument; throws std::runtime_error when a module cannot
// be made (the control subsystem must be installed).
TSModul* BuildDemoEnsemble(TEnsemble& ensemble);

// Builds into the (empty) ensemble's root the benchmark instrument of `voices` voices: per voice
// a sawtooth and a pulse oscillator on the note's pitch at the note's velocity, their sum through
// a 2-pole low-pass, scaled by an audio-rate ADSR on the note's gate; the voices combined into
// Audio Out channels 1 and 2. Six modules of every voice run at audio rate. Returns the
// instrument; throws std::runtime_error as BuildDemoEnsemble does.
TSModul* BuildPolyBenchEnsemble(TEnsemble& ensemble, int voices);

}  // namespace app
