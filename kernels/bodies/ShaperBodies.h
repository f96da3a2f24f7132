// Per-voice bodies of the shaper and per-voice utility kernels (types 345, 360 to 376, 419).
#pragma once

#include "kernels/bodies/CountingCells.h"
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/bodies/ShaperCells.h"

namespace kernels::shape {

// "T" 345: the output takes the input stored on the previous tick, by moves (bits unchanged).
// The engine's copy entry that follows stores the current input for the real voices.
struct UnitDelay {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutBits(UnitDelayCells::kOutput, io.Bits(UnitDelayCells::kStored));
  }
};

// Timer 419: the count advances by one every tick as an integer and wraps at 2^32.
struct Timer {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutBits(TimerCells::kCount, io.Bits(TimerCells::kCount) + 1u);
  }
};

struct Saturator {  // 360: sign(x) (a - a^2/8), 2 beyond |x| = 4
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V a = Abs(x);
    const V y = Select(a > V(4.0), V(2.0), Round(Round(Round(a * a) * V(-0.125)) + a));
    io.Put(ShaperCells::kOutput, Select(x <= V(0.0), FlipSign(y), y));
  }
};

// Saturator 2 (361) over Saturator2Cells: the knee curve at u = In - offset, with bases
// compensated for the offset so that a zero input gives 0.
struct Saturator2 {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = Saturator2Cells;
    const V u = V(io.In(0)) - V(io.Get(C::kOffset));
    V m, t, base;
    if (u >= V(0.0)) {
      m = Min(Round(u - V(io.Get(C::kPosKneeStart))), V(io.Get(C::kPosKneeSpan)));
      t = Round((m + Abs(m)) * V(io.Get(C::kPosInverseWidth)));
      base = io.Get(C::kPosBase);
    } else {
      m = Max(Round(u - V(io.Get(C::kNegKneeStart))), V(io.Get(C::kNegKneeSpan)));
      t = Round((m - Abs(m)) * V(io.Get(C::kNegInverseWidth)));
      base = io.Get(C::kNegBase);
    }
    const V bend = Round(V(1.0) + Round(Round(t * t) * (t - V(8.0))) * V(0.0078125));
    io.Put(C::kOutput, base + m * bend);
  }
};

struct Clipper {  // 362: in 0 In, 1 Max, 2 Min
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V hi = io.In(1);
    const V lo = io.In(2);
    io.Put(ShaperCells::kOutput, Select(x > hi, hi, Select(x < lo, lo, x)));
  }
};

struct ModClipper {  // 363: in 0 M, 1 In
  template <class V, class Io>
  static void Tick(Io& io) {
    const V mod = io.In(0);
    const auto s = mod <= V(0.0);
    const V x = Select(s, FlipSign(V(io.In(1))), V(io.In(1)));
    const V a = Select(s, FlipSign(mod), mod);
    const V t = Select(x > a, a, x);
    io.Put(ShaperCells::kOutput, Select(x < FlipSign(a), FlipSign(a), t));
  }
};

struct Mirror1 {  // 364: in 0 In, 1 Max
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V hi = io.In(1);
    io.Put(ShaperCells::kOutput, Select(x > hi, Round(V(2.0) * hi) - x, x));
  }
};

struct Mirror2 {  // 365: in 0 In, 1 Max, 2 Min
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V hi = io.In(1);
    const V lo = io.In(2);
    const V below = Select(x < lo, Round(V(2.0) * lo) - x, x);
    io.Put(ShaperCells::kOutput, Select(x > hi, Round(V(2.0) * hi) - x, below));
  }
};

struct Chopper {  // 366: in 0 M, 1 In, 2 X
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(1);
    io.Put(ShaperCells::kOutput, Select(V(io.In(0)) > V(0.0), V(io.In(2)) * x, x));
  }
};

// Upper breakpoint: (x - bp) sl + bp above bp. Only the computed branch is rounded: x passes
// through unconverted, so a denormal input survives the scalar forms' double arithmetic as it
// survives the vector forms, whatever the flush-to-zero mode and the optimiser make of a
// float-double-float round trip.
template <class V>
inline V Upper(V x, V bp, V sl) {
  return Select(x > bp, Round(Round(Round(x - bp) * sl) + bp), x);
}
template <class V>
inline V Lower(V x, V bp, V sl) {
  return Select(x < bp, Round(Round(Round(x - bp) * sl) + bp), x);
}

struct Shaper1 {  // 367: in 0 In, 1 Bp, 2 Sl
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(ShaperCells::kOutput, Upper<V>(V(io.In(0)), V(io.In(1)), V(io.In(2))));
  }
};

struct Shaper2 {  // 368: in 0 In, 1 Bp1, 2 Sl1, 3 Bp2, 4 Sl2
  template <class V, class Io>
  static void Tick(Io& io) {
    const V t = Upper<V>(V(io.In(0)), V(io.In(1)), V(io.In(2)));
    io.Put(ShaperCells::kOutput, Lower<V>(t, V(io.In(3)), V(io.In(4))));
  }
};

