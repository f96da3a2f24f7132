// The vector sawtooth, triangle and parabola kernels: the scalar kernels' bodies over four lanes.
#include "kernels/bodies/OscillatorBodies.h"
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

void RegisterOscillatorVectorKernels() {
  using namespace osc;
  Add<Sawtooth>(170);
  Add<SawFm>(171);
  Add<SawSync>(172);
  Add<SawPulse>(173);
  Add<BiSaw>(174);
  Add<TriangleT<false>>(175);
  Add<TriFmT<false>>(176);
  Add<TriSync>(177);
  Add<TriParSymm>(178);
  Add<TriangleT<true>>(179);
  Add<TriFmT<true>>(180);
  Add<ParSync>(181);
  Add<ParPwm>(182);
}

}  // namespace kernels::vector
