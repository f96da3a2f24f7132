// Sampler and Sampler FM.
#include "kernels/sample/SamplerKernels.h"

#include <bit>

#include "engine/EventRoutines.h"
#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = SamplerCells;
using namespace player;


// Sends kLng through event output 0 of the owning memory, as float bits. The poly form addresses
// the voice number SamplerInitVoice stored in the record; until that call has set an owner,
// nothing is sent.
template <bool One>
void SendLength(const Record<One>& r) {
  auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem);
  if (owner == nullptr) return;
  events::SendEventBits(owner, 0, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(r.F(C::kLng)));
}

// Starts a voice for both types: it picks the zone from the stored pitch and the new velocity,
// captures the old output, sets up the loop and then starts the player. `fm` adds the length event
// and the start offset.
template <bool One>
void Trigger(TModulMem* mem, int32_t voice, uint32_t bits, bool fm) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  const float value = std::bit_cast<float>(bits);
  // Written as a negation so that NaN is dropped along with zero and negative values; these leave
  // a sounding voice as it is.
  if (!(value > 0.0f)) return;
  const Record<One> r(mem, voice);
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // Truncates, so 0.5 gives 63 and 1.0 gives 127. Nothing limits it to 127 here: 2.0 gives 254,
  // which only a zone with such a range would match.
  const int32_t velocity = SaturatingInt(static_cast<double>(value) * 127.0);
  p.SetI(kVelocity, velocity);
  TAudioFileMapEntry* entry = p.ZoneEntry(SaturatingInt(p.F(kPitch)), velocity);
  if (fm) SamplerFmSetZone(r, entry);
  else SamplerSetZone(r, entry);
  ZoneInfo info;
  // What the player holds after the zone set-up decides, not the entry just looked up. Without a
  // playable entry the gate, held values and position are left alone, though velocity and zone
  // have already changed.
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) return;
  p.F(kGate) = value;
  if (TAudioFileMap* map = p.Map()) GetSampleZones().SetCurrentEntry(map, p.Entry());
  if (TSModul* module = p.Module()) module->NotifyMapEditor();
  // The last output becomes the held value, which RenderVoice adds to the new sound and lets
  // decay. A retrigger thus carries on from the old level instead of jumping.
  p.F(kHeldL) = p.F(kOutL);
  p.F(kHeldR) = p.F(kOutR);
  // The sample's own loop (the whole sample without one).
  p.SetUpLoop(nullptr, nullptr, false);
  // Sampler FM reads its St input as milliseconds: 10 ms at 44.1 frames per ms starts at frame
  // 441. The plain Sampler starts at frame 0.
  p.StartAt(fm ? static_cast<double>(r.InFloat(C::kInSt)) * static_cast<double>(p.F(kFramesPerMs)) : 0.0);
}

// Computes one tick of one voice. The sample is read before the position moves, so the first tick
// after a start sounds the start position itself. Both outputs get the same value because only
// channel 0 is read.
template <bool Fm, int Quality, bool One>
inline void RenderVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  const float held = DecayHeld(p.F(kHeldL));
  p.F(kHeldL) = held;
  p.F(kHeldR) = held;
  // Direction 0 means the player is stopped: the held value alone goes out and keeps fading, and
  // neither the sample nor the inputs are read.
  if (p.I(kDirection) == 0) {
    p.F(kOutL) = held;
    p.F(kOutR) = held;
    return;
  }
  const float* d = r.template Ptr<const float>(C::kData);
  const double s = ReadSample<Quality>(d, p.I(kPosition), p.F(kFraction));
  // Input A scales only the sample; the held remainder fades at its own pace whatever A does.
  const float out = static_cast<float>(static_cast<double>(r.InFloat(C::kInA)) * s + held);
  p.F(kOutL) = out;
  p.F(kOutR) = out;
  double step = p.F(kIncrement);
  // F is added to the pitch frequency in Hz before scaling, so modulation is linear. With 440 Hz,
  // F = 440 and a rate of 1/440 the step is 2 frames; an F below -440 turns the step negative.
  if constexpr (Fm) step = (static_cast<double>(p.F(kPitchFreq)) + r.InFloat(C::kInF)) * p.F(kSignedRate);
  p.F(kFraction) = static_cast<float>(static_cast<double>(p.F(kFraction)) + static_cast<float>(step));
  // The fraction may have left the range 0 to 1 by now, so LoopStep has to follow every advance
  // before the next read.
  p.LoopStep(nullptr, nullptr, p.F(kFraction));
}

template <bool One>
void PolySetUpOf(TModulMem* mem, TSModul* module, int32_t voice, bool fm) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  const Record<One> r(mem, voice);
  if (fm) SamplerFmInitVoice(r, module);
  else SamplerInitVoice(r, module);
}

// The set-up table takes plain function pointers, so these wrappers fix the voice form and the
// `fm` flag; the mono ones pass voice 0.
void SamplerSetUpPoly(TModulMem* mem, TSModul* m, int32_t v) { PolySetUpOf<false>(mem, m, v, false); }
void SamplerSetUpMono(TModulMem* mem, TSModul* m) { PolySetUpOf<true>(mem, m, 0, false); }
void SamplerFmSetUpPoly(TModulMem* mem, TSModul* m, int32_t v) { PolySetUpOf<false>(mem, m, v, true); }
void SamplerFmSetUpMono(TModulMem* mem, TSModul* m) { PolySetUpOf<true>(mem, m, 0, true); }

