// The vector "T", shaper, clipper, slew, peak, hold, divider and timer kernels: the scalar
// kernels' bodies over four lanes.
#include "kernels/bodies/ShaperBodies.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterShaperVectorKernels() {
  using namespace shape;
  SetBodyVectorKernel<UnitDelay>(345);
  SetBodyVectorKernel<Saturator>(360);
  SetBodyVectorKernel<Clipper>(362);
  SetBodyVectorKernel<ModClipper>(363);
  SetBodyVectorKernel<Mirror1>(364);
  SetBodyVectorKernel<Mirror2>(365);
  SetBodyVectorKernel<Chopper>(366);
  SetBodyVectorKernel<Shaper1>(367);
  SetBodyVectorKernel<Shaper2>(368);
  SetBodyVectorKernel<Shaper3>(369);
  SetBodyVectorKernel<ParabolShaper>(370);
  SetBodyVectorKernel<CubicShaper>(371);
  SetBodyVectorKernel<SlewLimiter>(372);
  SetBodyVectorKernel<PeakDetect>(373);
  SetBodyVectorKernel<SampleHold>(374);
  SetBodyVectorKernel<FreqDivider>(376);
  SetBodyVectorKernel<Timer>(419);
}

}  // namespace kernels::vector
