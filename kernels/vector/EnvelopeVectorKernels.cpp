// The vector envelopes: the trigger-driven types run the scalar kernels' bodies over four
// lanes; the gate-driven types run their curve form (ramp, exponential part and minimum).
#include "kernels/vector/VectorBodyLists.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterEnvelopeVectorKernels() { SetBodyVectorKernels(EnvelopeVectorBodies{}); }

}  // namespace kernels::vector
