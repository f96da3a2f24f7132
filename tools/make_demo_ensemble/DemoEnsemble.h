// The demo instrument, authored through the structure's own API by the tool that makes the
// embedded ensemble (the program itself only loads the saved file).
#pragma once

class TEnsemble;
class TSModul;

namespace app {

constexpr int kDemoVoices = 8;
// Columns of a row of upright faders on a panel: wide enough for a name of about ten letters
// ("Env Amount", 65 pixels) and a value box (41 pixels), with a gap.
constexpr int kPanelColumnWidth = 72;

// Builds into the (empty) ensemble's root one instrument of kDemoVoices voices played by MIDI
// notes (two detuned sawtooths, a four-pole low-pass swept by an envelope, an amplitude
// envelope with velocity, panel faders), its voices combined into Audio Out channels 1 and 2
// through a volume stage, its panels locked (play mode). Returns the instrument; throws
// std::runtime_error when a module cannot be made (the control subsystem must be installed).
TSModul* BuildDemoEnsemble(TEnsemble& ensemble);

// Builds into the (empty) ensemble's root the benchmark instrument of `voices` voices: per voice
// a sawtooth and a pulse oscillator on the note's pitch at the note's velocity, their sum through
// a 2-pole low-pass, scaled by an audio-rate ADSR on the note's gate; the voices combined into
// Audio Out channels 1 and 2. Six modules of every voice run at audio rate. Returns the
// instrument; throws std::runtime_error as BuildDemoEnsemble does.
TSModul* BuildPolyBenchEnsemble(TEnsemble& ensemble, int voices);

// Builds into the (empty) ensemble's root the fixed-road workload of `voices` voices: per voice
// two band-limited sawtooths (the second detuned) at the note's velocity, their sum through a
// resonant 2-pole low-pass and a gain; the voices combined into Audio Out channels 1 and 2. With
// no voices only the Audio Out is there (what every sample costs without a voice). Returns the
// instrument (null without voices); throws std::runtime_error as BuildDemoEnsemble does.
TSModul* BuildRoadBenchEnsemble(TEnsemble& ensemble, int voices);

// The authoring steps the tools share. A new module of the type inserted as the last child of
// parent (throws when it cannot be made); in audio or event mode, a growing type grown until it
// has `inputs` inputs; a wire from output `out` to input `in` (false when refused).
TSModul* NewChild(TSModul* parent, int type);
TSModul* AddModule(TSModul* parent, int type, bool audio, int inputs = 0);
bool Wire(TSModul* from, int out, TSModul* to, int in);
// A Note Pitch module sending the note number in semitones.
TSModul* AddNotePitch(TSModul* parent);
// The panels of every instrument from root down in the shared panel colour, with the colours
// derived from it, so that the dark panel texts read on them.
void UseSharedPanelColour(TSModul* root);

}  // namespace app
