// The demo instrument: built through the structure API, saved as the embedded ensemble.
#pragma once

class TEnsemble;
class TSModul;

namespace app {

constexpr int kDemoVoices = 8;

// Builds into the (empty) ensemble's root kDemoVoices one-voice instruments, each a Sawtooth
// with a gain cell on its amplitude input to its Out terminal, summed by an Adder into Audio Out
// channels 0 and 1. One instrument per voice because the engine does not yet sum the voices of
// a polyphonic instrument into its output. Returns the first instrument.
TSModul* BuildDemoEnsemble(TEnsemble& ensemble);

}  // namespace app
