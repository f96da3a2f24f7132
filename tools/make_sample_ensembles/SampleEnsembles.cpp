// Sample ensembles built module by module through the structure API.
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/PanelLayout.h"

#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/DecorEnsemble.h"
#include "tools/make_sample_ensembles/DelayEnsembles.h"
#include "tools/make_sample_ensembles/DisplayEnsembles.h"
#include "tools/make_sample_ensembles/SelectorEnsembles.h"
#include "tools/make_sample_ensembles/TableEnsembles.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/RecordBuffer.h"
#include "panel/CtrlViewData.h"
#include "control/TCtrlParam.h"
#include "qb/FileName.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleFlags.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"

namespace app {
namespace {

// Generates sample audio and MIDI files and assembles the ensembles that use them, saving the
// results into one folder. WriteSampleEnsembles drives it: the WAV files come first because the
// builders map them into their modules, then an ensemble is built in memory, laid out and saved.
// An instrument builder starts with NewInstrument, adds modules and fader constants, wires them by
// port label through InputIndex and Connect, and ends with FinishInstrument, which carries one
// signal to the audio outputs. Failures in the helpers are thrown as runtime_error and become the
// error text at the top. The values here are the module type numbers given to AddModule and
// compared with the kinds in the table, so they must agree with the module catalogue.
enum Type : int {
  kFader = 20,
  kGate = 52,
  kOnVelocity = 55,
  kAdder = 110,
  kSawtooth = 170,
  kLookup = 227,
  kClockOsc = 241,
  kMultiplex = 246,
  kCounter = 401,
  kScope = 26,
  kSine = 183,
  kVoiceCombiner = 442,
  kSelectedGate = 54,
  kTapedeck1Ch = 440,
  kTapedeck2Ch = 441,
};

// Searches the labels in the type's descriptor, staying within both the descriptor's count and the
// ports this module really has. A label that is not found throws, so a misspelt name stops the
// build instead of wiring a wrong port.
int InputIndex(TSModul* m, const char* label) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m->mType);
  for (int i = 0; d != nullptr && i < d->inPorts->count && i < m->mNumInPorts; ++i)
    if (std::string(d->inPorts->entries[i].label) == label) return i;
  throw std::runtime_error(std::string("no input ") + label);
}

// Turns a refused wire into an exception, so the builders need no check after each connection.
void Connect(TSModul* from, int out, TSModul* to, int in) {
  if (!Wire(from, out, to, in)) throw std::runtime_error("cannot wire");
}

// Writes a format-0 file of 480 ticks per quarter with the one track's events.
void WriteMidiTrack(const std::string& path, const std::vector<uint8_t>& track);

// The bytes go out in the host's order. RIFF fields are little-endian, so this relies on a
// little-endian host.
void U32(std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); }
void U16(std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); }

// `samples` holds `channels` values a frame, interleaved.
void WriteFloatWav(const std::string& path, const std::vector<float>& samples, uint16_t channels = 1) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // Four bytes a value, counted over all channels: 44100 stereo frames are 88200 values and 352800
  // bytes.
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 4);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header make the 36.
  U32(f, 36 + bytes);
  f.write("WAVEfmt ", 8);
  U32(f, 16);
  U16(f, 3);  // IEEE float
  U16(f, channels);
  U32(f, 44100);
  // Bytes a second: 176400 for one channel, 352800 for two.
  U32(f, 44100u * 4u * channels);
  U16(f, static_cast<uint16_t>(4 * channels));
  U16(f, 32);
  f.write("data", 4);
  U32(f, bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), bytes);
  // Stream errors stick, so this one test also catches a file that could not be opened or an
  // earlier write that failed.
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// One loop fills four one-second buffers, and the sine and ramp are reused below for the stereo
// file. The folder must exist, as opening a stream does not create it.
void WriteSampleWavs(const std::string& folder) {
  std::vector<float> ramp(kSampleFrames), sine(kSampleFrames), impulses(kSampleFrames), pulses(kSampleFrames);
  for (int k = 0; k < kSampleFrames; ++k) {
    // With a period of 441 frames the pulses fall on frames 0, 441, 882 and so on, 100 in the
    // second.
    pulses[k] = k % kPulsePeriod == 0 ? 1.0f : 0.0f;
    // A rising saw of 441 frames a cycle, or 100 Hz. It starts at -1 and ends each cycle at
    // 440/441 * 2 - 1, about 0.995, so it never reaches 1.
    ramp[k] = static_cast<float>(k % 441) / 441.0f * 2.0f - 1.0f;
    // The frequency is that of key 60 in equal temperament, which matches the root key 60 the
    // builders map the files with.
    sine[k] = static_cast<float>(std::sin(2.0 * M_PI * 261.6255653 * k / 44100.0));
    // A period of 100 frames gives 441 impulses in the second, a denser train than the pulses.
    impulses[k] = k % 100 == 0 ? 1.0f : 0.0f;
  }
  WriteFloatWav(folder + "/ramp.wav", ramp);
  WriteFloatWav(folder + "/sine.wav", sine);
  WriteFloatWav(folder + "/impulses.wav", impulses);
  WriteFloatWav(folder + "/pulses.wav", pulses);
  std::vector<float> slices(kSliceFrames);
  // Multiplying before the integer division spreads the 16 steps over 88200 frames, 5512.5 frames
  // each. Frame 5512 gives 88192 / 88200 = 0 and frame 5513 gives 1. The first step is therefore
  // silent and the last stands at 15/16.
  for (int k = 0; k < kSliceFrames; ++k) slices[k] = SliceLevel(k * 16 / kSliceFrames);
  WriteFloatWav(folder + "/slices.wav", slices);
  // The sine on the left, the ramp on the right.
  std::vector<float> stereo(2 * static_cast<size_t>(kSampleFrames));
  // Frame k takes the values 2k and 2k + 1, the interleaved order that WriteFloatWav expects.
  for (int k = 0; k < kSampleFrames; ++k) {
    stereo[2 * static_cast<size_t>(k)] = sine[k];
    stereo[2 * static_cast<size_t>(k) + 1] = ramp[k];
  }
  WriteFloatWav(folder + "/stereo.wav", stereo, 2);
  WriteFloatWav(folder + "/dc.wav", std::vector<float>(kSampleFrames, 1.0f));
}

