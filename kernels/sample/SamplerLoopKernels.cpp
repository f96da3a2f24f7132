// Sampler Loop.
#include "kernels/sample/SamplerLoopKernels.h"

#include <bit>
#include <cmath>

#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = SamplerLoopVoiceState;
using namespace player;

// Restarts the voice. The last output moves into the held value, so the new note begins on top of
// its fade. The loop must be set before StartAt, because a start beyond the loop end is moved to
// the loop start. St is in ms and is turned into frames here.
template <bool One>
void Start(const Record<One>& r, const SamplePlayer<One>& p) {
  p.F(kHeldL) = p.F(kOutL);
  p.F(kHeldR) = p.F(kOutR);
  p.SetUpLoop(InputOf(r, C::kInLS), InputOf(r, C::kInLL), false);
  p.StartAt(static_cast<double>(r.InFloat(C::kInSt)) * static_cast<double>(p.F(kFramesPerMs)));
}

// One tick of one voice: decay the held value, read at the current position, then step. The read
// uses the position from before the step, so a new note sounds its start frame first.
template <bool Stereo, bool Fm, int Quality, bool One>
inline void RenderVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // Decays before the direction is tested, so the fade goes on after the voice has stopped.
  const float heldL = DecayHeld(p.F(kHeldL));
  const float heldR = Stereo ? DecayHeld(p.F(kHeldR)) : heldL;
  p.F(kHeldL) = heldL;
  p.F(kHeldR) = heldR;
  if (p.I(kDirection) == 0) {
    p.F(kOutL) = heldL;
    p.F(kOutR) = heldR;
    return;
  }
  const int32_t i = p.I(kPosition);
  const float f = p.F(kFraction);
  const double a = r.InFloat(C::kInA);
  const float outL = static_cast<float>(a * ReadSample<Quality>(r.template Ptr<const float>(C::kDataL), i, f) + heldL);
  p.F(kOutL) = outL;
  if constexpr (Stereo) {
    p.F(kOutR) = static_cast<float>(a * ReadSample<Quality>(r.template Ptr<const float>(C::kDataR), i, f) + heldR);
  } else {
    p.F(kOutR) = outL;
  }
  double step = p.F(kIncrement);
  // F is added to the pitch's frequency before scaling, so it shifts linearly: an F that cancels
  // the frequency gives a step of 0, and a more negative one turns the motion round.
  if constexpr (Fm) step = (static_cast<double>(p.F(kPitchFreq)) + r.InFloat(C::kInF)) * p.F(kSignedRate);
  // Added in double, 0.5 + 0.49999998 stays below 1 and moves no frame; rounded to float it
  // becomes 1.0 and moves one.
  const double sum = static_cast<double>(f) + step;
  // The one-voice form takes the whole frames from the unrounded sum, the other from the
  // stored fraction.
  const double moved = One ? sum : static_cast<double>(static_cast<float>(sum));
  // Passes the current LS and LL on every tick, so that a changed loop can be taken over at the
  // next wrap.
  p.LoopStep(InputOf(r, C::kInLS), InputOf(r, C::kInLL), moved);
}

template <bool One>
void SetUpPoly(TModulMem* mem, TSModul* module, int32_t voice) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  SamplerLoopInitVoice(Record<One>(mem, voice), module);
}
// Gives the one-voice form the signature without a voice index that the registration expects; the
// voice is always 0.
void SetUpMono(TModulMem* mem, TSModul* module) { SetUpPoly<true>(mem, module, 0); }

// Registers the qualities 0, 1 and 2 for one map kind and F setting. The form for several voices
// comes first in each call, then the one-voice form.
template <bool Stereo, bool Fm>
void RegisterRow() {
  const KernelKey none{0, Stereo, Fm}, linear{1, Stereo, Fm}, cubic{2, Stereo, Fm};
  RegisterSampleKernel(kTypeSamplerLoop, none, &SamplerLoopKernel<Stereo, Fm, 0, false>,
                       &SamplerLoopKernel<Stereo, Fm, 0, true>);
  RegisterSampleKernel(kTypeSamplerLoop, linear, &SamplerLoopKernel<Stereo, Fm, 1, false>,
                       &SamplerLoopKernel<Stereo, Fm, 1, true>);
  RegisterSampleKernel(kTypeSamplerLoop, cubic, &SamplerLoopKernel<Stereo, Fm, 2, false>,
                       &SamplerLoopKernel<Stereo, Fm, 2, true>);
}

}  // namespace

