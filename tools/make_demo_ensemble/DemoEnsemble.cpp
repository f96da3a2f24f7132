// The demo instrument built module by module through the structure API.
//
// One polyphonic instrument: per voice two detuned sawtooths, a four-pole low-pass whose cutoff
// an envelope opens, and an amplitude envelope scaled by the note's velocity; the voices meet in
// an audio voice combiner; a volume stage feeds Audio Out channels 1 and 2. Panel faders set
// cutoff, resonance, envelope amount and times, detune and volume.
#include "tools/make_demo_ensemble/DemoEnsemble.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "control/TCtrlParam.h"
#include "app/shell/SharedResources.h"
#include "panel/CtrlViewData.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/PortBlocks.h"

namespace app {
namespace {

enum DemoType : int {
  kFader = 20,
  kLevelMeter = 31,
  kNotePitch = 50,
  kGate = 52,
  kOnVelocity = 55,
  kAdder = 110,
  kMultiplier = 111,
  kSawtooth = 170,
  kPulse = 187,
  kAdsr = 272,
  kTwoPole = 303,
  kFourPoleFreq = 308,
  kSlewLimiter = 372,
  kVoiceCombiner = 442,
};

// A fader with its range and value (quantised to `step`).
TSModul* AddFader(TSModul* parent, const char* name, float from, float to, double step, float value) {
  TSModul* f = AddModule(parent, kFader, false);
  f->mName = name;
  TCtrlParam* c = f->mpCtrlParam;
  if (c == nullptr) throw std::runtime_error("the demo's faders need the control subsystem");
  // The range first: the step size divides it into steps, and the fader's positions are those
  // steps (one Up is one step).
  c->SetFrom(from);
  c->SetTo(to);
  c->SetStepSize(step);
  c->mSteps = c->GetStepCount();
  c->mPos = c->StepToPosition(static_cast<int32_t>(std::lround((value - from) / step)));
  c->mDefaultPos = c->mPos;
  return f;
}

// The fader's place on panel A and panel B: the `column`-th upright fader of a row.
void PlaceFader(TSModul* fader, int column) {
  const int left = 8 + column * kPanelColumnWidth;
  for (int panel : {1, 2}) {
    if (CtrlViewData* d = ViewDataOf(fader, panel)) d->SetRect(TRect(left, 8, left + 24, 132), false);
  }
}

}  // namespace

// A new module of the type inserted as the last child of parent: a fresh module id, the ports
// and control parameters its type owns (control ids from the ensemble's counter), registered with
// the instrument it joins.
TSModul* NewChild(TSModul* parent, int type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  if (m == nullptr || parent->InsertChild(m) < 0) {
    delete m;
    throw std::runtime_error("cannot create a module of type " + std::to_string(type));
  }
  return m;
}

// NewChild in audio or event mode; with inputs > 0 a growing type gets growing groups until it
// has that many inputs.
TSModul* AddModule(TSModul* parent, int type, bool audio, int inputs) {
  TSModul* m = NewChild(parent, type);
  for (int guard = 0; m->mNumInPorts < inputs && guard < inputs; ++guard)
    RunCommandDirect(PortBlockCreateCommand::ForNewGroup(m, 1));
  if (m->mNumInPorts < inputs) throw std::runtime_error("cannot grow a module's inputs");
  m->mSignalMode = audio ? kSignalAudio : kSignalEvent;
  if (ModuleDefinition* def = m->GetDefinition()) def->SetSignalMode(m, audio);
  return m;
}

TSModul* AddNotePitch(TSModul* parent) {
  TSModul* pitch = AddModule(parent, kNotePitch, false);
  if (TCtrlParam* c = pitch->mpCtrlParam) {
    // The note number itself, in semitones.
    c->mMidiLow = 0;
    c->mSteps = 127;
    c->SetStepSize(1.0);
    c->SetFrom(0.0f);
    c->SetTo(127.0f);
  }
  return pitch;
}

bool Wire(TSModul* from, int out, TSModul* to, int in) {
  return from != nullptr && to != nullptr && to->mppInPort[in]->Connect(from->mppOutPort[out]) == 0;
}

namespace {

// The note's pitch (the note number in semitones), gate and on-velocity.
struct NoteSources {
  TSModul* pitch;
  TSModul* gate;
  TSModul* velocity;
};
NoteSources AddNoteSources(TSModul* ins) {
  return {AddNotePitch(ins), AddModule(ins, kGate, false), AddModule(ins, kOnVelocity, false)};
}

// The envelope time and level faders (times as 20 log10(ms)), and an ADSR wired to them and gated.
struct EnvelopeFaders {
  TSModul* attack;
  TSModul* decay;
  TSModul* sustain;
  TSModul* release;
};
EnvelopeFaders AddEnvelopeFaders(TSModul* ins) {
  EnvelopeFaders f;
  f.attack = AddFader(ins, "Attack", 0.0f, 80.0f, 0.5, 20.0f);      // 10 ms
  f.decay = AddFader(ins, "Decay", 0.0f, 80.0f, 0.5, 52.0f);        // ~400 ms
  f.sustain = AddFader(ins, "Sustain", 0.0f, 1.0f, 0.01, 0.6f);
  f.release = AddFader(ins, "Release", 0.0f, 80.0f, 0.5, 40.0f);    // 100 ms
  return f;
}
void WireEnvelope(TSModul* env, TSModul* gate, const EnvelopeFaders& f) {
  Wire(gate, 0, env, 0);
  Wire(f.attack, 0, env, 1);
  Wire(f.decay, 0, env, 2);
  Wire(f.sustain, 0, env, 3);
  Wire(f.release, 0, env, 4);
}

// A new instrument of `voices` voices under the root with one output port, the mono audio sum
// of the voices, stood for by an Out terminal.
TSModul* NewInstrument(TSModul* root, const char* name, int voices) {
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = name;
  ins->mpInstr->SetVoiceCounts(voices, 1, 1);
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;
  return ins;
}

// The Out terminal of the instrument's port 0, fed by `from`.
void AddOutTerminal(TSModul* ins, TSModul* from, int out) {
  TSModul* terminal = AddModule(ins, kTypeOut, true);
  terminal->mTerminalIndex = 0;
  Wire(from, out, terminal, 0);
}

}  // namespace

TSModul* BuildDemoEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, "Demo Synth", kDemoVoices);

  // Panel controls (pitches in semitones, 69 = 440 Hz; times as 20 log10(ms); amounts in Hz).
  TSModul* cutoff = AddFader(ins, "Cutoff", 30.0f, 120.0f, 0.5, 72.0f);
  TSModul* reso = AddFader(ins, "Resonance", 0.0f, 0.95f, 0.01, 0.3f);
  TSModul* envAmount = AddFader(ins, "Env Amount", 0.0f, 6000.0f, 50.0, 2500.0f);
  const EnvelopeFaders times = AddEnvelopeFaders(ins);
  TSModul* detune = AddFader(ins, "Detune", 0.0f, 1.0f, 0.01, 0.02f);

  // MIDI note sources.
  const NoteSources note = AddNoteSources(ins);
  TSModul* pitch = note.pitch;
  TSModul* velocity = note.velocity;

  // Envelopes, both gated by the note.
  TSModul* ampEnv = AddModule(ins, kAdsr, false);
  TSModul* filterEnv = AddModule(ins, kAdsr, false);
  for (TSModul* env : {ampEnv, filterEnv}) WireEnvelope(env, note.gate, times);

  // Oscillators: the second detuned upwards.
  TSModul* pitch2 = AddModule(ins, kAdder, false, 2);
  Wire(pitch, 0, pitch2, 0);
  Wire(detune, 0, pitch2, 1);
  TSModul* level = AddModule(ins, kMultiplier, true, 2);  // envelope x velocity
  Wire(ampEnv, 0, level, 0);
  Wire(velocity, 0, level, 1);
  TSModul* saw1 = AddModule(ins, kSawtooth, true);
  TSModul* saw2 = AddModule(ins, kSawtooth, true);
  Wire(pitch, 0, saw1, 0);
  Wire(pitch2, 0, saw2, 0);
  Wire(level, 0, saw1, 1);
  Wire(level, 0, saw2, 1);
  TSModul* mix = AddModule(ins, kAdder, true, 2);
  Wire(saw1, 0, mix, 0);
  Wire(saw2, 0, mix, 1);

  // Filter: cutoff from the fader, opened by the filter envelope (Hz added to it).
  TSModul* sweep = AddModule(ins, kMultiplier, true, 2);
  Wire(filterEnv, 0, sweep, 0);
  Wire(envAmount, 0, sweep, 1);
  TSModul* filter = AddModule(ins, kFourPoleFreq, true);
  Wire(cutoff, 0, filter, 0);
  Wire(sweep, 0, filter, 1);
  Wire(reso, 0, filter, 2);
  Wire(mix, 0, filter, 3);

  // The voices into one, out of the instrument; the volume at the ensemble level.
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  Wire(filter, 5, comb, 0);  // four-pole low-pass
  AddOutTerminal(ins, comb, 0);
  TSModul* volume = AddFader(root, "Volume", 0.0f, 1.0f, 0.01, 0.35f);
  // The instrument's faders in one row on its panels, the volume on the root panel.
  int column = 0;
  for (TSModul* f : {cutoff, reso, envAmount, times.attack, times.decay, times.sustain, times.release, detune})
    PlaceFader(f, column++);
  PlaceFader(volume, 0);
  // Volume moves in steps of 0.01: a slew limiter lets the gain follow at most 20 per second
  // (a full sweep in 50 ms), so a drag does not click at every step. Its rate comes from a fader
  // kept off the panels.
  TSModul* smoothing = AddFader(root, "Vol Slew", 0.0f, 100.0f, 1.0, 20.0f);
  for (int panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(smoothing, panel)) d->SetVisible(false);
  TSModul* slew = AddModule(root, kSlewLimiter, true);
  slew->mName = "Vol Smooth";
  Wire(smoothing, 0, slew, 0);  // Up
  Wire(smoothing, 0, slew, 1);  // Down
  Wire(volume, 0, slew, 2);     // In
  TSModul* gain = AddModule(root, kMultiplier, true, 2);
  Wire(ins, 0, gain, 0);
  Wire(slew, 0, gain, 1);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  Wire(gain, 0, aout, 0);
  Wire(gain, 0, aout, 1);
  // The level after Volume on the root panel, beside the fader.
  TSModul* meter = AddModule(root, kLevelMeter, true);
  meter->mName = "Lvl";
  meter->SetCtrlFrom(-60.0f);
  meter->SetCtrlTo(0.0f);
  Wire(gain, 0, meter, 0);
  for (int panel : {1, 2}) {
    if (CtrlViewData* d = ViewDataOf(meter, panel)) {
      const TPoint size = d->GetSize();
      d->SetRect(TRect(8 + kPanelColumnWidth, 8, 8 + kPanelColumnWidth + size.mX + 4, 8 + size.mY + 4), false);
      d->SetVisible(true);
    }
  }
  // The demo opens to be played (its panels are locked, so a drag moves a fader, not its view)
  // and is not protected, so snapshots can be stored on it.
  ensemble.SetProtectedFlag(0);
  ensemble.SetPanelLock(1);
  ins->mpInstr->SetPanelLock(1);
  UseSharedPanelColour(root);
  return ins;
}