struct Shaper3 {  // 369: as 368, then Sl+ (in 5) above 0 and Sl- (in 6) below
  template <class V, class Io>
  static void Tick(Io& io) {
    const V t = Upper<V>(V(io.In(0)), V(io.In(1)), V(io.In(2)));
    const V t2 = Lower<V>(t, V(io.In(3)), V(io.In(4)));
    io.Put(ShaperCells::kOutput, Select(t2 > V(0.0), V(io.In(5)) * t2, t2 * V(io.In(6))));
  }
};

struct ParabolShaper {  // 370: x (Par x + Lin); in 0 In, 1 Lin, 2 Par
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(ShaperCells::kOutput, x * Round(Round(V(io.In(2)) * x) + V(io.In(1))));
  }
};

struct CubicShaper {  // 371: x (((Cub x) + Par) x + Lin); in 0 In, 1 Lin, 2 Par, 3 Cub
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V a = Round(Round(V(io.In(3)) * x) + V(io.In(2)));
    io.Put(ShaperCells::kOutput, x * Round(Round(a * x) + V(io.In(1))));
  }
};

struct SlewLimiter {  // 372: SlewLimiterCells; in 0 In, 1 Up, 2 Dn (units per second)
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = SlewLimiterCells;
    const V k = io.Rate();
    const V x = io.In(0);
    const V y = io.Get(C::kOutput);
    const V up = Round(V(io.In(1)) * k);
    const V dn = Round(FlipSign(k) * V(io.In(2)));
    const V d = Round(x - y);
    const V rise = Select(up > V(0.0), up + y, y);
    const V fall = Select(dn < V(0.0), y + dn, y);
    io.PutState(C::kOutput, Select(d > up, rise, Select(d < dn, fall, x)));
  }
};

struct PeakDetect {  // 373: PeakDetectCells; in 0 In
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = PeakDetectCells;
    const V q = Round(V(io.Get(C::kOutput)) * V(io.Get(C::kDecay)));
    const V a = Abs(V(io.In(0)));
    io.PutState(C::kOutput, Select(q < a, a, q));
  }
};

// 374: SampleHoldCells; in 0 C, 1 In. A lane takes In's bits where its clock rises from 0 or
// below to above 0; every lane then stores its clock.
struct SampleHold {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = SampleHoldCells;
    const auto edge = (V(io.Get(C::kPreviousClock)) <= V(0.0)) & (V(io.In(0)) > V(0.0));
    if (Any(edge)) io.PutBits(C::kOutput, Select(edge, io.InBits(1), io.Bits(C::kOutput)));
    io.PutBits(C::kPreviousClock, io.InBits(0));
  }
};

struct QuantizeAudio {  // 375: QuantizeCells; in 0 In, 1 St
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = QuantizeCells;
    const V in = io.In(0);
    const V st = io.In(1);
    if (st == V(0.0)) {
      io.Put(C::kOutput, in);
      io.Put(C::kError, 0.0);
      return;
    }
    const V q = Round(in / st);
    const V r = Round(q > V(0.0) ? q + V(0.5) : q - V(0.5));
    const V n = (r > -2147483648.0 && r < 2147483648.0) ? std::trunc(r) : -2147483648.0;
    io.Put(C::kOutput, n * st);
    io.Put(C::kError, V(io.Get(C::kOutput)) - in);
  }
};

// One counted zero crossing in a lane of Freq. Divider: the input state takes the crossing's
// direction and the current half counts it; a count above its limit restarts at 2 and flips the
// polarity. A polarity of 0 (before the first flip) or NaN counts in the negative half; a NaN
// limit never flips.
template <class Io, class L>
inline void CountCrossing(const Io& io, int lane, bool rise, L plusLimit, L minusLimit) {
  using C = FreqDividerCells;
  io.At(C::kInputState)[lane] = rise ? 1.0f : -1.0f;
  float& polarity = io.At(C::kPolarity)[lane];
  const bool positive = polarity > 0.0f;
  float& count = io.At(positive ? C::kPositiveCount : C::kNegativeCount)[lane];
  if (count > (positive ? plusLimit : minusLimit)) {
    count = 2.0f;
    polarity = positive ? -1.0f : 1.0f;
  } else {
    count = count + 1.0f;
  }
}

// 376: FreqDividerCells; in 0 In, 1 C+, 2 C-, 3 A. A rise is (state <= 0 and In > 0), a fall
// neither; the lanes that cross count in lane order; the output is A times the polarity.
struct FreqDivider {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = FreqDividerCells;
    const auto low = V(io.Get(C::kInputState)) <= V(0.0);
    const auto pos = V(io.In(0)) > V(0.0);
    const auto rise = low & pos;
    const auto crossed = rise | !(low | pos);
    if (Any(crossed)) {
      const V plus = io.In(1);
      const V minus = io.In(2);
      ForMarkedLanes(crossed, [&](int lane) {
        CountCrossing(io, lane, IsMarked(rise, lane), LaneValue(plus, lane), LaneValue(minus, lane));
      });
    }
    io.Put(C::kOutput, V(io.In(3)) * V(io.Get(C::kPolarity)));
  }
};

}  // namespace kernels::shape