void WriteSampleMidi(const std::string& path) {
  // Format 0, 480 ticks per quarter at 120 bpm: key 60, key 72, then both, half a second each.
  std::vector<uint8_t> t;
  // The delta is a single byte here, which holds only values below 128. Longer waits are inserted
  // as raw bytes instead.
  auto ev = [&t](uint8_t delta, uint8_t status, uint8_t key, uint8_t vel) { t.insert(t.end(), {delta, status, key, vel}); };
  ev(0, 0x90, 60, 100);
  // 0x83 0x60 is a variable-length delta: 3 * 128 + 96 = 480. The status 0x80 then releases the
  // key.
  t.insert(t.end(), {0x83, 0x60, 0x80, 60, 64});  // 480 ticks later
  ev(0, 0x90, 72, 100);
  t.insert(t.end(), {0x83, 0x60, 0x80, 72, 64});
  ev(0, 0x90, 60, 127);
  ev(0, 0x90, 72, 64);
  t.insert(t.end(), {0x83, 0x60, 0x80, 60, 64});
  // A delta of 0 releases key 72 on the same tick as key 60, so the chord ends together.
  ev(0, 0x80, 72, 64);
  // The end-of-track event, which a MIDI track must close with. WriteMidiTrack does not add it, so
  // each caller supplies its own.
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  WriteMidiTrack(path, t);
}