void UseSharedPanelColour(TSModul* root) {
  root->Walk([root](TSModul* m) {
    if (m->mpInstr != nullptr && (m->mOwnsInstr || m == root)) {
      m->mpInstr->SetColour(0, GetPanelColorSetting());
      m->mpInstr->DerivePanelColours();
    }
    return true;
  });
}

TSModul* BuildPolyBenchEnsemble(TEnsemble& ensemble, int voices) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, "Bench Voice", voices);
  TSModul* cutoff = AddFader(ins, "Cutoff", 30.0f, 120.0f, 0.5, 84.0f);
  TSModul* reso = AddFader(ins, "Resonance", 0.0f, 0.95f, 0.01, 0.3f);
  const EnvelopeFaders times = AddEnvelopeFaders(ins);
  const NoteSources note = AddNoteSources(ins);
  TSModul* saw = AddModule(ins, kSawtooth, true);
  TSModul* pulse = AddModule(ins, kPulse, true);
  for (TSModul* osc : {saw, pulse}) {
    Wire(note.pitch, 0, osc, 0);
    Wire(note.velocity, 0, osc, 1);
  }
  TSModul* mix = AddModule(ins, kAdder, true, 2);
  Wire(saw, 0, mix, 0);
  Wire(pulse, 0, mix, 1);
  TSModul* filter = AddModule(ins, kTwoPole, true);
  Wire(cutoff, 0, filter, 0);
  Wire(reso, 0, filter, 1);
  Wire(mix, 0, filter, 2);
  TSModul* env = AddModule(ins, kAdsr, true);
  WireEnvelope(env, note.gate, times);
  TSModul* gain = AddModule(ins, kMultiplier, true, 2);
  Wire(filter, 2, gain, 0);  // low-pass
  Wire(env, 0, gain, 1);
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  Wire(gain, 0, comb, 0);
  AddOutTerminal(ins, comb, 0);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  Wire(ins, 0, aout, 0);
  Wire(ins, 0, aout, 1);
  return ins;
}

