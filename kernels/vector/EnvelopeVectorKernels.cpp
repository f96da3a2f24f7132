// The vector envelopes: the trigger-driven types run the scalar kernels' bodies over four
// lanes; the gate-driven types run their curve form (ramp, exponential part and minimum).
#include "kernels/bodies/EnvelopeBodies.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterEnvelopeVectorKernels() {
  using namespace env;
  SetBodyVectorKernel<HoldEnv>(262);
  SetBodyVectorKernel<HoldReleaseEnv>(263);
  SetBodyVectorKernel<DecayEnv>(264);
  SetBodyVectorKernel<DrCurve>(265);
  SetBodyVectorKernel<DsrCurve>(266);
  SetBodyVectorKernel<AttackDecayEnv>(269);
  SetBodyVectorKernel<AttackCurve<false>>(270);  // AR: the handlers give it multiplier 1
  SetBodyVectorKernel<AttackCurve<false>>(271);
  SetBodyVectorKernel<AttackCurve<true>>(272);
}

}  // namespace kernels::vector
