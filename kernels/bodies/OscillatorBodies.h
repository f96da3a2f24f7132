// Per-voice bodies of the oscillator kernels (types 170 to 207), shared by every lane width.
//
// The cells are named in OscillatorCells: kFrequency holds the increment (the increment pitch
// routines) or the frequency in Hz (kRoutinePitchHz, which the body scales with the rate factor).
#pragma once

#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/OscillatorCells.h"
#include "engine/SharedTables.h"

#include <limits>
#include <type_traits>

namespace kernels::osc {

using C = OscillatorCells;

// Gain and feedforward factor of the tilt filter after the step correction.
constexpr float kTiltGain = 1.2062726f;
constexpr float kTiltFeed = -0.171f;
// Smallest normal float: the offset of the sign-form sync test.
constexpr float kSyncOffset = 1.17549435e-38f;
// Scale of the 16-bit draws of Random.
constexpr float kRandomScale = 3.0518e-05f;

// Two-sided wrap of a ramp phase sum into [-1, 1]. A lane type may give the same bits in fewer
// instructions through a WrapRampLanes of its own (found by argument lookup).
template <class V>
inline V WrapRamp(V s) {
  if constexpr (requires { WrapRampLanes(s); }) {
    return WrapRampLanes(s);
  } else {
    return s + Select(s <= V(-1.0), V(2.0), V(0.0)) - Select(s >= V(1.0), V(2.0), V(0.0));
  }
}

// The quadratic correction amount at distance x (in increments) from a step, 0 beyond one;
// never negative nor NaN, so its sign bit is clear. x - 1 is below 0 exactly where x is below 1
// (the difference is exact near 1), and Min answers 0 for a NaN difference.
template <class V>
inline V StepAmount(V x) {
  const V t = Min(x - V(1.0), V(0.0));
  return t * t;
}

// Step correction of a wrapped ramp phase p, r the reciprocal of the increment's magnitude:
// p + c where p's sign bit is set, p - c where it is clear: c with p's sign subtracted, the
// same sum (x - (-c) is x + c).
template <class V>
inline V EdgeCorrect(V p, V r) {
  const V c = StepAmount<V>((V(1.0) - Abs(p)) * r);
  return p - OrSignOf(c, p);
}

// Reciprocal of an increment magnitude (+inf for 0).
template <class V>
inline V Recip(V a) {
  return V(1.0) / a;
}

// Tilt filter: returns the output and stores the new memory in cell `mem`.
template <class V, class Io>
inline V Tilt(Io& io, int32_t mem, V y, V a) {
  const V s = y * V(kTiltGain);
  // The output before the store: no store lies between the reads and their use.
  const V out = (V(kTiltFeed) * V(io.Get(mem)) + s) * a;
  io.Put(mem, s);
  return out;
}

// Lanes whose sign bit is clear (NaN lanes included).
template <class V>
inline auto SignClear(V x) {
  return Select(SignBit(x), V(-1.0), V(1.0)) > V(0.0);
}

// Sign-form sync test. Cell w holds the negated offset sync input of the previous tick.
// Answers the lanes that sync with a usable fraction, which it returns in *frac.
template <class V, class Io>
inline auto SignSync(Io& io, int32_t w, V snc, V* frac, V scale = V(1.0)) {
  const V s = snc - V(kSyncOffset);
  const V prev = io.Get(w);
  const auto edge = SignClear<V>(prev) & SignClear<V>(s) & (prev == prev) & (s == s);
  // An edge with s exactly +0 has no crossing inside this tick: the word stays.
  const auto sync = edge & (Abs(s) > V(0.0));
  *frac = s / ((prev + s) * scale);
  io.Put(w, Select(edge, Select(sync, V(0.0) - s, prev), FlipSign(s)));
  return sync;
}

// A float NaN or infinity as 0.
template <class V>
inline V FiniteOrZero(V x) {
  return Select(Abs(x) < V(std::numeric_limits<float>::infinity()), x, V(0.0));
}

// Lookup in the shared sine table (256 steps per period) with linear interpolation.
template <bool kMasked>
inline double SineLookup(double x) {
  double t = std::trunc(x);
  if (!(t >= -32768.0)) t = -32768.0;  // NaN and below the 16-bit range
  if (t > 32767.0) t = 32767.0;
  int32_t i = static_cast<int32_t>(t);
  const double f = x - t;
  if (kMasked) {
    i &= 255;
  } else if (i < 0 || i > 256) {
    return 0.0;  // a phase outside the table (only from a NaN frequency) reads as 0
  }
  return static_cast<double>(SharedSineTable.values[i]) +
         static_cast<float>(f * static_cast<double>(SharedSineTable.slopes[i]));
}

// ---- ramp family ----

// Slightly above 1: a phase farther than this many increments from the edges takes no step
// correction, whatever the rounding of the reciprocal and of the product (the two roundings
// lose less than this margin).
constexpr float kEdgeMargin = 1.0f + 0x1p-20f;

// The double form's tick far from both edges, in single precision up to the tilt, with the
// double form's bits: answers false, changing nothing, nearer than that (or for an infinite
// phase or increment), where the full road follows.
//  - The phase: the double sum of two floats rounds to their float sum (53 bits hold twice 24
//    and 2 more); adding 0 to the phase first gives the double form's +0 for -0 + -0 and keeps
//    the sign of a sum that flush-to-zero makes 0, as the double form's rounding does.
//  - The test: the float difference above the float product implies the double difference
//    above the exact double product (rounding is monotone; near 1 both round to 1), so this
//    road is taken only where the double form's own test takes it; NaN takes it in both.
//  - The tilt stays in double: its sum and product round there before the float.
template <class Io>
inline bool SawtoothFarFromTheEdges(Io& io) {
  const float inc = io[C::kFrequency];
  const float p = (io[C::kPhase] + 0.0f) + inc;
  if (1.0f - std::fabs(p) <= std::fabs(inc) * kEdgeMargin) return false;
  io[C::kPhase] = p;
  io.Put(C::kOutput, Tilt<double>(io, C::kTilt, p + 0.0f, io.In(0)));
  return true;
}

struct Sawtooth {  // 170: 0 inc, 1 phase, 2 out, 3 tilt; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = io.Get(C::kFrequency);
    const V s = V(io.Get(C::kPhase)) + inc;
    const V a = Abs(inc);
    // One voice at a time (the scalar forms), most ticks are more than an increment from both
    // edges: the ramp does not wrap (WrapRamp answers s + 0) and the correction is 0, so its
    // division and its square are left out, with the bits of the full road (a NaN takes this
    // road too: both give NaN). Voice vectors take the full road: their test would fail on a
    // quarter of the eight-lane ticks of a spread of notes, at random, and the mispredicted
    // branch costs more time than the division it saves.
    if constexpr (std::is_same_v<V, double>) {
      if (SawtoothFarFromTheEdges(io)) return;
    } else if constexpr (std::is_floating_point_v<V>) {
      io.Put(C::kPhase, s + V(0.0));
      const V p = V(io.Get(C::kPhase));
      if (!(V(1.0) - Abs(p) <= a * V(kEdgeMargin))) {
        // EdgeCorrect's answer with c = 0: p, with -0 as +0.
        io.Put(C::kOutput, Tilt<V>(io, C::kTilt, p + V(0.0), V(io.In(0))));
        return;
      }
    }
    io.Put(C::kPhase, WrapRamp<V>(s));
    const V y = EdgeCorrect<V>(V(io.Get(C::kPhase)), Recip<V>(a));
    io.Put(C::kOutput, Tilt<V>(io, C::kTilt, y, V(io.In(0))));
  }
};