TSModul* BuildRoadBenchEnsemble(TEnsemble& ensemble, int voices) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  if (voices <= 0) return nullptr;
  TSModul* ins = NewInstrument(root, "Road Voice", voices);
  TSModul* cutoff = AddFader(ins, "Cutoff", 30.0f, 120.0f, 0.5, 84.0f);
  TSModul* reso = AddFader(ins, "Resonance", 0.0f, 0.95f, 0.01, 0.6f);
  TSModul* detune = AddFader(ins, "Detune", 0.0f, 1.0f, 0.01, 0.07f);
  TSModul* level = AddFader(ins, "Gain", 0.0f, 1.0f, 0.01, 0.5f);
  const NoteSources note = AddNoteSources(ins);
  TSModul* pitch2 = AddModule(ins, kAdder, false, 2);
  Wire(note.pitch, 0, pitch2, 0);
  Wire(detune, 0, pitch2, 1);
  TSModul* saw1 = AddModule(ins, kSawtooth, true);
  TSModul* saw2 = AddModule(ins, kSawtooth, true);
  Wire(note.pitch, 0, saw1, 0);
  Wire(pitch2, 0, saw2, 0);
  for (TSModul* saw : {saw1, saw2}) Wire(note.velocity, 0, saw, 1);
  TSModul* mix = AddModule(ins, kAdder, true, 2);
  Wire(saw1, 0, mix, 0);
  Wire(saw2, 0, mix, 1);
  TSModul* filter = AddModule(ins, kTwoPole, true);
  Wire(cutoff, 0, filter, 0);
  Wire(reso, 0, filter, 1);
  Wire(mix, 0, filter, 2);
  TSModul* gain = AddModule(ins, kMultiplier, true, 2);
  Wire(filter, 2, gain, 0);  // low-pass
  Wire(level, 0, gain, 1);
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  Wire(gain, 0, comb, 0);
  AddOutTerminal(ins, comb, 0);
  Wire(ins, 0, aout, 0);
  Wire(ins, 0, aout, 1);
  return ins;
}

}  // namespace app
