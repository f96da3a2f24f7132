// The wide forms of the vector kernels: two voice vectors per instruction on processors with
// AVX2. Cell k of voice vectors i and i + 1 are eight consecutive floats of cell array k, so a
// body runs on both at once unchanged; a last, single vector runs in the low half.
//
// This unit alone is compiled for AVX2 (see FloatLanes8.h). Its drivers inline everything they
// call, so every function compiled here is one of its own wide instantiations.
#include "kernels/vector/VectorKernelTable.h"

#include "engine/TModulMem.h"
#include "kernels/bodies/EnvelopeBodies.h"
#include "kernels/bodies/FilterBodies.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/bodies/ShaperBodies.h"
#include "kernels/vector/FloatLanes8.h"

namespace kernels::vector {
namespace {

// Two voice vectors of a many-voice memory (kLow: one, in the low half; the high half reads
// zeros and is never stored).
template <bool kLow>
class WideCells {
 public:
  explicit WideCells(TModulMem* m) : mem_(m) {}
  void SetVector(int32_t i) { offset_ = i * kVectorLanes; }

  Float8 Get(int32_t k) const { return Read(static_cast<float**>(mem_->mpOut)[k] + offset_); }
  void Put(int32_t k, Float8 x) const { Write(static_cast<float**>(mem_->mpOut)[k] + offset_, x); }
  // The block processing runs vector kernels with flush-to-zero set: a store needs no flush.
  void PutState(int32_t k, Float8 x) const { Put(k, x); }
  Int8 Bits(int32_t k) const { return BitsOf(Get(k)); }
  void PutBits(int32_t k, Int8 b) const { Put(k, FloatOfBits(b)); }
  Int8 Int(int32_t k) const { return Bits(k); }

  Float8 In(int32_t k) const { return Read(mem_->mppIn[k] + offset_); }
  Int8 InBits(int32_t k) const { return BitsOf(In(k)); }
  Float8 Rate() const { return Float8::LoadTwice(mem_->mpRateFactor4); }

 private:
  static Float8 Read(const float* p) { return kLow ? Float8::LoadLow(p) : Float8::Load(p); }
  static void Write(float* p, Float8 x) {
    if constexpr (kLow) {
      x.StoreLow(p);
    } else {
      x.Store(p);
    }
  }

  TModulMem* mem_;
  int32_t offset_ = 0;
};

// Every voice vector: pairs, then a last single one.
template <class Body>
[[gnu::flatten]] void WideLoopKernel(TModulMem* m) {
  const int32_t n = m->mNumVectors;
  WideCells<false> io(m);
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    io.SetVector(i);
    Body::template Tick<Float8>(io);
  }
  if (i < n) {
    WideCells<true> last(m);
    last.SetVector(i);
    Body::template Tick<Float8>(last);
  }
}

// Exactly two voice vectors (5 to 8 voices): one pass.
template <class Body>
[[gnu::flatten]] void WidePairKernel(TModulMem* m) {
  WideCells<false> io(m);
  Body::template Tick<Float8>(io);
}

template <class Body>
void Widen(int32_t type) {
  SetVectorLoopKernels(type, &WideLoopKernel<Body>, &WidePairKernel<Body>);
}

}  // namespace

void RegisterWideVectorKernels() {
  {
    using namespace math;
    Widen<Invert>(112);
    Widen<Reciprocal>(113);
    Widen<Divide>(114);
    Widen<Subtract>(115);
    Widen<MultAdd>(116);
    Widen<Rectify>(122);
    Widen<RectifySign>(123);
    Widen<Compare>(124);
    Widen<CompareEqual>(125);
    Widen<Quantize>(134);
  }
  {
    using namespace osc;
    Widen<Sawtooth>(170);
    Widen<SawFm>(171);
    Widen<SawSync>(172);
    Widen<SawPulse>(173);
    Widen<BiSaw>(174);
    Widen<TriangleT<false>>(175);
    Widen<TriFmT<false>>(176);
    Widen<TriSync>(177);
    Widen<TriParSymm>(178);
    Widen<TriangleT<true>>(179);
    Widen<TriFmT<true>>(180);
    Widen<ParSync>(181);
    Widen<ParPwm>(182);
    Widen<Pulse>(187);
    Widen<PulseFm>(188);
    Widen<PulseSync>(189);
    Widen<PulseOneRamp>(190);
    Widen<PulseTwoRamp>(191);
    Widen<BiPulse>(192);
  }
  {
    using namespace env;
    Widen<HoldReleaseEnv>(263);
    Widen<DecayEnv>(264);
    Widen<DrCurve>(265);
    Widen<DsrCurve>(266);
    Widen<AttackDecayEnv>(269);
    Widen<AttackCurve<false>>(270);
    Widen<AttackCurve<false>>(271);
    Widen<AttackCurve<true>>(272);
  }
  {
    using namespace filt;
    Widen<OnePole>(300);
    Widen<OnePoleF>(301);
    Widen<Allpass>(302);
    Widen<SvfTable<kSvf2>>(303);
    Widen<SvfFreq<kSvf2>>(304);
    Widen<SvfTable<kSvfNotch>>(305);
    Widen<SvfFreq<kSvfNotch>>(306);
    Widen<SvfTable<kSvf4Low>>(307);
    Widen<SvfFreq<kSvf4Low>>(308);
    Widen<SvfTable<kSvf4High>>(309);
    Widen<SvfFreq<kSvf4High>>(310);
    Widen<PeakEq>(314);
    Widen<PeakEqF>(315);
    Widen<HiShelf<false>>(316);
    Widen<HiShelf<true>>(317);
    Widen<LoShelf<false>>(318);
    Widen<LoShelf<true>>(319);
    Widen<Differentiator>(320);
    Widen<Integrator>(321);
  }
  {
    using namespace shape;
    Widen<UnitDelay>(345);
    Widen<Saturator>(360);
    Widen<Clipper>(362);
    Widen<ModClipper>(363);
    Widen<Mirror1>(364);
    Widen<Mirror2>(365);
    Widen<Chopper>(366);
    Widen<Shaper1>(367);
    Widen<Shaper2>(368);
    Widen<Shaper3>(369);
    Widen<ParabolShaper>(370);
    Widen<CubicShaper>(371);
    Widen<SlewLimiter>(372);
    Widen<PeakDetect>(373);
    Widen<SampleHold>(374);
    Widen<Timer>(419);
  }
}

}  // namespace kernels::vector