namespace {

// Puts the file header and the track header before the finished event bytes. No tempo event is
// added, so a track without one runs at the MIDI default of 120 bpm, on which the timings of the
// phrases rest.
void WriteMidiTrack(const std::string& path, const std::vector<uint8_t>& t) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // The header's body is six bytes: format 0, one track, and 0x01E0 = 480 ticks per quarter, high
  // byte first.
  const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  const uint32_t n = static_cast<uint32_t>(t.size());
  // MIDI lengths are big-endian, unlike the WAV fields, so the bytes are split by shifts and do
  // not depend on the host. A track of 13 bytes gives 0, 0, 0, 13.
  const uint8_t trk[] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  f.write(reinterpret_cast<const char*>(trk), sizeof trk);
  f.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Serves as the constant source for module inputs. The fader is stored as a position, not a value,
// so `to` must not be zero.
TSModul* AddLevel(TSModul* parent, const char* name, float to, float value) {
  TSModul* level = AddModule(parent, kFader, false);
  level->mName = name;
  if (TCtrlParam* c = level->mpCtrlParam) {
    c->SetStepSize(0.01);
    c->SetFrom(0.0f);
    c->SetTo(to);
    // value / to is the share of the range, which starts at 0: a pitch of 69 on a range of 127
    // gives about 0.543. At value == to the share is exactly 1, which is why many callers pass the
    // same number twice. The default position is set to match.
    c->mPos = c->FromLinear(value / to);
    c->mDefaultPos = c->mPos;
  }
  return level;
}

namespace {

// The instrument's voices combined into its first output, which Audio Out 1 and 2 play.
void FinishInstrument(TSModul* root, TSModul* ins, TSModul* signal, int output = 0) {
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  Connect(signal, output, comb, 0);
  TSModul* out = AddModule(ins, kTypeOut, true);
  // Ties this terminal to the instrument's output port 0, the one NewInstrument inserted and the
  // wires below read from.
  out->mTerminalIndex = 0;
  Connect(comb, 0, out, 0);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  // The same mono output feeds both channels.
  Connect(ins, 0, aout, 0);
  Connect(ins, 0, aout, 1);
}

// Makes the shell that the builders fill. Its output port 0 stays unconnected until
// FinishInstrument runs, so a builder calls that last.
TSModul* NewInstrument(TSModul* root, int voices) {
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Samples";
  ins->mpInstr->SetVoiceCounts(voices, 1, 1);
  // The port must exist before the next line can mark it as mono audio.
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;
  return ins;
}

}  // namespace

TSModul* BuildLookupEnsemble(TEnsemble& ensemble, const std::string& wav) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  TSModul* pitch = AddNotePitch(ins);
  TSModul* saw = AddModule(ins, kSawtooth, true);
  Connect(pitch, 0, saw, InputIndex(saw, "P"));
  // The fader sets the saw's amplitude, so the saw swings from -500 to 500 at the Pos input.
  Connect(AddLevel(ins, "Sweep", kLookupSweepMs, kLookupSweepMs), 0, saw, InputIndex(saw, "A"));
  TSModul* s = AddModule(ins, kLookup, true);
  s->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  // Mapped over keys and velocities 0 to 127 with root key 60. The null test comes first, so a
  // module without a sample map fails with the same message as a file that cannot be mapped.
  if (s->mpSampleMap == nullptr || s->mpSampleMap->AddAudioFileAt(VM::QB::FileName(wav), 0, 127, 0, 127, 60) == nullptr)
    throw std::runtime_error("cannot map " + wav);
  s->SetModeBits(0, false);
  Connect(saw, 0, s, InputIndex(s, "Pos"));
  Connect(AddLevel(ins, "Level", 1.0f, 1.0f), 0, s, InputIndex(s, "A"));
  FinishInstrument(root, ins, s);
  return ins;
}

TSModul* BuildMultiplexEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  TSModul* clock = AddModule(ins, kClockOsc, false);
  // The clock stands at 50 on a range of 100, so each count lasts 20 ms and a pass through the
  // four steps 80 ms.
  Connect(AddLevel(ins, "Rate", 100.0f, kMultiplexClockHz), 0, clock, InputIndex(clock, "F"));
  Connect(AddLevel(ins, "Clock level", 1.0f, 1.0f), 0, clock, InputIndex(clock, "A"));
  TSModul* counter = AddModule(ins, kCounter, false);
  Connect(clock, 0, counter, InputIndex(counter, "Up"));
  TSModul* mux = AddModule(ins, kMultiplex, false);
  Connect(counter, 0, mux, InputIndex(mux, "Pos"));
  // Len stands at 4 on a range of 16, matching the number of step inputs wired below. Changing
  // kMultiplexSteps changes both together.
  Connect(AddLevel(ins, "Length", 16.0f, static_cast<float>(kMultiplexSteps)), 0, mux, InputIndex(mux, "Len"));
  for (int k = 0; k < kMultiplexSteps; ++k) {
    const std::string name = std::to_string(k);
    // The step number is both the fader's name and the port's label: step 2 becomes fader "2" at
    // 0.75, wired to input "2".
    Connect(AddLevel(ins, name.c_str(), 1.0f, MultiplexStepValue(k)), 0, mux, InputIndex(mux, name.c_str()));
  }
  // The signal is taken from the Multiplex's output 2, not from the default output 0.
  FinishInstrument(root, ins, mux, 2);
  return ins;
}

