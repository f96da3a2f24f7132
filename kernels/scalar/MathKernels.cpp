// The scalar math and logic kernels at audio rate, types 112 to 134.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/MathBodies.h"

namespace kernels {

// Enters the math and logic bodies in the registry under type numbers 112 to 134, without gaps.
// The number passed here is what ties a body to its module type, so two swapped numbers would
// still compile and make both modules compute the wrong function.
void RegisterMathKernels(KernelRegistry& r) {
  using namespace math;
  AddBody<Invert>(r, 112);
  AddBody<Reciprocal>(r, 113);
  AddBody<Divide>(r, 114);
  AddBody<Subtract>(r, 115);
  AddBody<MultAdd>(r, 116);
  AddBody<PitchToFreq>(r, 117);
  AddBody<LevelToAmp>(r, 118);
  AddBody<AmpToLevel>(r, 119);
  AddBody<FreqToPitch>(r, 120);
  AddBody<Modulo>(r, 121);
  AddBody<Rectify>(r, 122);
  AddBody<RectifySign>(r, 123);
  AddBody<Compare>(r, 124);
  AddBody<CompareEqual>(r, 125);
  AddBody<Power>(r, 126);
  AddBody<SquareRoot>(r, 127);
  AddBody<InvSquareRoot>(r, 128);
  AddBody<Sine>(r, 129);
  AddBody<SineCosine>(r, 130);
  AddBody<ArcSin>(r, 131);
  AddBody<ArcCos>(r, 132);
  AddBody<ArcTan>(r, 133);
  AddBody<Quantize>(r, 134);
}

}  // namespace kernels
