// The vector math and logic kernels at audio rate: the scalar kernels' bodies over four lanes.
#include "kernels/bodies/MathBodies.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterMathVectorKernels() {
  using namespace math;
  SetBodyVectorKernel<Invert>(112);
  SetBodyVectorKernel<Reciprocal>(113);
  SetBodyVectorKernel<Divide>(114);
  SetBodyVectorKernel<Subtract>(115);
  SetBodyVectorKernel<MultAdd>(116);
  SetBodyVectorKernel<PitchToFreq>(117);
  SetBodyVectorKernel<LevelToAmp>(118);
  SetBodyVectorKernel<Rectify>(122);
  SetBodyVectorKernel<RectifySign>(123);
  SetBodyVectorKernel<Compare>(124);
  SetBodyVectorKernel<CompareEqual>(125);
  SetBodyVectorKernel<Quantize>(134);
}

}  // namespace kernels::vector
