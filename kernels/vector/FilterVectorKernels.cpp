// The vector filter, equaliser, differentiator and integrator kernels: the scalar kernels'
// bodies over four lanes, coefficients from the same handlers.
#include "kernels/bodies/FilterBodies.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterFilterVectorKernels() {
  using namespace filt;
  SetBodyVectorKernel<OnePole>(300);
  SetBodyVectorKernel<OnePoleF>(301);
  SetBodyVectorKernel<Allpass>(302);
  SetBodyVectorKernel<SvfTable<kSvf2>>(303);
  SetBodyVectorKernel<SvfFreq<kSvf2>>(304);
  SetBodyVectorKernel<SvfTable<kSvfNotch>>(305);
  SetBodyVectorKernel<SvfFreq<kSvfNotch>>(306);
  SetBodyVectorKernel<SvfTable<kSvf4Low>>(307);
  SetBodyVectorKernel<SvfFreq<kSvf4Low>>(308);
  SetBodyVectorKernel<SvfTable<kSvf4High>>(309);
  SetBodyVectorKernel<SvfFreq<kSvf4High>>(310);
  SetBodyVectorKernel<PeakEq>(314);
  SetBodyVectorKernel<PeakEqF>(315);
  SetBodyVectorKernel<HiShelf<false>>(316);
  SetBodyVectorKernel<HiShelf<true>>(317);
  SetBodyVectorKernel<LoShelf<false>>(318);
  SetBodyVectorKernel<LoShelf<true>>(319);
  SetBodyVectorKernel<Differentiator>(320);
  SetBodyVectorKernel<Integrator>(321);
}

}  // namespace kernels::vector