// Changes the entry and everything derived from it. The data pointers are fetched again even for a
// null entry, since RenderVoice reads through them. Without a described entry the function returns
// early, so kLng keeps the last length and nothing is sent.
template <bool One>
void SamplerLoopSetZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.SetLoopZone(entry);
  r.P(C::kDataL) = const_cast<float*>(SampleDataPointer<One>(p.Entry(), 0, 0));
  r.P(C::kDataR) = const_cast<float*>(SampleDataPointer<One>(p.Entry(), 1, 0));
  ZoneInfo info;
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) return;
  r.F(C::kLng) = info.lengthMs;
  // The owner is null when the voice was set up without a module, and then the length is stored
  // but not sent.
  if (auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem))
    events::SendEventBits(owner, 0, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(r.F(C::kLng)));
}

// The owner and voice cells must be written before SamplerLoopSetZone, which uses both to send the
// length. The key and velocity of the last selection survive in the record, so a new set-up looks
// up the same zone again.
template <bool One>
void SamplerLoopInitVoice(const Record<One>& r, TSModul* module) {
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, One ? 0 : r.Voice());
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.AttachLoopModule(module);
  SamplerLoopSetZone(r, p.ZoneEntry(SaturatingInt(r.F(C::kSelKey)), SaturatingInt(r.F(C::kSelVelocity))));
}

template <bool One>
void SamplerLoopGateHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  const Record<One> r(mem, One ? 0 : voice);
  const SamplePlayer<One> p = PlayerOf<C>(r);
  const float g = std::bit_cast<float>(bits);
  // False for NaN as well as for zero and negative gates, so all of these count as a release.
  const bool on = static_cast<double>(g) > 0.0;
  if (on) {
    const float key = static_cast<float>(
        SaturatingInt(InputConnected(mem, C::kInSel) ? r.InFloat(C::kInSel) : p.F(kPitch)));
    // The fraction is cut off: a gate of 0.5 gives 63.5 and so 63.
    const float velocity = static_cast<float>(SaturatingInt(127.0 * static_cast<double>(g)));
    // The zone is looked up only when key or velocity has changed, so a repeated note restarts
    // without sending its length again.
    if (key != r.F(C::kSelKey) || velocity != r.F(C::kSelVelocity)) {
      r.F(C::kSelKey) = key;
      r.F(C::kSelVelocity) = velocity;
      SamplerLoopSetZone(r, p.ZoneEntry(static_cast<int32_t>(key), static_cast<int32_t>(velocity)));
    }
  }
  // Without a zone neither the gate is stored nor a start made.
  if (p.Entry() == nullptr) return;
  p.F(kGate) = g;
  if (on) {
    Start(r, p);
    if (TAudioFileMap* map = p.Map()) GetSampleZones().SetCurrentEntry(map, p.Entry());
    if (TSModul* module = p.Module()) module->NotifyMapEditor();
  } else if (!(p.I(kLoopOn) != 0 && p.I(kLoopInRelease) != 0)) {
    // Release without a release loop: the range opens to the whole sample, so the voice leaves the
    // loop and runs on to the last frame. For 3000 frames the end is 2999.
    p.SetI(kLoopStart, 0);
    p.SetI(kLoopEnd, p.I(kFrameCount) - 1);
  }
}

template <bool Stereo, bool Fm, int Quality, bool One>
void SamplerLoopKernel(TModulMem* mem) {
  ForEachVoice<One>(mem, [](const Record<One>& r) { RenderVoice<Stereo, Fm, Quality, One>(r); });
}

void RegisterSamplerLoopFamily() {
  RegisterPointerCells(kTypeSamplerLoop, kSamplerLoopPointerCells.data(),
                       static_cast<int32_t>(kSamplerLoopPointerCells.size()));
  RegisterRow<false, false>();
  RegisterRow<true, false>();
  RegisterRow<false, true>();
  RegisterRow<true, true>();
  RegisterSampleEventRoutine(kRoutineSamplerLoopGate, &SamplerLoopGateHandler<false>, &SamplerLoopGateHandler<true>);
  RegisterSampleVoiceSetUp(kTypeSamplerLoop, &SetUpPoly<false>, &SetUpMono);
}

// The templates are defined in this source file, so both voice forms are instantiated here for
// callers that see only the declarations.
#define QB_SAMPLER_LOOP_FORMS(One)                                                \
  template void SamplerLoopSetZone<One>(const Record<One>&, TAudioFileMapEntry*); \
  template void SamplerLoopInitVoice<One>(const Record<One>&, TSModul*);          \
  template void SamplerLoopGateHandler<One>(TModulMem*, int32_t, uint32_t);
QB_SAMPLER_LOOP_FORMS(true)
QB_SAMPLER_LOOP_FORMS(false)
#undef QB_SAMPLER_LOOP_FORMS

}  // namespace sample