// The increment of a frequency-path oscillator: (F + Hz) rounded, times the rate factor.
template <class V, class Io>
inline V HzIncrement(Io& io, int32_t fInput) {
  return Round(V(io.In(fInput)) + V(io.Get(C::kFrequency))) * V(io.Rate());
}

struct SawFm {  // 171: 0 Hz, 1 phase, 2 out, 3 tilt; in 0 F, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = HzIncrement<V>(io, 0);
    const auto ok = Abs(inc) < V(1.0);
    io.Put(C::kPhase, WrapRamp<V>(Select(ok, V(io.Get(C::kPhase)) + inc, V(0.0))));
    const V y = Select(ok, EdgeCorrect<V>(V(io.Get(C::kPhase)), Recip<V>(Abs(inc))), V(0.0));
    io.Put(C::kOutput, Tilt<V>(io, C::kTilt, y, V(io.In(1))));
  }
};

struct SawSync {  // 172: 0 Hz, 1 phase, 2 out, 3 previous sync, 4 tilt; in 0 F, 1 A, 2 Snc, 3 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = HzIncrement<V>(io, 0);
    const auto ok = Abs(inc) < V(1.0);
    const V p = Round(WrapRamp<V>(Select(ok, V(io.Get(C::kPhase)) + inc, V(0.0))));
    V y = EdgeCorrect<V>(p, Recip<V>(Abs(inc)));
    const V prev = io.Get(C::kPreviousSync);
    const V s = io.In(2);
    const auto sync = (prev <= V(0.0)) & (V(0.0) < s);
    const V frac = s / (s - prev);
    const V ph = Round(Max(Min(inc * (frac - V(0.5)) + V(io.In(3)), V(1.0)), V(-1.0)));
    y = Select(sync, y + frac * (ph - y), y);
    io.Put(C::kPhase, Select(sync, ph, p));
    io.Put(C::kPreviousSync, s);
    io.Put(C::kOutput, Tilt<V>(io, C::kSyncTilt, Select(ok, y, V(0.0)), V(io.In(1))));
  }
};

