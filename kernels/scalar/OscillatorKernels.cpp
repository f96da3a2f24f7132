// The scalar oscillator kernels, types 170 to 207.
#include "engine/KernelRegistry.h"
#include "engine/OscillatorBodies.h"

namespace kernels {

void RegisterOscillatorKernels(KernelRegistry& r) {
  using namespace osc;
  r.Add<Sawtooth>(170);
  r.Add<SawFm>(171);
  r.Add<SawSync>(172);
  r.Add<SawPulse>(173);
  r.Add<BiSaw>(174);
  r.Add<TriangleT<false>>(175);
  r.Add<TriFmT<false>>(176);
  r.Add<TriSync>(177);
  r.Add<TriParSymm>(178);
  r.Add<TriangleT<true>>(179);
  r.Add<TriFmT<true>>(180);
  r.Add<ParSync>(181);
  r.Add<ParPwm>(182);
  r.Add<Sine>(183);
  r.Add<SineFm>(184);
  r.Add<SineSync>(185);
  r.Add<MultiSine>(186);
  r.Add<Pulse>(187);
  r.Add<PulseFm>(188);
  r.Add<PulseSync>(189);
  r.Add<PulseOneRamp>(190);
  r.Add<PulseTwoRamp>(191);
  r.Add<BiPulse>(192);
  r.Add<Impulse>(193);
  r.Add<ImpulseFm>(194);
  r.Add<ImpulseSync>(195);
  r.Add<NStep<4>>(196);
  r.Add<NRamp<4>>(197);
  r.Add<NStep<5>>(198);
  r.Add<NRamp<5>>(199);
  r.Add<NStep<6>>(200);
  r.Add<NRamp<6>>(201);
  r.Add<NStep<8>>(202);
  r.Add<NRamp<8>>(203);
  r.Add<Noise>(204);
  r.Add<Random>(205);
  r.Add<Geiger>(206);
  r.Add<RampOsc>(207);
}

}  // namespace kernels
