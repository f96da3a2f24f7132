// The scalar shaper and per-voice utility kernels, types 360 to 376 ("T" 345 is the engine's).
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/ShaperBodies.h"

namespace kernels {

void RegisterShaperKernels(KernelRegistry& r) {
  using namespace shape;
  AddBody<Saturator>(r, 360);
  AddBody<Saturator2>(r, 361);
  AddBody<Clipper>(r, 362);
  AddBody<ModClipper>(r, 363);
  AddBody<Mirror1>(r, 364);
  AddBody<Mirror2>(r, 365);
  AddBody<Chopper>(r, 366);
  AddBody<Shaper1>(r, 367);
  AddBody<Shaper2>(r, 368);
  AddBody<Shaper3>(r, 369);
  AddBody<ParabolShaper>(r, 370);
  AddBody<CubicShaper>(r, 371);
  AddBody<SlewLimiter>(r, 372);
  AddBody<PeakDetect>(r, 373);
  AddBody<SampleHold>(r, 374);
  AddBody<QuantizeAudio>(r, 375);
  AddBody<FreqDivider>(r, 376);
}

}  // namespace kernels