struct SawPulse {  // 173: 0 inc, 1 phase 0..2, 2 out, 3 hold flag, 4 hold level; in 0 A, 1 Slp
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    const auto wrap = p >= V(2.0);
    p = Select(wrap, p - V(2.0), p);
    const V flag = Select(wrap, V(0.0), V(io.Get(C::kHoldFlag)));
    io.Put(C::kPhase, p);
    p = io.Get(C::kPhase);
    const V a = io.In(0);
    const auto free = flag == V(0.0);
    const V v = (V(1.0) + V(io.In(1))) * p - V(2.0);
    const auto hold = free & (v > V(0.0));
    io.Put(C::kHoldLevel, Select(hold, V(0.5) * p, V(io.Get(C::kHoldLevel))));
    io.Put(C::kHoldFlag, Select(hold, V(1.0), flag));
    const V level = io.Get(C::kHoldLevel);
    io.Put(C::kOutput, Select(hold, level * a, Select(free, (level + v) * a, level * a)));
  }
};

struct BiSaw {  // 174: 0 inc, 1 phase, 2 out; in 0 A, 1 W
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p >= V(1.0), p - V(2.0), p);
    io.Put(C::kPhase, p);
    const V y = V(io.Get(C::kPhase)) * (V(io.In(1)) + V(1.0));
    io.Put(C::kOutput, Select((V(-1.0) < y) & (y < V(1.0)), y * V(io.In(0)), V(0.0)));
  }
};

// Flips a direction flag: -1 when it was above 0, else +1.
template <class V>
inline V FlipDirection(V d) {
  return Select(d > V(0.0), V(-1.0), V(1.0));
}

template <bool kParabola>
struct TriangleT {  // 175, 179: 0 inc, 1 ramp, 2 out, 3 direction; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    V r = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    io.Put(C::kPhase, r);
    r = io.Get(C::kPhase);
    const auto wrap = r >= V(1.0);
    io.Put(C::kPhase, Select(wrap, r - V(2.0), r));
    r = io.Get(C::kPhase);
    const V d0 = io.Get(C::kDirection);
    io.Put(C::kDirection, Select(wrap, FlipDirection<V>(d0), d0));
    const V d = io.Get(C::kDirection);
    const V a = io.In(0);
    io.Put(C::kOutput, kParabola ? (a * d) * (r * r - V(1.0)) : (r * d) * a);
  }
};

template <bool kParabola>
struct TriFmT {  // 176, 180: 0 Hz, 1 ramp, 2 out, 3 direction; in 0 F, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = HzIncrement<V>(io, 0);
    V r = Round(inc) + V(io.Get(C::kPhase));
    const auto wrap = Abs(r) > V(1.0);
    const V m = Abs(r) - V(2.0);
    const V u = Select(m > V(0.0), V(0.0), m);
    r = Select(wrap, Select(r <= V(0.0), FlipSign(u), u), r);
    const V d0 = io.Get(C::kDirection);
    io.Put(C::kDirection, Select(wrap, FlipDirection<V>(d0), d0));
    io.Put(C::kPhase, r);
    r = io.Get(C::kPhase);
    const V d = io.Get(C::kDirection);
    const V a = io.In(1);
    io.Put(C::kOutput, kParabola ? (d * a) * (r * r - V(1.0)) : (d * r) * a);
  }
};

struct TriSync {  // 177: 0 Hz, 1 phase -2..2, 2 out, 3 sync word; in 0 F, 1 A, 2 Snc, 3 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = HzIncrement<V>(io, 0);
    const auto down = inc <= V(0.0);
    const V step = WithSignOf(Min(Abs(inc), V(2.0)), Select(down, V(-1.0), V(1.0)));
    V q = V(io.Get(C::kPhase)) + step;
    q = Select(Abs(q) > V(2.0), Select(down, q + V(4.0), q - V(4.0)), q);
    V frac;
    const auto sync = SignSync<V>(io, C::kSyncWord, V(io.In(2)), &frac);
    const V v = Min(Max(V(io.In(3)) * V(2.0) + frac * inc, V(-1.0)), V(3.0));
    io.Put(C::kPhase, Select(sync, v - V(1.0), q));
    io.Put(C::kOutput, (V(1.0) - Abs(V(io.Get(C::kPhase)))) * V(io.In(1)));
  }
};