TSModul* BuildScopeEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  TSModul* sine = AddModule(ins, kSine, true);
  Connect(AddNotePitch(ins), 0, sine, InputIndex(sine, "P"));
  Connect(AddLevel(ins, "Level", 1.0f, 1.0f), 0, sine, InputIndex(sine, "A"));
  // This clock feeds the trigger alone and is not heard.
  TSModul* clock = AddModule(ins, kClockOsc, false);
  Connect(AddLevel(ins, "Rate", 100.0f, kScopeClockHz), 0, clock, InputIndex(clock, "F"));
  Connect(AddLevel(ins, "Clock level", 1.0f, 1.0f), 0, clock, InputIndex(clock, "A"));
  TSModul* scope = AddModule(ins, kScope, true);
  Connect(sine, 0, scope, InputIndex(scope, "In"));
  Connect(clock, 0, scope, InputIndex(scope, "Trg"));
  Connect(AddLevel(ins, "T-Scale", 10.0f, kScopeTimeScaleMs), 0, scope, InputIndex(scope, "TS"));
  Connect(AddLevel(ins, "Y-Scale", 10.0f, 1.0f), 0, scope, InputIndex(scope, "YS"));
  // The sine itself goes to the output. The scope is a side branch, so its settings do not change
  // the sound.
  FinishInstrument(root, ins, sine);
  return ins;
}

namespace {

// Shows the module's views on both panels at `at`, in their own size.
void PlaceViews(TSModul* m, TPoint at) {
  // Both panels get the same position, but each view keeps the size its own panel data reports.
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOf(m, panel);
    if (d == nullptr) throw std::runtime_error("a panel view without panel data");
    const TPoint size = d->GetSize();
    d->SetRect(TRect(at.mX, at.mY, at.mX + size.mX, at.mY + size.mY), false);
    d->SetVisible(true);
  }
}

// The three players' views one below the other, clear of each other's frames, title and label:
// where new modules would go they would lie over each other, a few pixels apart.
void PlacePlayers(TSModul* const (&players)[3]) {
  int32_t y = 24;
  for (TSModul* m : players) {
    // The view on panel 1 sets the spacing for both panels.
    const CtrlViewData* d = ViewDataOf(m, 1);
    if (d == nullptr) continue;  // a player without a panel view
    PlaceViews(m, TPoint(8, y));
    // The next view starts 60 pixels below the bottom of this one: a view 100 high at 24 puts the
    // next at 184.
    y += d->GetSize().mY + 60;
  }
}

// A module of the type at the quality, playing `wav` (embedded) over the whole map.
TSModul* AddSamplePlayer(TSModul* ins, int type, int quality, const std::string& wav, TAudioFileMapEntry** entry) {
  TSModul* s = AddModule(ins, type, true);
  s->mName = ("Quality " + std::to_string(quality)).c_str();
  s->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  TAudioFileMapEntry* e = s->mpSampleMap != nullptr
                              ? s->mpSampleMap->AddAudioFileAt(VM::QB::FileName(wav), 0, 127, 0, 127, 60)
                              : nullptr;
  // Covers both a module without a sample map and a failed mapping. After this line the entry is
  // valid, so callers use it without a null test.
  if (e == nullptr) throw std::runtime_error("cannot map " + wav);
  s->SetModeBits(quality, false);
  *entry = e;
  return s;
}

}  // namespace

TSModul* BuildResynthEnsemble(TEnsemble& ensemble, int type, const std::string& wav) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, kSampleVoices);
  // The faders stand at the top of their range, which they give exactly.
  const bool pitchFormer = type == kPitchFormerType;
  // The Pitch Former gets a constant pitch in place of the note's, so the key played reaches it
  // only through the gate.
  TSModul* pitch = pitchFormer ? AddLevel(ins, "Pitch", kPitchFormerPitch, kPitchFormerPitch) : AddNotePitch(ins);
  TSModul* gate = AddModule(ins, kGate, false);
  TSModul* level = AddLevel(ins, "Level", 1.0f, 1.0f);
  // Null for the Pitch Former, and the loop below then skips the Sp wire.
  TSModul* speed = pitchFormer ? nullptr : AddLevel(ins, "Speed", kResynthSpeed, kResynthSpeed);
  // Three inputs, one for each quality. The quality number in the loop is also the adder's input
  // index, so the two counts must stay equal.
  TSModul* sum = AddModule(ins, kAdder, true, 3);
  TSModul* players[3] = {};
  for (int quality = 0; quality < 3; ++quality) {
    TAudioFileMapEntry* e = nullptr;
    TSModul* s = players[quality] = AddSamplePlayer(ins, type, quality, wav, &e);
    Connect(pitch, 0, s, InputIndex(s, "P"));
    Connect(gate, 0, s, InputIndex(s, "G"));
    Connect(level, 0, s, InputIndex(s, "A"));
    if (speed != nullptr) Connect(speed, 0, s, InputIndex(s, "Sp"));
    Connect(s, 0, sum, quality);
  }
  // Runs after the loop because it needs all three players.
  PlacePlayers(players);
  FinishInstrument(root, ins, sum);
  return ins;
}