// The same kernel goes into all four map-kind and F combinations, because the selector indexes by
// both. Leaving one empty would give a module with a stereo map no kernel.
template <bool Fm, int Quality>
void RegisterQuality(int32_t type) {
  for (bool stereo : {false, true})
    for (bool f : {false, true})
      RegisterSampleKernel(type, KernelKey{Quality, stereo, f}, &SamplerKernel<Fm, Quality, false>,
                           &SamplerKernel<Fm, Quality, true>);
}

}  // namespace

// The player takes the entry first, since the data pointer is then derived from the entry it
// holds. The const_cast only fits the side table's void* slot; the kernel reads the data as const.
template <bool One>
void SamplerSetZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  PlayerOf<C>(r).SetLoopZone(entry);
  r.P(C::kData) = const_cast<float*>(SampleDataPointer<One>(PlayerOf<C>(r).Entry(), 0, 0));
}

// Without a playable entry kLng keeps its last value and no event goes out. Otherwise the length
// is sent on each call, even if unchanged.
template <bool One>
void SamplerFmSetZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  SamplerSetZone(r, entry);
  ZoneInfo info;
  TAudioFileMapEntry* playing = PlayerOf<C>(r).Entry();
  if (playing == nullptr || !GetSampleZones().Describe(playing, &info)) return;
  r.F(C::kLng) = info.lengthMs;
  SendLength(r);
}

// Uses the pitch and velocity already in the record, so a new set-up looks for the zone of the
// last note. The owner memory must be stored here before Sampler FM can send its length.
template <bool One>
void SamplerInitVoice(const Record<One>& r, TSModul* module) {
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, r.Voice());
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.AttachLoopModule(module);
  SamplerSetZone(r, p.ZoneEntry(SaturatingInt(p.F(kPitch)), p.I(kVelocity)));
}

// The zone is set a second time on purpose of the length: SamplerInitVoice sets it without
// sending, and SamplerFmSetZone stores and sends kLng.
template <bool One>
void SamplerFmInitVoice(const Record<One>& r, TSModul* module) {
  SamplerInitVoice(r, module);
  const SamplePlayer<One> p = PlayerOf<C>(r);
  SamplerFmSetZone(r, p.ZoneEntry(SaturatingInt(p.F(kPitch)), p.I(kVelocity)));
}

// Passes the pitch to the player only; choosing a zone by pitch is left to Trigger and the voice
// set-ups.
template <bool One>
void SamplerPitchHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  PlayerOf<C>(Record<One>(mem, voice)).SetPitch(std::bit_cast<float>(bits));
}

template <bool One>
void SamplerTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  Trigger<One>(mem, voice, bits, false);
}

template <bool One>
void SamplerFmTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  Trigger<One>(mem, voice, bits, true);
}

// Type, quality and voice form are template parameters, so the voice loop does not test them at
// run time.
template <bool Fm, int Quality, bool One>
void SamplerKernel(TModulMem* mem) {
  ForEachVoice<One>(mem, [](const Record<One>& r) { RenderVoice<Fm, Quality, One>(r); });
}

// Both types share one record layout, hence the same pointer cells. They also share the pitch
// routine, while each has its own trigger routine because only Sampler FM sends a length and reads
// St.
void RegisterSamplerFamily() {
  for (int32_t type : {kTypeSampler, kTypeSamplerFm})
    RegisterPointerCells(type, kSamplerPointerCells.data(), static_cast<int32_t>(kSamplerPointerCells.size()));
  RegisterQuality<false, 0>(kTypeSampler);
  RegisterQuality<false, 1>(kTypeSampler);
  RegisterQuality<false, 2>(kTypeSampler);
  RegisterQuality<true, 0>(kTypeSamplerFm);
  RegisterQuality<true, 1>(kTypeSamplerFm);
  RegisterQuality<true, 2>(kTypeSamplerFm);
  RegisterSampleEventRoutine(kRoutineSamplerPitch, &SamplerPitchHandler<false>, &SamplerPitchHandler<true>);
  RegisterSampleEventRoutine(kRoutineSamplerTrig, &SamplerTrigHandler<false>, &SamplerTrigHandler<true>);
  RegisterSampleEventRoutine(kRoutineSamplerFmTrig, &SamplerFmTrigHandler<false>, &SamplerFmTrigHandler<true>);
  RegisterSampleVoiceSetUp(kTypeSampler, &SamplerSetUpPoly, &SamplerSetUpMono);
  RegisterSampleVoiceSetUp(kTypeSamplerFm, &SamplerFmSetUpPoly, &SamplerFmSetUpMono);
}

// The templates are defined in this source file, so users of the header link against these
// instances. SamplerKernel is not listed: its twelve forms arise where RegisterQuality takes their
// addresses.
#define QB_SAMPLER_FORMS(One)                                                        \
  template void SamplerSetZone<One>(const Record<One>&, TAudioFileMapEntry*);        \
  template void SamplerFmSetZone<One>(const Record<One>&, TAudioFileMapEntry*);      \
  template void SamplerInitVoice<One>(const Record<One>&, TSModul*);                 \
  template void SamplerFmInitVoice<One>(const Record<One>&, TSModul*);               \
  template void SamplerPitchHandler<One>(TModulMem*, int32_t, uint32_t);             \
  template void SamplerTrigHandler<One>(TModulMem*, int32_t, uint32_t);              \
  template void SamplerFmTrigHandler<One>(TModulMem*, int32_t, uint32_t);
QB_SAMPLER_FORMS(true)
QB_SAMPLER_FORMS(false)
#undef QB_SAMPLER_FORMS

}  // namespace sample