struct ParSync {  // 181: 0 Hz, 1 phase -2..2, 2 out, 3 sync word; in 0 F, 1 A, 2 Snc, 3 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = HzIncrement<V>(io, 0);
    V q = V(io.Get(C::kPhase)) + Round(inc);
    const V m = Min(Abs(q) - V(4.0), V(2.0));
    q = Select(Abs(q) > V(2.0), Select(q <= V(0.0), FlipSign(m), m), q);
    V frac;
    const auto sync = SignSync<V>(io, C::kSyncWord, V(io.In(2)), &frac);
    V v = Round(frac * inc + V(2.0) * V(io.In(3)));
    v = Select(v > V(2.0), V(2.0), Max(v, V(-2.0)));
    io.Put(C::kPhase, Select(sync, v, q));
    q = io.Get(C::kPhase);
    io.Put(C::kOutput, (V(io.In(1)) * q) * (V(2.0) - Abs(q)));
  }
};

struct TriParSymm {  // 178: 0 inc, 1 phase, 2 Tri, 3 Par, 4 a, 5 1/a, 6 1/(a+1); in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p > V(1.0), p - V(2.0), p);
    io.Put(C::kPhase, p);
    p = io.Get(C::kPhase);
    const V g = Select(p <= V(0.0), V(-1.0), V(1.0));
    const V tri = Round(Select(Abs(p) < FlipSign(V(io.Get(C::kSymmetryA))),
                               p * V(io.Get(C::kSymmetryInverseA)),
                               (p - g) * V(io.Get(C::kSymmetryInverseA1))));
    // A symmetry of exactly +-1 (increment 0) divides by 0: that triangle reads as 0.
    const V t0 = FiniteOrZero<V>(tri);
    io.Put(C::kOutput, V(io.In(0)) * t0);
    const V t = io.Get(C::kOutput);
    io.Put(C::kParabolaOutput, t * (g * t0 + V(2.0)));
  }
};

struct ParPwm {  // 182: 0 inc, 1 phase, 2 out, 3 c, 4..7 gains and offsets; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p >= V(1.0), p - V(2.0), p);
    io.Put(C::kPhase, p);
    p = io.Get(C::kPhase);
    const V c = io.Get(C::kPulseWidth);
    const auto right = c < p;
    const V sg = Select(right, V(-1.0), V(1.0));
    const V off = Select(right, V(io.Get(C::kPwmRightOffset)), V(io.Get(C::kPwmLeftOffset)));
    const V g = Select(right, V(io.Get(C::kPwmRightGain)), V(io.Get(C::kPwmLeftGain)));
    io.Put(C::kOutput, ((p * ((p - c) + sg)) + off) * V(io.In(0)) * g);
  }
};

// ---- sine family ----

// One table entry with its interpolation, in single precision: the lane form of SineLookup.
template <bool kMasked>
inline float SineEntry(int32_t i, float f) {
  if (kMasked) {
    i &= 255;
  } else if (i < 0 || i > 256) {
    return 0.0f;  // a phase outside the table (only from a NaN frequency) reads as 0
  }
  return SharedSineTable.values[i] + f * SharedSineTable.slopes[i];
}

// The sine table at phase x: the double lookup for the scalar forms; for a lane type the index
// is truncated to 32 bits and saturated to 16 bits in every lane, then read lane by lane.
template <bool kMasked, class V>
inline V SineAt(V x) {
  if constexpr (std::is_same_v<V, double>) {
    return SineLookup<kMasked>(x);
  } else {
    const auto i = SaturateInt16(TruncInt(x));
    return GatherLanes(i, x - IntToFloat(i), &SineEntry<kMasked>);
  }
}

struct Sine {  // 183: 0 inc, 1 phase 0..256, 2 out; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p > V(256.0), p - V(256.0), p);
    io.Put(C::kPhase, p);
    io.Put(C::kOutput, Round(SineAt<false, V>(V(io.Get(C::kPhase)))) * V(io.In(0)));
  }
};

