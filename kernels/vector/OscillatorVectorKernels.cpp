// The vector sawtooth, triangle, parabola, sine, pulse, noise and random
// kernels: the scalar kernels' bodies over four lanes.
#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {

void RegisterOscillatorVectorKernels() {
  using namespace osc;
  SetBodyVectorKernel<Sawtooth>(170);
  SetBodyVectorKernel<SawFm>(171);
  SetBodyVectorKernel<SawSync>(172);
  SetBodyVectorKernel<SawPulse>(173);
  SetBodyVectorKernel<BiSaw>(174);
  SetBodyVectorKernel<TriangleT<false>>(175);
  SetBodyVectorKernel<TriFmT<false>>(176);
  SetBodyVectorKernel<TriSync>(177);
  SetBodyVectorKernel<TriParSymm>(178);
  SetBodyVectorKernel<TriangleT<true>>(179);
  SetBodyVectorKernel<TriFmT<true>>(180);
  SetBodyVectorKernel<ParSync>(181);
  SetBodyVectorKernel<ParPwm>(182);
  SetBodyVectorKernel<Sine>(183);
  SetBodyVectorKernel<SineFm>(184);
  SetBodyVectorKernel<SineSync>(185);
  SetBodyVectorKernel<MultiSine>(186);
  SetBodyVectorKernel<Pulse>(187);
  SetBodyVectorKernel<PulseFm>(188);
  SetBodyVectorKernel<PulseSync>(189);
  SetBodyVectorKernel<PulseOneRamp>(190);
  SetBodyVectorKernel<PulseTwoRamp>(191);
  SetBodyVectorKernel<BiPulse>(192);
  SetBodyVectorKernel<Noise>(204);
  SetBodyVectorKernel<Random>(205);
}

}  // namespace kernels::vector
