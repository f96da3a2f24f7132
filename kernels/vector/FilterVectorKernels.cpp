// The vector filter, equaliser, differentiator and integrator kernels: the scalar kernels'
// bodies over four lanes, coefficients from the same handlers.
#include "kernels/vector/VectorBodyLists.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterFilterVectorKernels() { SetBodyVectorKernels(FilterVectorBodies{}); }

}  // namespace kernels::vector