// Steps 1 to 4 of Sine FM: the clamped increment and the wrapped phase in cell 1.
template <class V, class Io>
inline V SineFmPhase(Io& io) {
  const V inc = Round(V(io.Get(C::kFrequency)) + V(io.In(1))) * V(io.Rate());
  const auto down = inc <= V(0.0);
  const V inc2 = WithSignOf(Min(Abs(inc), V(128.0)), Select(down, V(-1.0), V(1.0)));
  V p = V(io.Get(C::kPhase)) + Round(inc2);
  p = Select(down & (p < V(0.0)), p + V(256.0), p);
  p = Select((inc > V(0.0)) & (p > V(256.0)), p - V(256.0), p);
  io.Put(C::kPhase, p);
  return inc;
}

struct SineFm {  // 184: 0 Hz, 1 phase, 2 out; in 0 A, 1 F
  template <class V, class Io>
  static void Tick(Io& io) {
    SineFmPhase<V>(io);
    io.Put(C::kOutput, Round(SineAt<false, V>(V(io.Get(C::kPhase)))) * V(io.In(0)));
  }
};

struct SineSync {  // 185: 0 Hz, 1 phase, 2 out, 3 sync word; in 0 A, 1 F, 2 Snc, 3 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = SineFmPhase<V>(io);
    V frac;
    const auto sync = SignSync<V>(io, C::kSyncWord, V(io.In(2)), &frac, V(128.0));
    const V v = Round(frac * inc + V(io.In(3)));
    // Above 0 up to 2; else moved up by 2, a negative or NaN result restarting at 0.
    const V lo = Round(v + V(2.0));
    const V u = Select(v > V(0.0), Min(v, V(2.0)), Select(lo >= V(0.0), lo, V(0.0)));
    io.Put(C::kPhase, Select(sync, u * V(128.0), V(io.Get(C::kPhase))));
    io.Put(C::kOutput, Round(SineAt<false, V>(V(io.Get(C::kPhase)))) * V(io.In(0)));
  }
};

struct MultiSine {  // 186: 0 inc, 1 phase, 2 sum, 3..6 partials; in 2k A(k+1), 2k+1 F(k+1)
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p > V(256.0), p - V(256.0), p);
    io.Put(C::kPhase, p);
    p = io.Get(C::kPhase);
    V sum = V(0.0);
    for (int32_t k = 0; k < 4; ++k) {
      const V x = Round(V(io.In(2 * k + 1)) * p);
      const V s = Round(SineAt<true, V>(x)) * V(io.In(2 * k));
      io.Put(C::Partial(k), s);
      sum = (k == 0) ? V(io.Get(C::Partial(0))) : Round(sum + V(io.Get(C::Partial(k))));
      io.Put(C::kOutput, sum);
    }
  }
};

// ---- pulse family ----

// Pulse core at the wrapped ramp phase p: the limited width w, the level sign g and the two
// step corrections c1 (at the wrap of p) and c2 (where p passes w).
template <class V>
struct PulseParts {
  V w, g, c1, c2;
};
// The corrections take their phase's sign bit, g is 1 with the sign bit of u.
template <class V>
inline PulseParts<V> PulseCore(V p, V width, V r) {
  PulseParts<V> q;
  q.c1 = OrSignOf(StepAmount<V>((V(1.0) - Abs(p)) * r), p);
  q.w = Max(Min(width, V(1.0)), V(-1.0));
  const V u = Round(p - q.w);
  q.g = OrSignOf(V(1.0), u);
  const V u2 = Round(WrapRamp<V>(u));
  q.c2 = OrSignOf(StepAmount<V>(Abs(u2) * r), u2);
  return q;
}

struct Pulse {  // 187: 0 inc, 1 phase, 2 out, 3 tilt; in 0 A, 1 W
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = io.Get(C::kFrequency);
    const V r = Recip<V>(Abs(inc));
    io.Put(C::kPhase, WrapRamp<V>(V(io.Get(C::kPhase)) + inc));
    const PulseParts<V> q = PulseCore<V>(V(io.Get(C::kPhase)), V(io.In(1)), r);
    const V y = ((q.w + q.g) - q.c1) - q.c2;
    io.Put(C::kOutput, Tilt<V>(io, C::kTilt, y, V(io.In(0))));
  }
};

struct PulseFm {  // 188: 0 Hz, 1 phase, 2 out, 3 tilt; in 0 A, 1 W, 2 F
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = Round(V(io.In(2)) + V(io.Get(C::kFrequency))) * V(io.Rate());
    const V r = Recip<V>(Abs(inc));
    const auto ok = Abs(inc) < V(1.0);
    io.Put(C::kPhase, WrapRamp<V>(Select(ok, V(io.Get(C::kPhase)) + inc, V(0.0))));
    const PulseParts<V> q = PulseCore<V>(V(io.Get(C::kPhase)), V(io.In(1)), r);
    const V y = Select(ok, ((q.w + q.g) - q.c1) - q.c2, V(0.0));
    io.Put(C::kOutput, Tilt<V>(io, C::kTilt, y, V(io.In(0))));
  }
};