// The clock's 48 ticks a second make 96 in a two-second bar, the length of slices.wav, so one of
// its 16 steps lasts six ticks.
TSModul* BuildBeatLoopEnsemble(TEnsemble& ensemble, const std::string& wav, bool window) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  TSModul* clock = AddModule(ins, kClockOsc, false);
  Connect(AddLevel(ins, "Rate", kBeatLoopClockHz, kBeatLoopClockHz), 0, clock, InputIndex(clock, "F"));
  // With the gate as its amplitude the clock swings only while a note is held, so the loop
  // advances with the key down.
  Connect(AddModule(ins, kGate, false), 0, clock, InputIndex(clock, "A"));
  TAudioFileMapEntry* e = nullptr;
  TSModul* s = AddSamplePlayer(ins, kVizuRezeType, 0, wav, &e);
  Connect(clock, 0, s, InputIndex(s, "C"));
  Connect(AddModule(ins, kOnVelocity, false), 0, s, InputIndex(s, "Rst"));
  // The faders stand at the top of their range, which they give exactly (Sm at the bottom).
  Connect(AddLevel(ins, "Pitch", 60.0f, 60.0f), 0, s, InputIndex(s, "P"));
  Connect(AddLevel(ins, "Smooth", 1.0f, 0.0f), 0, s, InputIndex(s, "Sm"));
  Connect(AddLevel(ins, "Level", kBeatLoopLevel, kBeatLoopLevel), 0, s, InputIndex(s, "A"));
  // Without the window LS and LL stay unwired. With it, start 4 and length 4 cover the 16ths 4 to
  // 7, whose levels in slices.wav run from 0.25 to 0.4375.
  if (window) {
    const float ls = kBeatLoopWindowStart, ll = kBeatLoopWindowLength;
    Connect(AddLevel(ins, "Window start", ls, ls), 0, s, InputIndex(s, "LS"));
    Connect(AddLevel(ins, "Window length", ll, ll), 0, s, InputIndex(s, "LL"));
  }
  FinishInstrument(root, ins, s);
  return ins;
}

TSModul* BuildSampleEnsemble(TEnsemble& ensemble, int type, const std::string& wav) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, kSampleVoices);
  TSModul* pitch = AddNotePitch(ins);
  // The Sampler Loop is started and released by the note's gate, the others by its velocity.
  const bool gated = type == kSamplerLoopType;
  TSModul* velocity = AddModule(ins, gated ? kGate : kOnVelocity, false);
  // Three players in four voices at full amplitude add up to 12 * 0.0625 = 0.75.
  const float amplitude = gated ? kSamplerLoopLevel : 1.0f;
  TSModul* level = AddLevel(ins, "Level", amplitude, amplitude);
  TSModul* sum = AddModule(ins, kAdder, true, 3);
  TSModul* players[3] = {};
  for (int quality = 0; quality < 3; ++quality) {
    TAudioFileMapEntry* e = nullptr;
    TSModul* s = players[quality] = AddSamplePlayer(ins, type, quality, wav, &e);
    // A sustain loop: it holds while the gate is open; released, the voice plays on to the
    // sample's end and stops.
    if (gated) e->SetLoop(kSampleLoopStart, kSampleLoopLength);
    Connect(pitch, 0, s, InputIndex(s, "P"));
    // The input's label depends on the type, as does the source chosen above. Both follow `gated`
    // and must change together.
    Connect(velocity, 0, s, InputIndex(s, gated ? "G" : "Trig"));
    Connect(level, 0, s, InputIndex(s, "A"));
    Connect(s, 0, sum, quality);
  }
  PlacePlayers(players);
  FinishInstrument(root, ins, sum);
  return ins;
}

TSModul* BuildGrainCloudEnsemble(TEnsemble& ensemble, const std::string& wav) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  // Maps the file itself instead of calling AddSamplePlayer, so the module keeps its own name and
  // the views are not placed here.
  TSModul* s = AddModule(ins, kGrainCloudType, true);
  s->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  if (s->mpSampleMap == nullptr || s->mpSampleMap->AddAudioFileAt(VM::QB::FileName(wav), 0, 127, 0, 127, 60) == nullptr)
    throw std::runtime_error("cannot map " + wav);
  // The mode bits select quality 1.
  s->SetModeBits(1, false);
  Connect(AddLevel(ins, "Dist", kGrainCloudDistMs, kGrainCloudDistMs), 0, s, InputIndex(s, "Dist"));
  Connect(AddLevel(ins, "Len", kGrainCloudLenMs, kGrainCloudLenMs), 0, s, InputIndex(s, "Len"));
  Connect(AddLevel(ins, "Att", kGrainCloudAttack, kGrainCloudAttack), 0, s, InputIndex(s, "Att"));
  Connect(AddLevel(ins, "Dec", kGrainCloudDecay, kGrainCloudDecay), 0, s, InputIndex(s, "Dec"));
  FinishInstrument(root, ins, s);
  return ins;
}

