// Per-voice bodies of the filter and equaliser kernels (types 300 to 321), shared by the
// scalar kernels and the vector kernels (four voices per step).
//
// Cells hold what the cutoff, resonance and boost handlers computed (angular frequencies,
// table coefficients, damping, gains); the bodies only run the recursions, one rounding per
// operation (a product and the sum that follows are two), and read the previous tick's states
// until they store the new ones. Scalar state stores flush results below the normal float range
// to zero; the vector kernels get the same from the flush-to-zero mode of the block processing.
#pragma once

#include "kernels/bodies/FilterCells.h"
#include "kernels/bodies/KernelSupport.h"

namespace kernels::filt {

struct OnePole {  // 300: OnePoleCells; in 0 In
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = OnePoleCells;
    const V in = io.In(0);
    const V hp = Round(in - V(io.Get(C::kLowPass)));
    io.Put(C::kHighPass, hp);
    io.PutState(C::kLowPass, Round(hp * V(io.Get(C::kFrequency))) + V(io.Get(C::kLowPass)));
  }
};

struct OnePoleF {  // 301: OnePoleCells; in 0 In, 1 F
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = OnePoleCells;
    const V in = io.In(0);
    const V lp = io.Get(C::kLowPass);
    const V hp = Round(in - lp);
    io.Put(C::kHighPass, hp);
    const V f = Round(Round(V(io.In(1)) + V(io.Get(C::kFrequency))) * V(io.Rate()));
    const V lpNext = Select(f < V(0.0), V(0.0), Round(hp * f) + lp);
    io.PutState(C::kLowPass, Select(f > V(1.0), in, lpNext));
  }
};

struct Allpass {  // 302: AllpassCells; in 0 In
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = AllpassCells;
    const V in = io.In(0);
    const V fed = Round(Round(in - V(io.Get(C::kOutput))) * V(io.Get(C::kCoefficient)));
    const V s = Round(fed + V(io.Get(C::kState)));
    io.PutState(C::kState, s);
    io.PutState(C::kOutput, s - in);
  }
};

// Frequency coefficient of the P-and-F types: (Hz + F) x rate, bounded to 0 .. bound.
template <class V, class Io>
inline V BoundedCoefficient(Io& io, int32_t hzCell, V f, int32_t boundCell) {
  const V c = Round(Round(V(io.Get(hzCell)) + f) * V(io.Rate()));
  const V bound = io.Get(boundCell);
  return Select(c > bound, bound, Select(c < V(0.0), V(0.0), c));
}

// State-variable stage: cells h, b, l are the stage's high-, band- and low-pass outputs.
template <class V, class Io>
inline void SvfStage(Io& io, V x, V f, V d, int32_t h, int32_t b, int32_t l) {
  // b and l are read once: the stores before their last use go to other cells.
  const V b0 = io.Get(b);
  const V l0 = io.Get(l);
  const V t = Round(Round(b0 * d) + l0);
  const V hp = Round(x - t);
  io.PutState(h, hp);
  const V bp = Round(Round(hp * f) + b0);
  io.PutState(b, bp);
  io.PutState(l, Round(bp * f) + l0);
}

// Notch stage: n := X - BP, and the input enters scaled by the damping.
template <class V, class Io>
inline void NotchStage(Io& io, V x, V f, V d, int32_t h, int32_t b, int32_t l, int32_t n) {
  const V b0 = io.Get(b);
  const V l0 = io.Get(l);
  const V nv = Round(x - b0);
  io.PutState(n, nv);
  const V hp = Round(Round(nv * d) - l0);
  io.PutState(h, hp);
  const V bp = Round(Round(hp * f) + b0);
  io.PutState(b, bp);
  io.PutState(l, Round(bp * f) + l0);
}

// Kind of a two- or four-pole type: one stage, notch, four-pole low-pass chain (second stage
// fed by LP2) or four-pole high-pass chain (fed by HP2).
enum SvfKind { kSvf2, kSvfNotch, kSvf4Low, kSvf4High };