struct PulseSync {  // 189: 0 Hz, 1 phase, 2 out, 3 prev sync, 4 tilt; in 0 A, 1 W, 2 F, 3 Snc, 4 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = Round(V(io.In(2)) + V(io.Get(C::kFrequency))) * V(io.Rate());
    const V r = Recip<V>(Abs(inc));
    const auto ok = Abs(inc) < V(1.0);
    const V p = Round(WrapRamp<V>(Select(ok, V(io.Get(C::kPhase)) + inc, V(0.0))));
    const PulseParts<V> q = PulseCore<V>(p, V(io.In(1)), r);
    V y0 = (q.g - q.c1) - q.c2;
    const V prev = io.Get(C::kPreviousSync);
    const V s = io.In(3);
    // A rising edge through 0 restarts at Ph and blends toward the level there by the fraction.
    const auto sync = (prev <= V(0.0)) & (V(0.0) < s);
    const V frac = s / (s - prev);
    const V ph = Max(Min(inc * (frac - V(0.5)) + V(io.In(4)), V(1.0)), V(-1.0));
    io.Put(C::kPhase, Select(sync, ph, p));
    const V h = Select(q.w <= V(io.Get(C::kPhase)), V(1.0), V(-1.0));
    y0 = Select(sync, y0 + frac * (h - y0), y0);
    io.Put(C::kPreviousSync, s);
    io.Put(C::kOutput, Tilt<V>(io, C::kSyncTilt, Select(ok, q.w + y0, V(0.0)), V(io.In(0))));
  }
};

// Wrap of the ramp-pulse phases: into -1..1 for any finite sum, an infinite one to +-1.
template <class V>
inline V WrapBounded(V p) {
  const V up = p - V(2.0);
  const V down = p + V(2.0);
  const V wrapped = Select(p > V(1.0), Select(up > V(1.0), V(1.0), up),
                           Select(down < V(-1.0), V(-1.0), down));
  return Select(Abs(p) > V(1.0), wrapped, p);
}

struct PulseOneRamp {  // 190: 0 Hz, 1 phase, 2 out; in 0 F, 1 A, 2 W, 3 Slp
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = Round(V(io.In(0)) + V(io.Get(C::kFrequency))) * V(io.Rate());
    io.Put(C::kPhase, WrapBounded<V>(Round(inc) + V(io.Get(C::kPhase))));
    V x = (V(io.Get(C::kPhase)) + V(io.In(2))) * V(io.In(3));
    x = Select(Abs(x) > V(1.0), Select(x > V(1.0), V(1.0), V(-1.0)), x);
    io.Put(C::kOutput, x * V(io.In(1)));
  }
};

struct PulseTwoRamp {  // 191: 0 Hz, 1 phase, 3 level, 4 out; in 0 F, 1 A, 2 W, 3 Up, 4 Dn
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = Round(V(io.In(0)) + V(io.Get(C::kFrequency))) * V(io.Rate());
    io.Put(C::kPhase, WrapBounded<V>(Round(inc) + V(io.Get(C::kPhase))));
    const auto up = V(io.In(2)) < V(io.Get(C::kPhase));
    V l = Round(inc * Select(up, FlipSign(V(io.In(4))), V(io.In(3)))) + V(io.Get(C::kTwoRampLevel));
    l = Select(up, Select(l < V(-1.0), V(-1.0), l), Select(l > V(1.0), V(1.0), l));
    io.Put(C::kTwoRampLevel, l);
    io.Put(C::kTwoRampOutput, V(io.Get(C::kTwoRampLevel)) * V(io.In(1)));
  }
};

struct BiPulse {  // 192: 0 inc, 1 phase, 2 out; in 0 A, 1 W
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency));
    p = Select(p >= V(1.0), p - V(2.0), p);
    io.Put(C::kPhase, p);
    p = io.Get(C::kPhase);
    const V m = FlipSign(Abs(p));
    const V a = io.In(0);
    io.Put(C::kOutput, Select(m < V(io.In(1)) - V(1.0), V(0.0), Select(p < V(0.0), FlipSign(a), a)));
  }
};

// ---- impulse family (no vector form) ----
// The impulse types output A in the tick in which the ramp phase wraps and 0 in every other
// tick: a train of one-sample impulses at the pitch frequency.

