// The per-voice bodies of the vector families by type id, one list per family. A body marked
// kLanesOnly is lane arithmetic alone (no table read lane by lane, no event sent for a voice, no
// state shared by the lanes): it also runs two voice vectors per instruction.
#pragma once

#include <cstdint>

#include "kernels/bodies/EnvelopeBodies.h"
#include "kernels/bodies/FilterBodies.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/bodies/ShaperBodies.h"

namespace kernels::vector {

// Marking a body this way promises that no lane depends on what another lane does. With two voice
// vectors in one instruction, voices 0 to 7 advance together, so a body that needs voice 3
// finished before voice 4 must not carry it.
inline constexpr bool kLanesOnly = true;
// A body with this mark is still a vector body and is entered like the rest; the mark only keeps
// it from running two vectors per instruction. It is the choice for a new body whose lanes are not
// known to be independent.
inline constexpr bool kPerLane = false;

// An entry holds no data: it ties a type id to a body at compile time. SetBodyVectorKernels turns
// BodyOf<112, math::Invert, kLanesOnly> into SetBodyVectorKernel<math::Invert>(112). Nothing
// checks that the number belongs to the body, so a mistyped id still compiles and enters the body
// under another type. One body may serve several ids, as env::AttackCurve<false> does for 270 and
// 271.
template <int32_t kId, class B, bool kLanes>
struct BodyOf {
  // Passed on as an ordinary argument when the kernels are entered, so each id should stand once:
  // a repeated one would be entered twice, in list order.
  static constexpr int32_t kType = kId;
  using Body = B;
  // SetBodyVectorKernels does not look at this flag: bodies of both kinds get the same loop, pair
  // and direct kernels, four lanes at a time.
  static constexpr bool kWide = kLanes;
};

// An empty type whose only content is its parameter pack. A list is handed over as a value, as in
// SetBodyVectorKernels(MathVectorBodies{}), and the entries are deduced from its type and entered
// from first to last. An id left out, such as 119 to 121 in the math list, gets no kernel from
// that list, so adding a body here is what brings its type in. An empty list is valid and enters
// nothing.
template <class... Entries>
struct BodyList {};

using MathVectorBodies = BodyList<
    BodyOf<112, math::Invert, kLanesOnly>,
    BodyOf<113, math::Reciprocal, kLanesOnly>,
    BodyOf<114, math::Divide, kLanesOnly>,
    BodyOf<115, math::Subtract, kLanesOnly>,
    BodyOf<116, math::MultAdd, kLanesOnly>,
    BodyOf<117, math::PitchToFreq, kPerLane>,
    BodyOf<118, math::LevelToAmp, kPerLane>,
    BodyOf<122, math::Rectify, kLanesOnly>,
    BodyOf<123, math::RectifySign, kLanesOnly>,
    BodyOf<124, math::Compare, kLanesOnly>,
    BodyOf<125, math::CompareEqual, kLanesOnly>,
    BodyOf<134, math::Quantize, kLanesOnly>>;

using OscillatorVectorBodies = BodyList<
    BodyOf<170, osc::Sawtooth, kLanesOnly>,
    BodyOf<171, osc::SawFm, kLanesOnly>,
    BodyOf<172, osc::SawSync, kLanesOnly>,
    BodyOf<173, osc::SawPulse, kLanesOnly>,
    BodyOf<174, osc::BiSaw, kLanesOnly>,
    BodyOf<175, osc::TriangleT<false>, kLanesOnly>,
    BodyOf<176, osc::TriFmT<false>, kLanesOnly>,
    BodyOf<177, osc::TriSync, kLanesOnly>,
    BodyOf<178, osc::TriParSymm, kLanesOnly>,
    BodyOf<179, osc::TriangleT<true>, kLanesOnly>,
    BodyOf<180, osc::TriFmT<true>, kLanesOnly>,
    BodyOf<181, osc::ParSync, kLanesOnly>,
    BodyOf<182, osc::ParPwm, kLanesOnly>,
    BodyOf<183, osc::Sine, kPerLane>,
    BodyOf<184, osc::SineFm, kPerLane>,
    BodyOf<185, osc::SineSync, kPerLane>,
    BodyOf<186, osc::MultiSine, kPerLane>,
    BodyOf<187, osc::Pulse, kLanesOnly>,
    BodyOf<188, osc::PulseFm, kLanesOnly>,
    BodyOf<189, osc::PulseSync, kLanesOnly>,
    BodyOf<190, osc::PulseOneRamp, kLanesOnly>,
    BodyOf<191, osc::PulseTwoRamp, kLanesOnly>,
    BodyOf<192, osc::BiPulse, kLanesOnly>,
    BodyOf<204, osc::Noise, kPerLane>,
    BodyOf<205, osc::Random, kPerLane>>;

using EnvelopeVectorBodies = BodyList<
    BodyOf<262, env::HoldEnv, kPerLane>,
    BodyOf<263, env::HoldReleaseEnv, kLanesOnly>,
    BodyOf<264, env::DecayEnv, kLanesOnly>,
    BodyOf<265, env::DrCurve, kLanesOnly>,
    BodyOf<266, env::DsrCurve, kLanesOnly>,
    BodyOf<269, env::AttackDecayEnv, kLanesOnly>,
    BodyOf<270, env::AttackCurve<false>, kLanesOnly>,  // AR: the handlers give it multiplier 1
    BodyOf<271, env::AttackCurve<false>, kLanesOnly>,
    BodyOf<272, env::AttackCurve<true>, kLanesOnly>>;

using FilterVectorBodies = BodyList<
    BodyOf<300, filt::OnePole, kLanesOnly>,
    BodyOf<301, filt::OnePoleF, kLanesOnly>,
    BodyOf<302, filt::Allpass, kLanesOnly>,
    BodyOf<303, filt::SvfTable<filt::kSvf2>, kLanesOnly>,
    BodyOf<304, filt::SvfFreq<filt::kSvf2>, kLanesOnly>,
    BodyOf<305, filt::SvfTable<filt::kSvfNotch>, kLanesOnly>,
    BodyOf<306, filt::SvfFreq<filt::kSvfNotch>, kLanesOnly>,
    BodyOf<307, filt::SvfTable<filt::kSvf4Low>, kLanesOnly>,
    BodyOf<308, filt::SvfFreq<filt::kSvf4Low>, kLanesOnly>,
    BodyOf<309, filt::SvfTable<filt::kSvf4High>, kLanesOnly>,
    BodyOf<310, filt::SvfFreq<filt::kSvf4High>, kLanesOnly>,
    BodyOf<314, filt::PeakEq, kLanesOnly>,
    BodyOf<315, filt::PeakEqF, kLanesOnly>,
    BodyOf<316, filt::HiShelf<false>, kLanesOnly>,
    BodyOf<317, filt::HiShelf<true>, kLanesOnly>,
    BodyOf<318, filt::LoShelf<false>, kLanesOnly>,
    BodyOf<319, filt::LoShelf<true>, kLanesOnly>,
    BodyOf<320, filt::Differentiator, kLanesOnly>,
    BodyOf<321, filt::Integrator, kLanesOnly>>;

using ShaperVectorBodies = BodyList<
    BodyOf<345, shape::UnitDelay, kLanesOnly>,
    BodyOf<360, shape::Saturator, kLanesOnly>,
    BodyOf<362, shape::Clipper, kLanesOnly>,
    BodyOf<363, shape::ModClipper, kLanesOnly>,
    BodyOf<364, shape::Mirror1, kLanesOnly>,
    BodyOf<365, shape::Mirror2, kLanesOnly>,
    BodyOf<366, shape::Chopper, kLanesOnly>,
    BodyOf<367, shape::Shaper1, kLanesOnly>,
    BodyOf<368, shape::Shaper2, kLanesOnly>,
    BodyOf<369, shape::Shaper3, kLanesOnly>,
    BodyOf<370, shape::ParabolShaper, kLanesOnly>,
    BodyOf<371, shape::CubicShaper, kLanesOnly>,
    BodyOf<372, shape::SlewLimiter, kLanesOnly>,
    BodyOf<373, shape::PeakDetect, kLanesOnly>,
    BodyOf<374, shape::SampleHold, kLanesOnly>,
    BodyOf<376, shape::FreqDivider, kPerLane>,
    BodyOf<419, shape::Timer, kLanesOnly>>;

}  // namespace kernels::vector
