// The vector math and logic kernels at audio rate: the scalar kernels' bodies over four lanes.
#include "kernels/bodies/MathBodies.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorKernelTable.h"

namespace kernels::vector {
namespace {

template <class Body>
void Add(int32_t type) {
  SetVectorKernel(type, VectorForms{&VectorLoopKernel<Body>, &VectorPairKernel<Body>,
                                    &VectorDirectKernel<Body>});
}

}  // namespace

void RegisterMathVectorKernels() {
  using namespace math;
  Add<Invert>(112);
  Add<Reciprocal>(113);
  Add<Divide>(114);
  Add<Subtract>(115);
  Add<MultAdd>(116);
  Add<PitchToFreq>(117);
  Add<LevelToAmp>(118);
  Add<Rectify>(122);
  Add<RectifySign>(123);
  Add<Compare>(124);
  Add<CompareEqual>(125);
  Add<Quantize>(134);
}

}  // namespace kernels::vector
