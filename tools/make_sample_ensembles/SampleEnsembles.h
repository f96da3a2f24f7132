// Ensembles that play the sample modules: generated samples (ramp, sine, impulse train), a MIDI
// phrase and one ensemble per sample module type with its sample embedded.
#pragma once

#include <string>
#include <vector>

class TEnsemble;
class TSModul;

namespace app {

// Frames of the generated samples (44100 Hz, one channel, 32-bit float).
constexpr int kSampleFrames = 44100;
constexpr int kSamplerLoopType = 222;
constexpr int kResynthType = 223;
constexpr int kPitchFormerType = 224;
constexpr int kVizuRezeType = 226;
// The Sampler Loop ensemble's sustain loop, in frames of its sample, and its level fader: the sum
// of its three qualities for every voice stays below full scale.
constexpr int kSampleLoopStart = 1000;
constexpr int kSampleLoopLength = 4410;
constexpr float kSamplerLoopLevel = 0.0625f;
// Voices of the instrument of every sample ensemble.
constexpr int kSampleVoices = 4;

// Writes ramp.wav, sine.wav, impulses.wav, stereo.wav (sine left, ramp right) and dc.wav (1.0
// throughout) into the folder.
// Writes ramp.wav, sine.wav, impulses.wav, pulses.wav (one 1.0 every kPulsePeriod frames),
// slices.wav (kSliceMs long, its 16th k at the level SliceLevel(k)) and stereo.wav (sine left,
// ramp right) into the folder.
void WriteSampleWavs(const std::string& folder);
constexpr int kPulsePeriod = 441;
constexpr int kSliceMs = 2000;
constexpr int kSliceFrames = 44100 * kSliceMs / 1000;
constexpr float SliceLevel(int k) { return static_cast<float>(k) / 16.0f; }
// The Vizu Reze ensembles' clock: 96 ticks a bar at 120 BPM.
constexpr float kBeatLoopClockHz = 48.0f;
// Its amplitude, and the window of vizureze-window.ens in 16th notes.
constexpr float kBeatLoopLevel = 0.25f;
constexpr int kBeatLoopWindowStart = 4;
constexpr int kBeatLoopWindowLength = 4;

// The Pitch Former ensemble's fixed pitch and the Resynth ensemble's speed.
constexpr float kPitchFormerPitch = 69.0f;
constexpr float kResynthSpeed = 0.5f;

// Writes the phrase: the root key 60, then an octave up, then both together.
void WriteSampleMidi(const std::string& path);

// A Fader from 0 to `to` at `value`, in parent.
TSModul* AddLevel(TSModul* parent, const char* name, float to, float value);

// One instrument of kSampleVoices voices: note pitch into P, note-on velocity into Trig, a fader
// at 1 into A, and for every quality 0 to 2 one module of the type playing `wav` (embedded);
// their outputs summed into Audio Out 1 and 2. Returns the instrument. The Sampler Loop takes the
// note's gate into G, its fader stands at kSamplerLoopLevel and its entries hold the sustain loop
// while the gate is open.
TSModul* BuildSampleEnsemble(TEnsemble& ensemble, int type, const std::string& wav);

// One instrument of kSampleVoices voices: the note's gate into G, a fader at 1 into A, and for
// every quality 0 to 2 one Resynth or Pitch Former playing `wav` (embedded), summed into Audio
// Out 1 and 2. The Resynth takes the note's pitch and Sp kResynthSpeed, the Pitch Former the
// pitch kPitchFormerPitch.
TSModul* BuildResynthEnsemble(TEnsemble& ensemble, int type, const std::string& wav);

// One instrument of one voice: a Clock Osc at kBeatLoopClockHz whose amplitude is the note's
// gate clocks a Vizu Reze playing `wav` (embedded) at pitch 60 with Sm 0 and amplitude
// kBeatLoopLevel; the note's velocity resets it. With `window` LS and LL hold the window.
TSModul* BuildBeatLoopEnsemble(TEnsemble& ensemble, const std::string& wav, bool window);

// Amplitude of the Lookup ensemble's sawtooth: Pos sweeps -kLookupSweepMs to +kLookupSweepMs.
constexpr float kLookupSweepMs = 500.0f;
// One instrument of one voice: a sawtooth on the note's pitch sweeps the Pos input of
// a Lookup (quality 0) reading `wav` (embedded); its output into Audio Out 1 and 2.
TSModul* BuildLookupEnsemble(TEnsemble& ensemble, const std::string& wav);

// The step sequencer: a Clock Osc at kMultiplexClockHz counts a Counter up, whose count is the
// Pos of a Multiplex 16 of kMultiplexSteps steps; its Out into Audio Out 1 and 2. Step k holds
// MultiplexStepValue(k).
constexpr float kMultiplexClockHz = 50.0f;
constexpr int kMultiplexSteps = 4;
constexpr float MultiplexStepValue(int k) { return 0.25f * static_cast<float>(k + 1); }
TSModul* BuildMultiplexEnsemble(TEnsemble& ensemble);

// The Scope: the note's sine into a Scope's In, triggered by a Clock Osc at kScopeClockHz, with
// TS kScopeTimeScaleMs and YS 1; the sine also into Audio Out 1 and 2.
constexpr float kScopeClockHz = 4.0f;
constexpr float kScopeTimeScaleMs = 10.0f;
TSModul* BuildScopeEnsemble(TEnsemble& ensemble);
// The granular player's ensemble: one voice of a Rovaz Ezazo (quality 1) playing `wav`
// (embedded), its Dist, Len, Att and Dec set by faders, no jitter; its L into Audio Out 1 and 2.
constexpr int kGrainCloudType = 225;
constexpr float kGrainCloudDistMs = 20.0f;
constexpr float kGrainCloudLenMs = 10.0f;
constexpr float kGrainCloudAttack = 0.5f;
constexpr float kGrainCloudDecay = 0.5f;
TSModul* BuildGrainCloudEnsemble(TEnsemble& ensemble, const std::string& wav);

// The tape deck ensembles: in one instrument of one voice a Sine at 440 Hz feeds both inputs of
// a Tapedeck 2-Ch, whose L goes to Audio Out 1 and 2. Key kTapeRecordKey gates Rec, key
// kTapePlayKey gates Play. The disk deck records to and plays `diskFile`; empty: in memory.
// tapedeck.mid holds the record key for kTapeRecordSeconds, then from kTapePlaySeconds the play
// key for as long again.
constexpr int kTapeRecordKey = 60;
constexpr int kTapePlayKey = 62;
constexpr double kTapeRecordSeconds = 1.0;
constexpr double kTapePlaySeconds = 1.25;
TSModul* BuildTapedeckEnsemble(TEnsemble& ensemble, const std::string& diskFile);
void WriteTapedeckMidi(const std::string& path);

// The waveform views' ensemble: in one instrument "Waves" of one voice the Sampler "Sampler"
// plays sine.wav (mapped over every key at root key 60) when a note starts, into Audio Out 1
// and 2, and the Tapedeck 1-Ch "Tape" holds the recording of kWaveTapeFile (a saw of
// kWaveTapeFrames frames at 44100 Hz, 200 frames a cycle); both views are on the panel.
// one-note.mid plays key 60 for half a second.
constexpr const char* kWaveTapeFile = "two seconds.wav";
constexpr int kWaveTapeFrames = 2 * 44100;
struct WavePlaces {
  static constexpr int kSamplerX = 8, kSamplerY = 24;
  static constexpr int kTapeX = 8, kTapeY = 184;
};
TSModul* BuildWaveformsEnsemble(TEnsemble& ensemble, const std::string& folder);
void WriteOneNoteMidi(const std::string& path);

// The Player's ensemble: Audio In 1 and 2 into Audio Out 1 and 2, so that the Player (and
// --play-file) is heard.
void BuildAudioInEnsemble(TEnsemble& ensemble);

// The ensembles made (file name, module type, sample; empty for none).
struct SampleEnsembleKind {
  const char* file;
  int type;
  const char* sample;
};
const std::vector<SampleEnsembleKind>& SampleEnsembleKinds();

// Writes the samples, the MIDI phrase (sample.mid) and every ensemble into the folder, and the
// tape deck ensembles (tapedeck.ens, tapedeck-disk.ens on tapedeck-disk.wav) with their phrase
// tapedeck.mid, the selecting controls' selectors.ens and the Player's audio-in.ens; false when a
// file could not be written.
bool WriteSampleEnsembles(const std::string& folder, std::string& error);

}  // namespace app