template <class V, class Io>
inline void ImpulseStep(Io& io, V inc, V a) {
  V s = V(io.Get(C::kPhase)) + inc;
  const bool wrap = s >= V(1.0) || s <= V(-1.0);
  s = WrapRamp<V>(s);
  if (!(Abs(s) <= V(1.0))) s = V(0.0);  // an increment of 2 or more restarts the ramp
  io.Put(C::kPhase, s);
  io.Put(C::kOutput, Select(wrap, a, V(0.0)));
}

struct Impulse {  // 193: 0 inc, 1 phase, 2 out; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    ImpulseStep<V>(io, V(io.Get(C::kFrequency)), V(io.In(0)));
  }
};

struct ImpulseFm {  // 194: 0 Hz, 1 phase, 2 out; in 0 F, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = V(static_cast<float>(V(io.In(0)) + V(io.Get(C::kFrequency)))) * V(io.Rate());
    ImpulseStep<V>(io, Min(Max(inc, V(-1.0)), V(1.0)), V(io.In(1)));
  }
};

struct ImpulseSync {  // 195: 0 Hz, 1 phase, 2 out, 3 prev sync; in 0 F, 1 A, 2 Snc, 3 Ph
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = V(static_cast<float>(V(io.In(0)) + V(io.Get(C::kFrequency)))) * V(io.Rate());
    ImpulseStep<V>(io, Min(Max(inc, V(-1.0)), V(1.0)), V(io.In(1)));
    const V prev = io.Get(C::kPreviousSync);
    const V s = io.In(2);
    if (prev <= V(0.0) && V(0.0) < s) io.Put(C::kPhase, Max(Min(V(io.In(3)), V(1.0)), V(-1.0)));
    io.Put(C::kPreviousSync, s);
  }
};

// ---- step and ramp pattern oscillators (no vector form) ----
// The phase runs from 0 to N over one period (rate factor N / sample rate, so cell 0 in Hz
// times the factor advances one step per 1/N period); step k covers phases k - 1 to k.

// Advances the 0..N phase in cell 1 and returns it.
template <class V, class Io>
inline V PatternPhase(Io& io, int32_t n) {
  const V inc = V(static_cast<float>(V(io.Get(C::kFrequency)) * V(io.Rate())));
  V p = V(io.Get(C::kPhase)) + inc;
  if (p >= V(n)) p = p - V(n);
  if (p < V(0.0)) p = p + V(n);
  if (!(p >= V(0.0) && p < V(n))) p = V(0.0);  // a NaN or far-out increment restarts
  io.Put(C::kPhase, p);
  return io.Get(C::kPhase);
}

inline int32_t StepIndex(double p, int32_t n) {
  const int32_t k = static_cast<int32_t>(p);
  return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

template <int32_t N>
struct NStep {  // 196, 198, 200, 202: 0 Hz, 1 phase, 2 out; in 0 A, in k step k
  template <class V, class Io>
  static void Tick(Io& io) {
    const V p = PatternPhase<V>(io, N);
    const int32_t k = StepIndex(p, N);
    io.Put(C::kOutput, V(io.In(1 + k)) * V(io.In(0)));
  }
};

template <int32_t N>
struct NRamp {  // 197, 199, 201, 203: levels in 4..3+N, differences in 12..11+N; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V p = PatternPhase<V>(io, N);
    const int32_t k = StepIndex(p, N);
    const V f = p - V(k);
    io.Put(C::kOutput, (V(io.Get(C::RampLevel(k + 1))) + V(static_cast<float>(f * V(io.Get(C::RampDifference(k + 1)))))) * V(io.In(0)));
  }
};

// ---- generators of the shared shift register ----

// One step of the Noise register; answers the new low bit.
inline uint32_t NoiseStep(uint32_t& s) {
  const uint32_t b = ((s >> 5) ^ s ^ (s >> 13)) & 1u;
  s = (s >> 1) | (b << 31);
  return s & 1u;
}

// One draw of the Random register: the low 16 bits of the mixed word.
inline uint32_t RandomDraw(uint32_t& s) {
  const uint32_t x = (s >> 6) ^ (s >> 13) ^ s;
  s = (s >> 1) | ((x & 1u) << 31);
  return x & 0xFFFFu;
}

// One Noise register step per lane of V, in lane order: the new low bits as values.
template <class V>
inline V NoiseBits(uint32_t& s) {
  if constexpr (std::is_floating_point_v<V>) {
    return V(NoiseStep(s));
  } else {
    alignas(16) float bits[kVectorLanes];
    for (float& b : bits) b = static_cast<float>(NoiseStep(s));
    return V::Load(bits);
  }
}

