// Delay ensembles built module by module through the structure API.
#include "tools/make_sample_ensembles/DelayEnsembles.h"

#include <stdexcept>

#include "audiofiles/AudioFileMap.h"
#include "qb/FileName.h"
#include "structure/ModuleFlags.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/PortBlocks.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace app {
namespace {

// Module type numbers for AddModule. The enum is unscoped, so its values pass as the plain int
// that AddDelay takes.
enum Type : int {
  kGate = 52,
  kOnVelocity = 55,
  kImpulse = 193,
  kSampler = 220,
  kSingleDelay = 340,
  kDiffuserDelay = 342,
  kGrainDelay = 343,
  kCloudDelay = 344,
  kVoiceCombiner = 442,
};

// Turns the false of a failed Wire into an exception, so a wrong port number stops the build
// instead of leaving a silent gap in the ensemble.
void Connect(TSModul* from, int out, TSModul* to, int in) {
  if (!Wire(from, out, to, in)) throw std::runtime_error("cannot wire");
}

// An instrument of one voice with `outputs` audio outputs, each played by an Audio Out channel.
TSModul* NewInstrument(TSModul* root, const char* name, int outputs) {
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = name;
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  // The ports have to be there before the loop sets their state and wires them.
  InsertPortRange(ins, 0, 0, 0, outputs);
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  for (int k = 0; k < outputs; ++k) {
    ins->mppOutPort[k]->mState = kMonoAudio;
    Connect(ins, k, aout, k);
  }
  // A single output also feeds the second Audio Out input, so both channels carry it; with two
  // outputs the loop has already wired that input.
  if (outputs == 1) Connect(ins, 0, aout, 1);
  return ins;
}

// `signal` output `output` into instrument output `index` through a voice combiner.
void Play(TSModul* ins, TSModul* signal, int output, int index, const char* name) {
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  comb->mName = name;
  Connect(signal, output, comb, 0);
  TSModul* out = AddModule(ins, kTypeOut, true);
  // The index must be below the number of outputs given to NewInstrument, as it picks one of those
  // ports.
  out->mTerminalIndex = index;
  Connect(comb, 0, out, 0);
}

TSModul* AddDelay(TSModul* ins, int type, const char* name, int quality) {
  TSModul* d = AddModule(ins, type, true);
  d->mName = name;
  d->SetModeBits(quality, false);
  return d;
}

}  // namespace

// One impulse drives four delays at once. Instrument output 0 carries the first single delay and
// output 1 the impulse itself, so a render holds the delayed and the undelayed signal side by
// side.
TSModul* BuildDelaysEnsemble(TEnsemble& ensemble) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, "Delays", 2);
  TSModul* impulse = AddModule(ins, kImpulse, true);
  Connect(AddNotePitch(ins), 0, impulse, 0);
  Connect(AddLevel(ins, "Level", 1.0f, kImpulseLevel), 0, impulse, 1);
  // The two differ only in name and mode bits, 0 and 1. They share the fader and the impulse, so
  // any difference between them comes from the mode.
  TSModul* single[2] = {AddDelay(ins, kSingleDelay, "Single Delay 0", 0), AddDelay(ins, kSingleDelay, "Single Delay 1", 1)};
  // The fader's top equals its value, so it stands at the end of its range; the other time faders
  // here are made the same way.
  TSModul* singleMs = AddLevel(ins, "Delay", kSingleDelayMs, kSingleDelayMs);
  for (TSModul* d : single) {
    Connect(singleMs, 0, d, 0);
    Connect(impulse, 0, d, 1);
  }
  TSModul* diffuser = AddDelay(ins, kDiffuserDelay, "Diffuser Delay", 0);
  Connect(AddLevel(ins, "Diffuser delay", kDiffuserDelayMs, kDiffuserDelayMs), 0, diffuser, 0);
  Connect(AddLevel(ins, "Diffusion", 1.0f, kDiffusion), 0, diffuser, 1);
  Connect(impulse, 0, diffuser, 2);
  TSModul* grains = AddDelay(ins, kGrainDelay, "Grain Delay", 0);
  // Port numbers differ by type: the delay time is input 1 here but input 0 on the single and
  // diffuser delays, and the impulse enters at 6 here, at 1 and 2 there.
  Connect(AddLevel(ins, "Grain delay", kGrainDelayMs, kGrainDelayMs), 0, grains, 1);
  Connect(impulse, 0, grains, 6);
  Play(ins, single[0], 0, 0, "Wet");
  Play(ins, impulse, 0, 1, "Dry");
  return ins;
}

