// Ensembles that play the delay modules: an impulse train through a Single Delay at two
// qualities, a Diffuser Delay and a Grain Delay; note gates delayed by a Single Delay at event
// rate before they trigger a Sampler; an impulse train through the grains of a Cloud Delay that
// later freezes.
#pragma once

#include <string>

class TEnsemble;
class TSModul;

namespace app {

// The entries of the ensemble list (SampleEnsembleKinds) that these builders make.
constexpr int kDelaysEnsembleType = 343;
constexpr int kEventDelayEnsembleType = 340;
constexpr int kCloudDelayEnsembleType = 344;

// The settings of delays.ens.
constexpr float kImpulseLevel = 0.5f;
constexpr float kSingleDelayMs = 10.0f;
constexpr float kDiffuserDelayMs = 1.0f;
constexpr float kDiffusion = 0.5f;
constexpr float kGrainDelayMs = 10.0f;

// One instrument of one voice: an Impulse on the note's pitch at kImpulseLevel feeds the
// delays, named "Single Delay 0" and "Single Delay 1" (the quality), "Diffuser Delay" and
// "Grain Delay". Voice combiner "Wet" takes Single Delay 0 into the instrument's output 1 (Audio
// Out 1), voice combiner "Dry" the impulse train into output 2 (Audio Out 2).
TSModul* BuildDelaysEnsemble(TEnsemble& ensemble);

// The delayed gate of the event-delay ensemble, in milliseconds.
constexpr float kEventDelayMs = 10.0f;
// One instrument of one voice: the note's gate goes through a Single Delay at event rate
// ("Gate Delay", kEventDelayMs) into the Trig of a Sampler (quality 0) playing `wav`
// (embedded) at the note's pitch; its output into Audio Out 1 and 2.
TSModul* BuildEventDelayEnsemble(TEnsemble& ensemble, const std::string& wav);

// The settings of clouddelay.ens: back-to-back rectangular grains without jitter, and the
// freeze a while after the first note.
constexpr float kCloudDelayMs = 10.0f;
constexpr float kCloudGrainMs = 100.0f;
constexpr float kCloudFreezeMs = 1000.0f;
// One instrument of one voice: an Impulse on the note's pitch at kImpulseLevel feeds the In of
// "Cloud Delay" (a new module's buffer, Dly kCloudDelayMs, Len and Dist kCloudGrainMs, Att and
// Dec 0); the note's on-velocity reaches its Frz through "Freeze Delay", a Single Delay at event
// rate of kCloudFreezeMs. Voice combiner "Wet" takes the Cloud Delay's L into Audio Out 1,
// voice combiner "Dry" the impulse train into Audio Out 2.
TSModul* BuildCloudDelayEnsemble(TEnsemble& ensemble);

}  // namespace app
