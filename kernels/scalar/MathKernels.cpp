// The scalar math and logic kernels at audio rate, types 112 to 134.
#include "engine/KernelRegistry.h"
#include "engine/MathBodies.h"

namespace kernels {

void RegisterMathKernels(KernelRegistry& r) {
  using namespace math;
  r.Add<Invert>(112);
  r.Add<Reciprocal>(113);
  r.Add<Divide>(114);
  r.Add<Subtract>(115);
  r.Add<MultAdd>(116);
  r.Add<PitchToFreq>(117);
  r.Add<LevelToAmp>(118);
  r.Add<AmpToLevel>(119);
  r.Add<FreqToPitch>(120);
  r.Add<Modulo>(121);
  r.Add<Rectify>(122);
  r.Add<RectifySign>(123);
  r.Add<Compare>(124);
  r.Add<CompareEqual>(125);
  r.Add<Power>(126);
  r.Add<SquareRoot>(127);
  r.Add<InvSquareRoot>(128);
  r.Add<Sine>(129);
  r.Add<SineCosine>(130);
  r.Add<ArcSin>(131);
  r.Add<ArcCos>(132);
  r.Add<ArcTan>(133);
  r.Add<Quantize>(134);
}

}  // namespace kernels
