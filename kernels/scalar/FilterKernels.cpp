// The scalar filter and equaliser kernels, types 300 to 321.
#include "kernels/bodies/FilterBodies.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {

// The type number is the link to the rest of the program: FilterInfo in the graph routines picks
// the drawn output cell and the rate numerator by the same numbers, so a body moved to another
// type here needs the matching change there.
void RegisterFilterKernels(KernelRegistry& r) {
  using namespace filt;
  AddBody<OnePole>(r, 300);
  AddBody<OnePoleF>(r, 301);
  AddBody<Allpass>(r, 302);
  AddBody<SvfTable<kSvf2>>(r, 303);
  AddBody<SvfFreq<kSvf2>>(r, 304);
  AddBody<SvfTable<kSvfNotch>>(r, 305);
  AddBody<SvfFreq<kSvfNotch>>(r, 306);
  AddBody<SvfTable<kSvf4Low>>(r, 307);
  AddBody<SvfFreq<kSvf4Low>>(r, 308);
  AddBody<SvfTable<kSvf4High>>(r, 309);
  AddBody<SvfFreq<kSvf4High>>(r, 310);
  AddBody<Dralen>(r, 311);
  AddBody<Ladder<false>>(r, 312);
  AddBody<Ladder<true>>(r, 313);
  AddBody<PeakEq>(r, 314);
  AddBody<PeakEqF>(r, 315);
  AddBody<HiShelf<false>>(r, 316);
  AddBody<HiShelf<true>>(r, 317);
  AddBody<LoShelf<false>>(r, 318);
  AddBody<LoShelf<true>>(r, 319);
  // Types 320 and 321 get a kernel but no graph routine.
  AddBody<Differentiator>(r, 320);
  AddBody<Integrator>(r, 321);
}

}  // namespace kernels
