// The scalar shaper and per-voice utility kernels, types 360 to 376 ("T" 345 is the engine's).
#include "engine/KernelRegistry.h"
#include "engine/ShaperBodies.h"

namespace kernels {

void RegisterShaperKernels(KernelRegistry& r) {
  using namespace shape;
  r.Add<Saturator>(360);
  r.Add<Saturator2>(361);
  r.Add<Clipper>(362);
  r.Add<ModClipper>(363);
  r.Add<Mirror1>(364);
  r.Add<Mirror2>(365);
  r.Add<Chopper>(366);
  r.Add<Shaper1>(367);
  r.Add<Shaper2>(368);
  r.Add<Shaper3>(369);
  r.Add<ParabolShaper>(370);
  r.Add<CubicShaper>(371);
  r.Add<SlewLimiter>(372);
  r.Add<PeakDetect>(373);
  r.Add<SampleHold>(374);
  r.Add<QuantizeAudio>(375);
  r.Add<FreqDivider>(376);
}

}  // namespace kernels