// One Random draw for each marked lane of V, in lane order; 0 in the other lanes.
template <class V, class M>
inline V RandomDraws(uint32_t& s, M marked) {
  if constexpr (std::is_floating_point_v<V>) {
    return marked ? V(RandomDraw(s)) : V(0.0);
  } else {
    alignas(16) float draws[kVectorLanes] = {};
    ForMarkedLanes(marked, [&](int lane) { draws[lane] = static_cast<float>(RandomDraw(s)); });
    return V::Load(draws);
  }
}

struct Noise {  // 204: 0 out; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    uint32_t& s = io.Mem()->mNoiseState;
    const V x = NoiseBits<V>(s);
    io.Put(C::kNoiseOutput, (x + V(-0.5)) * V(io.In(0)));
  }
};

struct Random {  // 205: 0 Hz, 1 phase, 2 held value, 3 out; in 0 A
  template <class V, class Io>
  static void Tick(Io& io) {
    const V p = Round(V(io.Get(C::kFrequency)) * V(io.Rate())) + V(io.Get(C::kPhase));
    io.Put(C::kPhase, p);
    const V q = io.Get(C::kPhase);
    const auto wrap = q >= V(1.0);
    io.Put(C::kPhase, Select(wrap, V(-2.0) + q, q));
    const V v = RandomDraws<V>(io.Mem()->mNoiseState, wrap);
    io.Put(C::kRandomHeld, Select(wrap, Round(v * V(kRandomScale)) + V(-1.0), V(io.Get(C::kRandomHeld))));
    io.Put(C::kRandomOutput, V(io.Get(C::kRandomHeld)) * V(io.In(0)));
  }
};

// Geiger 206: 0 event "Out", 1 audio "Clk", 2 samples to the next event, 3 1/ln(1 - r),
// 4 randomness (0 random, 1 regular). At every event Clk is 1.0 for one sample and 1.0 is sent
// on "Out"; the next waiting time blends the regular interval 1/r with a geometric draw
// ln(u)/ln(1 - r) by the randomness.
struct Geiger {
  template <class V, class Io>
  static void Tick(Io& io) {
    V left = V(io.Get(C::kGeigerWait)) - V(1.0);
    if (left > V(0.0)) {
      io.Put(C::kGeigerWait, left);
      io.Put(C::kGeigerClock, 0.0);
      return;
    }
    io.Put(C::kGeigerClock, 1.0);
    io.Put(C::kGeigerEvent, 1.0);
    const V k = io.Get(C::kGeigerCoefficient);
    if (k == V(0.0) || !std::isfinite(k)) {
      io.Put(C::kGeigerWait, 0.0);  // one event per sample or more
    } else {
      const V r = V(1.0) - std::exp(V(1.0) / k);
      const V regular = r > V(0.0) ? V(1.0) / r : V(1e9);
      uint32_t& s = io.Mem()->mNoiseState;
      const V u = (V(RandomDraw(s)) + V(0.5)) / V(65536.0);
      const V drawn = std::log(u) * k;
      const V amount = Min(Max(V(io.Get(C::kGeigerRandomness)), V(0.0)), V(1.0));
      V wait = amount * regular + (V(1.0) - amount) * drawn;
      wait = Min(Max(wait, V(1.0)), V(1e9));
      io.Put(C::kGeigerWait, wait);
    }
    SendEvent(io.Mem(), C::kGeigerEvent, io.Voice(), 1.0f);
  }
};

// Ramp Osc 207: 0 out, 1 phase (-1..1), 2 previous sync; cell 3 is the pointer to the shared
// state block, which this kernel leaves alone. in 0 F (Hz), 1 A, 2 Snc, 3 Ph. A plain rising
// ramp at F Hz (two phase units per period at the rate factor 1 / sample rate); a rising edge
// of Snc through 0 sets the phase to Ph.
struct RampOsc {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = V(2.0) * V(io.In(0)) * V(io.Rate());
    V p = V(io.Get(C::kRampOscPhase)) + Min(Max(inc, V(-2.0)), V(2.0));
    p = WrapRamp<V>(p);
    if (!(Abs(p) <= V(1.0))) p = V(0.0);
    const V prev = io.Get(C::kRampOscPreviousSync);
    const V s = io.In(2);
    if (prev <= V(0.0) && V(0.0) < s) p = Max(Min(V(io.In(3)), V(1.0)), V(-1.0));
    io.Put(C::kRampOscPreviousSync, s);
    io.Put(C::kRampOscPhase, p);
    io.Put(C::kRampOscOutput, V(io.Get(C::kRampOscPhase)) * V(io.In(1)));
  }
};

}  // namespace kernels::osc