// Types 303, 305, 307, 309: the coefficient-grid form of SvfCells.
template <SvfKind kKind>
struct SvfTable {
  using Scalar = float;  // every step is rounded to float (KernelSupport.h)
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = SvfCells;
    const V f = io.Get(C::kFrequency);
    const V d = io.Get(C::kDamping);
    const V in = io.In(0);
    constexpr int32_t s2 = C::kGridSecondStage;
    if (kKind == kSvfNotch) {
      NotchStage<V>(io, in, f, d, C::kHighPass, C::kBandPass, C::kLowPass, s2);
      return;
    }
    SvfStage<V>(io, in, f, d, C::kHighPass, C::kBandPass, C::kLowPass);
    if (kKind == kSvf4Low) SvfStage<V>(io, V(io.Get(C::kLowPass)), f, d, s2, s2 + 1, s2 + 2);
    if (kKind == kSvf4High) SvfStage<V>(io, V(io.Get(C::kHighPass)), f, d, s2, s2 + 1, s2 + 2);
  }
};

// Types 304, 306, 308, 310: the frequency-input form of SvfCells; input 1 is F.
template <SvfKind kKind>
struct SvfFreq {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = SvfCells;
    const V f = BoundedCoefficient<V>(io, C::kFrequency, V(io.In(1)), C::kBound);
    const V d = io.Get(C::kDamping);
    const V in = io.In(0);
    constexpr int32_t s2 = C::kFreqSecondStage;
    if (kKind == kSvfNotch) {
      NotchStage<V>(io, in, f, d, C::kHighPass, C::kBandPass, C::kLowPass, s2);
      return;
    }
    SvfStage<V>(io, in, f, d, C::kHighPass, C::kBandPass, C::kLowPass);
    if (kKind == kSvf4Low) SvfStage<V>(io, V(io.Get(C::kLowPass)), f, d, s2, s2 + 1, s2 + 2);
    if (kKind == kSvf4High) SvfStage<V>(io, V(io.Get(C::kHighPass)), f, d, s2, s2 + 1, s2 + 2);
  }
};

// Peak stage over PeakEqCells, writing its output to outCell.
template <class V, class Io>
inline void PeakStage(Io& io, V f, int32_t outCell) {
  using C = PeakEqCells;
  const V in = io.In(0);
  const V h = Round(Round(Round(in - V(io.Get(C::kBandPass))) * V(io.Get(C::kDamping))) - V(io.Get(C::kLowPass)));
  const V bp = Round(Round(h * f) + V(io.Get(C::kBandPass)));
  io.PutState(C::kBandPass, bp);
  io.PutState(C::kLowPass, Round(bp * f) + V(io.Get(C::kLowPass)));
  io.Put(outCell, Round(V(io.Get(C::kBoost)) * bp) + in);
}

struct PeakEq {  // 314; in 0 In
  template <class V, class Io>
  static void Tick(Io& io) {
    PeakStage<V>(io, V(io.Get(PeakEqCells::kFrequency)), PeakEqCells::kGridOutput);
  }
};

struct PeakEqF {  // 315; in 0 In, 1 F
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = PeakEqCells;
    PeakStage<V>(io, BoundedCoefficient<V>(io, C::kFrequency, V(io.In(1)), C::kBound), C::kFreqOutput);
  }
};

// Shelf coefficient of 317 and 319: (F + Hz) x scale, before its bounds.
template <class V, class Io>
inline V ShelfCoefficient(Io& io) {
  using C = ShelfCells;
  return Round(Round(V(io.In(1)) + V(io.Get(C::kFrequency))) * V(io.Get(C::kScale)));
}

// The low-pass state of a shelf with the F input after step(c): the old state where c < 0 (a
// select on the state, not c = 0, so that an infinite input cannot turn it into 0 x inf), else
// the step with c limited to the cap. A NaN c takes the step.
template <class V, class Io, class Step>
inline V ShelfLowPass(Io& io, V c, V lp, Step step) {
  const V cap = io.Get(ShelfCells::kCap);
  return Select(c < V(0.0), lp, step(Select(c > cap, cap, c)));
}

