// Lookup.
#include "kernels/sample/LookupKernels.h"

#include <bit>

#include "engine/EventRoutines.h"
#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = LookupCells;

// Turns Pos into a frame index and a fraction, records both in the voice's cells, then reads the
// sample at the clamped index and scales it by A.
template <int Quality, bool Stereo, bool One>
inline void RenderVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // Pos is in ms: 10.5 ms at 44.1 frames per ms gives x = 463.05, so i is 463 and the fraction
  // about 0.05.
  const double x = static_cast<double>(r.InFloat(C::kInPos)) * static_cast<double>(p.F(player::kFramesPerMs));
  // A position beyond the int32 range (or NaN) saturates first, so the clamp below keeps every
  // read inside the sample and its margin.
  int32_t i = SaturatingInt(x);
  const float fraction = static_cast<float>(x - static_cast<double>(i));
  // Stored before the clamp, so LookupPosition also reports positions that lie outside the sample.
  r.SetI(C::kPosition, i);
  r.F(C::kFraction) = fraction;
  const int32_t frames = p.I(player::kFrameCount);
  // The upper bound must come first: with a frame count of 0, i becomes -1 here and the next test
  // lifts it to 0. In the other order it would stay -1.
  if (i >= frames) i = frames - 1;
  if (i < 0) i = 0;
  const double a = r.InFloat(C::kInA);
  const double left = a * ReadSample<Quality>(r.template Ptr<const float>(C::kData0), i, fraction);
  p.F(player::kOutL) = static_cast<float>(left);
  if constexpr (Stereo) {
    p.F(player::kOutR) = static_cast<float>(a * ReadSample<Quality>(r.template Ptr<const float>(C::kData1), i, fraction));
  } else {
    // Without a second channel to read, the right output repeats the left value and saves a table
    // read.
    p.F(player::kOutR) = static_cast<float>(left);
  }
}

template <bool One>
void SetUp(TModulMem* mem, TSModul* module, int32_t voice) {
  if (!Record<One>::Usable(mem, C::kFields, C::kOwnerMem)) return;
  if constexpr (!One) {
    if (voice < 0 || voice >= mem->Lanes()) return;
  }
  InitLookupVoice(Record<One>(mem, voice), module);
}

void SetUpPoly(TModulMem* mem, TSModul* m, int32_t v) { SetUp<false>(mem, m, v); }
void SetUpMono(TModulMem* mem, TSModul* m) { SetUp<true>(mem, m, 0); }

template <int Quality>
void RegisterQuality() {
  // The third key field makes no difference to Lookup, so both of its values get the same kernels.
  for (bool f : {false, true}) {
    RegisterSampleKernel(kTypeLookup, KernelKey{Quality, false, f}, &LookupKernel<false, Quality, false>,
                         &LookupKernel<false, Quality, true>);
    RegisterSampleKernel(kTypeLookup, KernelKey{Quality, true, f}, &LookupKernel<true, Quality, false>,
                         &LookupKernel<true, Quality, true>);
  }
}

}  // namespace

template <bool One>
void SetLookupZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  ZoneInfo info;
  const bool found = entry != nullptr && GetSampleZones().Describe(entry, &info);
  // An entry that Describe rejects is treated like a null one, so the player and the data pointers
  // below never mix two samples.
  p.SetEntry(found ? entry : nullptr, found ? &info : nullptr);
  const TAudioFileMapEntry* e = p.Entry();
  r.P(C::kData0) = const_cast<float*>(SampleDataPointer<One>(e, 0, 0));
  r.P(C::kData1) = const_cast<float*>(SampleDataPointer<One>(e, found && info.channels > 1 ? 1 : 0, 0));
  // Without a zone kLng keeps its last value and no event goes out, though the data pointers have
  // already been replaced.
  if (!found) return;
  r.F(C::kLng) = info.lengthMs;
  if (auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem))
    events::SendEventBits(owner, 0, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(r.F(C::kLng)));
}

template <bool One>
void InitLookupVoice(const Record<One>& r, TSModul* module) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.AttachModule(module);
  // The owner and voice cells must be written before SetLookupZone, which reads them to send the
  // length event.
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, r.Voice());
  SetLookupZone(r, p.ZoneEntry(0, 1));
}

template <bool Stereo, int Quality, bool One>
void LookupKernel(TModulMem* mem) {
  if constexpr (One) {
    RenderVoice<Quality, Stereo, true>(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    // One Record is moved from voice to voice rather than built anew for each.
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      RenderVoice<Quality, Stereo, false>(r);
    }
  }
}

template <bool One>
float LookupPosition(const Record<One>& r) {
  if (PlayerOf<C>(r).I(player::kFrameCount) == 0) return -1.0f;
  return static_cast<float>(r.I(C::kPosition));
}

void RegisterLookupFamily() {
  RegisterPointerCells(kTypeLookup, kLookupPointerCells.data(), static_cast<int32_t>(kLookupPointerCells.size()));
  RegisterQuality<0>();
  RegisterQuality<1>();
  RegisterQuality<2>();
  RegisterSampleVoiceSetUp(kTypeLookup, &SetUpPoly, &SetUpMono);
}

// The template bodies live in this .cpp, so callers elsewhere link against these explicit
// instantiations.
template void SetLookupZone<true>(const Record<true>&, TAudioFileMapEntry*);
template void SetLookupZone<false>(const Record<false>&, TAudioFileMapEntry*);
template void InitLookupVoice<true>(const Record<true>&, TSModul*);
template void InitLookupVoice<false>(const Record<false>&, TSModul*);
template float LookupPosition<true>(const Record<true>&);
template float LookupPosition<false>(const Record<false>&);

}  // namespace sample