TSModul* BuildTapedeckEnsemble(TEnsemble& ensemble, const std::string& diskFile) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  TSModul* sine = AddModule(ins, kSine, true);
  // Pitch 69 is 440 Hz. The fader does not stand at its top here, so the value comes from a
  // position of 69/127.
  Connect(AddLevel(ins, "Pitch", 127.0f, 69.0f), 0, sine, InputIndex(sine, "P"));
  Connect(AddLevel(ins, "Level", 1.0f, 0.5f), 0, sine, InputIndex(sine, "A"));
  TSModul* deck = AddModule(ins, kTapedeck2Ch, true);
  if (deck->mpRecordBuffer == nullptr) throw std::runtime_error("the tape deck has no tape");
  // An empty path leaves the deck recording in memory. Otherwise the file name is set before disk
  // mode is switched on, and a refusal stops the build.
  if (!diskFile.empty()) {
    deck->mpRecordBuffer->SetFileName(VM::QB::FileName(diskFile));
    if (!deck->mpRecordBuffer->SetDiskMode(true)) throw std::runtime_error("cannot record to " + diskFile);
  }
  Connect(sine, 0, deck, InputIndex(deck, "In L"));
  Connect(sine, 0, deck, InputIndex(deck, "In R"));
  for (const auto& [key, input] : {std::pair{kTapeRecordKey, "Rec"}, std::pair{kTapePlayKey, "Play"}}) {
    TSModul* gate = AddModule(ins, kSelectedGate, false);
    if (gate->mpCtrlParam == nullptr) throw std::runtime_error("the gate has no note");
    // Sets the key this gate answers to: 60 drives Rec and 62 drives Play.
    gate->mpCtrlParam->mMidiNumber = key;
    Connect(gate, 0, deck, InputIndex(deck, input));
  }
  FinishInstrument(root, ins, deck);
  return ins;
}

void WriteTapedeckMidi(const std::string& path) {
  // 480 ticks per quarter at 120 bpm: 960 ticks a second.
  const auto ticks = [](double seconds) { return static_cast<uint32_t>(seconds * 960.0 + 0.5); };
  // 1.0 second is 960 ticks. The same length serves for recording and for playing.
  const uint32_t hold = ticks(kTapeRecordSeconds);
  std::vector<uint8_t> t;
  auto delta = [&t](uint32_t v) {  // a variable-length quantity, the high groups first
    // Five groups of seven bits hold 35 bits, enough for any 32-bit value.
    uint8_t bytes[5];
    int n = 0;
    // The lowest group is stored first without the top bit, which marks the final byte of the
    // quantity. The others get 0x80 and the loop below writes them in reverse: 960 = 7 * 128 + 64
    // comes out as 0x87 0x40.
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    for (v >>= 7; v != 0; v >>= 7) bytes[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n > 0) t.push_back(bytes[--n]);
  };
  auto ev = [&](uint32_t d, uint8_t status, int key) {
    delta(d);
    t.insert(t.end(), {status, static_cast<uint8_t>(key), 100});
  };
  ev(0, 0x90, kTapeRecordKey);
  ev(hold, 0x80, kTapeRecordKey);
  // Deltas count from the previous event, so the record key's hold is taken off: 1200 - 960 = 240
  // ticks. The value is unsigned, so kTapePlaySeconds must not be below kTapeRecordSeconds or it
  // would wrap to a huge wait.
  ev(ticks(kTapePlaySeconds) - hold, 0x90, kTapePlayKey);
  ev(hold, 0x80, kTapePlayKey);
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  WriteMidiTrack(path, t);
}

