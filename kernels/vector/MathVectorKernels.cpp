// The vector math and logic kernels at audio rate: the scalar kernels' bodies over four lanes.
#include "kernels/vector/VectorBodyLists.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterMathVectorKernels() { SetBodyVectorKernels(MathVectorBodies{}); }

}  // namespace kernels::vector
