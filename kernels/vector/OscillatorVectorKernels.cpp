// The vector sawtooth, triangle, parabola, sine, pulse, noise and random
// kernels: the scalar kernels' bodies over four lanes.
#include "kernels/vector/VectorBodyLists.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterOscillatorVectorKernels() { SetBodyVectorKernels(OscillatorVectorBodies{}); }

}  // namespace kernels::vector