TSModul* BuildWaveformsEnsemble(TEnsemble& ensemble, const std::string& folder) {
  std::vector<float> saw(kWaveTapeFrames);
  // 200 frames a cycle is 220.5 Hz at 44100, and the 88200 frames hold 441 whole cycles.
  for (int k = 0; k < kWaveTapeFrames; ++k) saw[k] = static_cast<float>(k % 200) / 200.0f * 2.0f - 1.0f;
  const std::string tapeFile = folder + "/" + kWaveTapeFile;
  // The tape file is written here, before the deck loads it. sine.wav must already be in the
  // folder.
  WriteFloatWav(tapeFile, saw);
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, 1);
  ins->mName = "Waves";
  TAudioFileMapEntry* entry = nullptr;
  TSModul* sampler = AddSamplePlayer(ins, 220, 0, folder + "/sine.wav", &entry);
  // Replaces the name "Quality 0" that AddSamplePlayer gave.
  sampler->mName = "Sampler";
  Connect(AddNotePitch(ins), 0, sampler, InputIndex(sampler, "P"));
  Connect(AddModule(ins, kOnVelocity, false), 0, sampler, InputIndex(sampler, "Trig"));
  TSModul* level = AddLevel(ins, "Level", 1.0f, 1.0f);
  // The fader is hidden on both panels but still feeds the sampler's amplitude.
  for (int32_t panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(level, panel)) d->SetVisible(false);
  Connect(level, 0, sampler, InputIndex(sampler, "A"));
  // The deck is not wired to anything. It holds its recording for the view, and the sound comes
  // from the sampler alone.
  TSModul* deck = AddModule(ins, kTapedeck1Ch, true);
  deck->mName = "Tape";
  if (deck->mpRecordBuffer != nullptr) deck->mpRecordBuffer->Load(VM::QB::FileName(tapeFile));
  // The frame count shows whether the load worked: anything but 88200 frames, or no buffer at all,
  // stops the build.
  if (deck->mpRecordBuffer == nullptr || deck->mpRecordBuffer->GetRecordedFrames() != kWaveTapeFrames)
    throw std::runtime_error("the tape deck does not hold " + tapeFile);
  const std::pair<TSModul*, TPoint> places[] = {{sampler, TPoint(WavePlaces::kSamplerX, WavePlaces::kSamplerY)},
                                                {deck, TPoint(WavePlaces::kTapeX, WavePlaces::kTapeY)}};
  for (const auto& [m, at] : places) PlaceViews(m, at);
  FinishInstrument(root, ins, sampler);
  return ins;
}

// Needs no instrument: the input and output modules sit in the root and are wired channel to
// channel.
void BuildAudioInEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* in = AddModule(root, kTypeAudioIn, true);
  TSModul* out = AddModule(root, kTypeAudioOut, true);
  Connect(in, 0, out, 0);
  Connect(in, 1, out, 1);
}

// The delta 0x83 0x60 before the release is the 480 ticks, and the last four bytes end the track.
void WriteOneNoteMidi(const std::string& path) {
  // 480 ticks per quarter at 120 bpm: key 60 for 480 ticks, half a second.
  std::vector<uint8_t> t = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00};
  WriteMidiTrack(path, t);
}

// Built on the first call and kept for the program's life, so the reference stays valid. The
// table's order is the order of writing. A type without its own branch in WriteSampleEnsembles
// falls through to BuildSampleEnsemble, so a new kind of module needs a branch there too.
const std::vector<SampleEnsembleKind>& SampleEnsembleKinds() {
  static const std::vector<SampleEnsembleKind> kinds = {
      {"sampler.ens", 220, "ramp.wav"},
      {"sampler_fm.ens", 221, "sine.wav"},
      {"lookup.ens", 227, "ramp.wav"},
      {"multiplex.ens", 246, ""},
      {"sampler-loop.ens", kSamplerLoopType, "sine.wav"},
      {"sampler-loop-stereo.ens", kSamplerLoopType, "stereo.wav"},
      {"delays.ens", kDelaysEnsembleType, ""},
      {"clouddelay.ens", kCloudDelayEnsembleType, ""},
      {"event-delay.ens", kEventDelayEnsembleType, "ramp.wav"},
      {"scope.ens", kScope, ""},
      {"rovaz.ens", kGrainCloudType, "dc.wav"},
      {"resynth.ens", kResynthType, "sine.wav"},
      {"pitchformer.ens", kPitchFormerType, "pulses.wav"},
      {"vizureze.ens", kVizuRezeType, "slices.wav"},
      {"vizureze-window.ens", kVizuRezeType, "slices.wav"},
      {"decor.ens", kDecorEnsembleType, ""},
  };
  return kinds;
}

namespace {

// Saves the ensemble with its views laid out clear of each other and its panels in the shared
// panel colour, as the demo's.
bool SaveSample(TEnsemble& ensemble, const VM::QB::FileName& file) {
  // Layout and colour come before the save so that they are stored in the file.
  LayOutPanelViews(ensemble.GetRootModule());
  UseSharedPanelColour(ensemble.GetRootModule());
  return SaveToFile(ensemble.GetRootModule(), file);
}

}  // namespace