template <bool kFreqInput>
struct HiShelf {  // 316, 317; in 0 In, 1 F
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = ShelfCells;
    const V in = io.In(0);
    const V lp = io.Get(C::kHiLowPass);
    const V x = Round(in - lp);
    const auto step = [&](V c) { return Round(Round(c * x) + lp); };
    io.PutState(C::kHiLowPass, kFreqInput ? ShelfLowPass<V>(io, ShelfCoefficient<V>(io), lp, step)
                                          : step(V(io.Get(C::kCorner))));
    io.Put(C::kHiOutput, Round(V(io.Get(C::kHiBoost)) * x) + in);  // the difference before the update
  }
};

template <bool kFreqInput>
struct LoShelf {  // 318, 319; in 0 In, 1 F
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = ShelfCells;
    const V in = io.In(0);
    const V lp = io.Get(C::kLoLowPass);
    const auto step = [&](V c) { return Round(Round(Round(in - lp) * c) + lp); };
    const V next = kFreqInput ? ShelfLowPass<V>(io, ShelfCoefficient<V>(io), lp, step)
                              : step(V(io.Get(C::kCorner)));
    io.PutState(C::kLoLowPass, next);
    io.Put(C::kLoOutput, Round(V(io.Get(C::kLoBoost)) * next) + in);  // from the new state
  }
};

struct Differentiator {  // 320: DifferentiatorCells; in 0
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = DifferentiatorCells;
    const V in = io.In(0);
    io.Put(C::kOutput, Round(in - V(io.Get(C::kPreviousInput))) * V(io.Rate()));
    io.Put(C::kPreviousInput, in);
  }
};

struct Integrator {  // 321: IntegratorCells; in 0
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = IntegratorCells;
    io.PutState(C::kOutput, Round(V(io.In(0)) * V(io.Rate())) + V(io.Get(C::kOutput)));
  }
};

// Dralen filter 311 over DralenCells: two state-variable low-pass stages in a chain; in 0 In,
// 1 F (Hz, added to the cutoff).
struct Dralen {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = DralenCells;
    const V raw = Round(Round(V(io.Get(C::kFrequency)) + V(io.In(1))) * V(io.Rate()));
    const V f1 = Max(Min(raw, V(io.Get(C::kBound1))), V(0.0));
    const V f2 = Max(Min(raw, V(io.Get(C::kBound2))), V(0.0));
    SvfStage<V>(io, V(io.In(0)), f1, V(io.Get(C::kDamping1)), C::kHighPass1, C::kBandPass1,
                C::kLowPass1);
    SvfStage<V>(io, V(io.Get(C::kLowPass1)), f2, V(io.Get(C::kDamping2)), C::kHighPass2,
                C::kBandPass2, C::kLowPass2);
  }
};

// Ladder filter 312 and 313 over LadderCells: four one-pole low-pass stages in a chain with
// feedback from the last. kFrequency is the angular frequency per sample w (313 adds its F
// input, in Hz, scaled by the rate factor 6.283 / sample rate), kFeedback k = 4 x resonance
// (4 oscillates).
// Each stage is y += g (x - y) with g = 1 - exp(-w), w limited to 0 .. 1.57; the feedback
// passes a soft limiter so that resonance at any input level stays bounded.
template <bool kFreqInput>
struct Ladder {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = LadderCells;
    V w = io.Get(C::kFrequency);
    if (kFreqInput) w = w + V(io.In(1)) * V(io.Rate());
    w = Min(Max(w, V(0.0)), V(1.57));
    if (w != w) w = V(0.0);
    const V g = V(1.0) - std::exp(-w);
    const V k = Min(Max(V(io.Get(C::kFeedback)), V(0.0)), V(4.0));
    V fb = V(io.Get(C::Stage(C::kStages - 1)));
    fb = Select(Abs(fb) > V(3.0), WithSignOf(V(3.0), fb), fb);
    fb = fb - fb * fb * fb / V(27.0);  // soft limit, slope 0 at +-3
    V x = V(io.In(0)) - k * fb;
    for (int32_t s = 0; s < C::kStages; ++s) {
      const V y = io.Get(C::Stage(s));
      io.PutState(C::Stage(s), y + g * (x - y));
      x = io.Get(C::Stage(s));
    }
  }
};

}  // namespace kernels::filt
