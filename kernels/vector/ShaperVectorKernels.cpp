// The vector "T", shaper, clipper, slew, peak, hold, divider and timer kernels: the scalar
// kernels' bodies over four lanes.
#include "kernels/vector/VectorBodyLists.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterShaperVectorKernels() { SetBodyVectorKernels(ShaperVectorBodies{}); }

}  // namespace kernels::vector