// Stops at the first failure, with the reason in `error`. Files written up to then stay in the
// folder, and on success `error` is left as it was.
bool WriteSampleEnsembles(const std::string& folder, std::string& error) {
  try {
    // Must run before the builders, which map these files from the folder.
    WriteSampleWavs(folder);
    WriteSampleMidi(folder + "/sample.mid");
    WriteDecorPictures(folder);
    for (const SampleEnsembleKind& k : SampleEnsembleKinds()) {
      // A fresh ensemble for each file, so nothing from the one before is carried over.
      TEnsemble ensemble(nullptr);
      // The type picks the builder. The two Vizu Reze kinds share type and sample, so the file
      // name decides whether the window is wired: renaming vizureze-window.ens in the table alone
      // would lose it.
      if (k.type == kMultiplex) BuildMultiplexEnsemble(ensemble);
      else if (k.type == kScope) BuildScopeEnsemble(ensemble);
      else if (k.type == kDecorEnsembleType) BuildDecorEnsemble(ensemble, folder);
      else if (k.type == kLookup) BuildLookupEnsemble(ensemble, folder + "/" + k.sample);
      else if (k.type == kDelaysEnsembleType) BuildDelaysEnsemble(ensemble);
      else if (k.type == kCloudDelayEnsembleType) BuildCloudDelayEnsemble(ensemble);
      else if (k.type == kEventDelayEnsembleType) BuildEventDelayEnsemble(ensemble, folder + "/" + k.sample);
      else if (k.type == kGrainCloudType) BuildGrainCloudEnsemble(ensemble, folder + "/" + k.sample);
      else if (k.type == kVizuRezeType)
        BuildBeatLoopEnsemble(ensemble, folder + "/" + k.sample, std::string(k.file) == "vizureze-window.ens");
      else if (k.type == kResynthType || k.type == kPitchFormerType) BuildResynthEnsemble(ensemble, k.type, folder + "/" + k.sample);
      else BuildSampleEnsemble(ensemble, k.type, folder + "/" + k.sample);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/" + k.file))) {
        error = "cannot write " + folder + "/" + k.file;
        return false;
      }
    }
    {
      TEnsemble ensemble(nullptr);
      BuildSelectorsEnsemble(ensemble);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/selectors.ens"))) {
        error = "cannot write " + folder + "/selectors.ens";
        return false;
      }
    }
    {
      TEnsemble ensemble(nullptr);
      BuildAudioInEnsemble(ensemble);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/audio-in.ens"))) {
        error = "cannot write " + folder + "/audio-in.ens";
        return false;
      }
    }
    {
      TEnsemble ensemble(nullptr);
      BuildDisplaysEnsemble(ensemble);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/displays.ens"))) {
        error = "cannot write " + folder + "/displays.ens";
        return false;
      }
    }
    {
      TEnsemble ensemble(nullptr);
      BuildWaveformsEnsemble(ensemble, folder);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/waveforms.ens"))) {
        error = "cannot write " + folder + "/waveforms.ens";
        return false;
      }
      // Reached only once the ensemble is saved.
      WriteOneNoteMidi(folder + "/one-note.mid");
    }
    {
      TEnsemble ensemble(nullptr);
      BuildTablesEnsemble(ensemble);
      if (!SaveSample(ensemble, VM::QB::FileName(folder + "/tables.ens"))) {
        error = "cannot write " + folder + "/tables.ens";
        return false;
      }
    }
    for (const char* name : {"tables-wave", "tables-steps"}) {
      TEnsemble ensemble(nullptr);
      const bool wave = std::string(name) == "tables-wave";
      if (wave) BuildTableWaveEnsemble(ensemble);
      else BuildTableStepsEnsemble(ensemble);
      const std::string file = folder + "/" + name + ".ens";
      if (!SaveSample(ensemble, VM::QB::FileName(file))) {
        error = "cannot write " + file;
        return false;
      }
    }
    WriteTapedeckMidi(folder + "/tapedeck.mid");
    for (const char* name : {"tapedeck", "tapedeck-disk"}) {
      TEnsemble ensemble(nullptr);
      const std::string file = folder + "/" + name;
      // The plain deck gets an empty path and records in memory. The other is set to
      // tapedeck-disk.wav in the same folder.
      BuildTapedeckEnsemble(ensemble, std::string(name) == "tapedeck" ? std::string() : file + ".wav");
      if (!SaveSample(ensemble, VM::QB::FileName(file + ".ens"))) {
        error = "cannot write " + file + ".ens";
        return false;
      }
    }
  } catch (const std::exception& e) {
    // Wiring, mapping and file errors thrown in the helpers arrive here with their own message.
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace app
