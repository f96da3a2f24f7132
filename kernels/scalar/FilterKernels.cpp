// The scalar filter and equaliser kernels, types 300 to 321.
#include "engine/FilterBodies.h"
#include "engine/KernelRegistry.h"

namespace kernels {

void RegisterFilterKernels(KernelRegistry& r) {
  using namespace filt;
  r.Add<OnePole>(300);
  r.Add<OnePoleF>(301);
  r.Add<Allpass>(302);
  r.Add<SvfTable<kSvf2>>(303);
  r.Add<SvfFreq<kSvf2>>(304);
  r.Add<SvfTable<kSvfNotch>>(305);
  r.Add<SvfFreq<kSvfNotch>>(306);
  r.Add<SvfTable<kSvf4Low>>(307);
  r.Add<SvfFreq<kSvf4Low>>(308);
  r.Add<SvfTable<kSvf4High>>(309);
  r.Add<SvfFreq<kSvf4High>>(310);
  r.Add<Dralen>(311);
  r.Add<Ladder<false>>(312);
  r.Add<Ladder<true>>(313);
  r.Add<PeakEq>(314);
  r.Add<PeakEqF>(315);
  r.Add<HiShelf<false>>(316);
  r.Add<HiShelf<true>>(317);
  r.Add<LoShelf<false>>(318);
  r.Add<LoShelf<true>>(319);
  r.Add<Differentiator>(320);
  r.Add<Integrator>(321);
}

}  // namespace kernels