TSModul* BuildEventDelayEnsemble(TEnsemble& ensemble, const std::string& wav) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, "Delayed notes", 1);
  TSModul* gate = AddModule(ins, kGate, false);
  // Added with false, unlike the delays made by AddDelay, because it passes the gate's events on
  // and not an audio signal. The sampler gets its gate only from this module, so the note starts
  // kEventDelayMs late.
  TSModul* delay = AddModule(ins, kSingleDelay, false);
  delay->mName = "Gate Delay";
  Connect(AddLevel(ins, "Delay", kEventDelayMs, kEventDelayMs), 0, delay, 0);
  Connect(gate, 0, delay, 1);
  TSModul* s = AddModule(ins, kSampler, true);
  s->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  // The null test has to come first, since the call goes through the map. Both ranges run from 0
  // to 127, so no note falls outside the mapped file.
  if (s->mpSampleMap == nullptr || s->mpSampleMap->AddAudioFileAt(VM::QB::FileName(wav), 0, 127, 0, 127, 60) == nullptr)
    throw std::runtime_error("cannot map " + wav);
  s->SetModeBits(0, false);
  Connect(AddNotePitch(ins), 0, s, 0);
  Connect(delay, 0, s, 1);
  Connect(AddLevel(ins, "Level", 1.0f, 1.0f), 0, s, 2);
  Play(ins, s, 0, 0, "Out");
  return ins;
}

TSModul* BuildCloudDelayEnsemble(TEnsemble& ensemble) {
  // Input ports of the Cloud Delay that are wired below; its other inputs stay unconnected.
  enum CloudInput { kFrz = 1, kDly = 6, kLen = 8, kAtt = 10, kDec = 11, kDist = 12, kIn = 17 };
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewInstrument(root, "Cloud", 2);
  TSModul* impulse = AddModule(ins, kImpulse, true);
  Connect(AddNotePitch(ins), 0, impulse, 0);
  Connect(AddLevel(ins, "Level", 1.0f, kImpulseLevel), 0, impulse, 1);
  TSModul* cloud = AddDelay(ins, kCloudDelay, "Cloud Delay", 0);
  Connect(AddLevel(ins, "Delay", kCloudDelayMs, kCloudDelayMs), 0, cloud, kDly);
  Connect(AddLevel(ins, "Length", kCloudGrainMs, kCloudGrainMs), 0, cloud, kLen);
  // Length and distance share one constant, so a grain begins where the one before it ends.
  // Changing only one of them would make grains overlap or leave gaps.
  Connect(AddLevel(ins, "Distance", kCloudGrainMs, kCloudGrainMs), 0, cloud, kDist);
  Connect(AddLevel(ins, "Attack", 1.0f, 0.0f), 0, cloud, kAtt);
  Connect(AddLevel(ins, "Decay", 1.0f, 0.0f), 0, cloud, kDec);
  Connect(impulse, 0, cloud, kIn);
  // The note's velocity goes through this delay before it reaches the freeze input, so the cloud
  // freezes kCloudFreezeMs after the note starts and has that long to take in the impulse.
  TSModul* freeze = AddModule(ins, kSingleDelay, false);
  freeze->mName = "Freeze Delay";
  Connect(AddLevel(ins, "Freeze after", kCloudFreezeMs, kCloudFreezeMs), 0, freeze, 0);
  Connect(AddModule(ins, kOnVelocity, false), 0, freeze, 1);
  Connect(freeze, 0, cloud, kFrz);
  // The same layout as in BuildDelaysEnsemble: the delayed signal on output 0, the impulse on
  // output 1.
  Play(ins, cloud, 0, 0, "Wet");
  Play(ins, impulse, 0, 1, "Dry");
  return ins;
}

}  // namespace app
