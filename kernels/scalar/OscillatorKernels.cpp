// The scalar oscillator kernels, types 170 to 207.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/OscillatorBodies.h"

#include "engine/TModulMem.h"
#include "structure/TSModul.h"

namespace kernels {

// Enters one body for each type number from 170 to 207. Bodies differing only in a template
// argument share their code: TriangleT and TriFmT by a flag, NStep and NRamp by their step count
// of 4, 5, 6 or 8.
void RegisterOscillatorKernels(KernelRegistry& r) {
  using namespace osc;
  AddBody<Sawtooth>(r, 170);
  AddBody<SawFm>(r, 171);
  AddBody<SawSync>(r, 172);
  AddBody<SawPulse>(r, 173);
  AddBody<BiSaw>(r, 174);
  AddBody<TriangleT<false>>(r, 175);
  AddBody<TriFmT<false>>(r, 176);
  AddBody<TriSync>(r, 177);
  AddBody<TriParSymm>(r, 178);
  AddBody<TriangleT<true>>(r, 179);
  AddBody<TriFmT<true>>(r, 180);
  AddBody<ParSync>(r, 181);
  AddBody<ParPwm>(r, 182);
  AddBody<Sine>(r, 183);
  AddBody<SineFm>(r, 184);
  AddBody<SineSync>(r, 185);
  AddBody<MultiSine>(r, 186);
  AddBody<Pulse>(r, 187);
  AddBody<PulseFm>(r, 188);
  AddBody<PulseSync>(r, 189);
  AddBody<PulseOneRamp>(r, 190);
  AddBody<PulseTwoRamp>(r, 191);
  AddBody<BiPulse>(r, 192);
  AddBody<Impulse>(r, 193);
  AddBody<ImpulseFm>(r, 194);
  AddBody<ImpulseSync>(r, 195);
  AddBody<NStep<4>>(r, 196);
  AddBody<NRamp<4>>(r, 197);
  AddBody<NStep<5>>(r, 198);
  AddBody<NRamp<5>>(r, 199);
  AddBody<NStep<6>>(r, 200);
  AddBody<NRamp<6>>(r, 201);
  AddBody<NStep<8>>(r, 202);
  AddBody<NRamp<8>>(r, 203);
  AddBody<Noise>(r, 204);
  AddBody<Random>(r, 205);
  AddBody<Geiger>(r, 206);
  AddBody<RampOsc>(r, 207);
  // Stops the build if the body's cell number and the structure's drift apart, since the
  // registration below would then mark the wrong cell.
  static_assert(C::kRampOscStateBlock == TSModul::kRampOscStateCell);
  // Static storage keeps the array valid after this function returns, as only a pointer and a
  // count are passed on.
  static constexpr int32_t kRampOscPointers[] = {C::kRampOscStateBlock};
  RegisterPointerCells(kTypeRampOsc, kRampOscPointers, 1);
}

}  // namespace kernels
