// Per-voice bodies of the math and logic kernels (types 112 to 134) at audio rate.
//
// Inputs are the module's audio inputs in port order (Quantize: signal, step, offset).
#pragma once

#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/MathCells.h"
#include "engine/SharedTables.h"

namespace kernels::math {

constexpr double kTurnsPerRadian = 0.15915493667125702;

struct Invert {  // 112
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, FlipSign(V(io.In(0))));
  }
};

struct Reciprocal {  // 113: 0 for a zero input
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput, Select(x == V(0.0), V(0.0), V(1.0) / x));
  }
};

struct Divide {  // 114: X / Y, 0 for a zero divisor
  template <class V, class Io>
  static void Tick(Io& io) {
    const V y = io.In(1);
    io.Put(MathCells::kOutput, Select(y == V(0.0), V(0.0), V(io.In(0)) / y));
  }
};

struct Subtract {  // 115
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, V(io.In(0)) - V(io.In(1)));
  }
};

struct MultAdd {  // 116: A x B + C, the product rounded first
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, Round(V(io.In(0)) * V(io.In(1))) + V(io.In(2)));
  }
};

// Interpolation in the shared exponential table at t = x * scale + offset.
inline double ExpLookup(double x, float scale, float offset) {
  const double t = Round(Round(x * scale) + offset);
  double ti = std::trunc(t);
  if (!(ti >= -32768.0)) ti = -32768.0;
  if (ti > 32767.0) ti = 32767.0;
  const int32_t i = static_cast<int32_t>(ti);
  if (i < 0) return 0.0;
  if (i > kPitchSlopeSize - 1) return SharedPitchTable.values[kPitchSlopeSize];
  const double f = Round(t - ti);
  return Round(f * SharedPitchTable.slopes[i]) + SharedPitchTable.values[i];
}

// One lane of the single-precision lookup: entry i with fraction f; 0 below the table, the last
// entry above it.
inline float ExpTableEntry(int32_t i, float f) {
  if (i < 0) return 0.0f;
  if (i > kPitchSlopeSize - 1) return SharedPitchTable.values[kPitchSlopeSize];
  return f * SharedPitchTable.slopes[i] + SharedPitchTable.values[i];
}

// The single-precision lookup of the lane types: the index truncates toward zero (-2^31 for NaN
// and beyond the integers), saturates to 16 bits, and each lane reads the table on its own.
template <class V>
V ExpLookup(V x, float scale, float offset) {
  const V t = x * V(scale) + V(offset);
  const auto i = SaturateInt16(TruncInt(t));
  return GatherLanes(i, t - IntToFloat(i), &ExpTableEntry);
}

struct PitchToFreq {  // 117: 8.1758 Hz x 2^(P / 12)
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, ExpLookup(V(io.In(0)), 5.0f, 1381.881591796875f));
  }
};

struct LevelToAmp {  // 118: 10^(L / 20)
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, ExpLookup(V(io.In(0)), 9.965784072875977f, 1200.0f));
  }
};

struct AmpToLevel {  // 119: 20 log10 A, -300 for A <= 0
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput, x > V(0.0) ? std::log(x) * 8.685890197753906 : -300.0);
  }
};

struct FreqToPitch {  // 120: semitones with 69 at 440 Hz, -300 for F <= 0
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput,
           x > V(0.0) ? std::log(x) * 17.312339782714844 - 36.376319885253906 : -300.0);
  }
};

struct Modulo {  // 121: ModuloCells; q = floor(A / B), r = A - B q; both 0 for B = 0
  template <class V, class Io>
  static void Tick(Io& io) {
    const V a = io.In(0);
    const V b = io.In(1);
    V q = 0.0, r = 0.0;
    if (b != V(0.0)) {
      q = std::floor(a / b);
      r = a - b * q;
    }
    io.Put(ModuloCells::kRemainder, r);
    io.Put(ModuloCells::kQuotient, q);
  }
};

struct Rectify {  // 122
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, Abs(V(io.In(0))));
  }
};

struct RectifySign {  // 123: RectifySignCells
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const auto neg = x < V(0.0);
    io.Put(RectifySignCells::kMagnitude, Select(neg, FlipSign(x), x));
    io.Put(RectifySignCells::kSign, Select(neg, V(-1.0), V(1.0)));
  }
};

struct Compare {  // 124: CompareCells ">", "<="
  template <class V, class Io>
  static void Tick(Io& io) {
    const auto g = V(io.In(1)) < V(io.In(0));
    io.Put(CompareCells::kGreater, Select(g, V(1.0), V(0.0)));
    io.Put(CompareCells::kLessEqual, Select(g, V(0.0), V(1.0)));
  }
};

struct CompareEqual {  // 125: CompareCells ">", "<", "=", "!="; ordered, so NaN is "="
  template <class V, class Io>
  static void Tick(Io& io) {
    const V a = io.In(0);
    const V b = io.In(1);
    const auto gt = b < a;
    const auto lt = a < b;
    const auto ne = gt | lt;
    io.Put(CompareCells::kGreater, Select(gt, V(1.0), V(0.0)));
    io.Put(CompareCells::kLess, Select(lt, V(1.0), V(0.0)));
    io.Put(CompareCells::kNotEqual, Select(ne, V(1.0), V(0.0)));
    io.Put(CompareCells::kEqual, Select(ne, V(0.0), V(1.0)));
  }
};

struct Power {  // 126: X^Y; 0 for X = 0 with Y < 0, and for results that are not finite
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    const V y = io.In(1);
    V r = (x == V(0.0) && y < V(0.0)) ? V(0.0) : std::pow(x, y);
    if (!std::isfinite(static_cast<float>(r))) r = 0.0;
    io.Put(MathCells::kOutput, r);
  }
};

struct SquareRoot {  // 127: 0 for x <= 0
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput, x > V(0.0) ? std::sqrt(x) : 0.0);
  }
};

struct InvSquareRoot {  // 128: 0 for x <= 0
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput, x > V(0.0) ? 1.0 / std::sqrt(x) : 0.0);
  }
};

// Table sine of x turns (one period per unit); `quarter` 64 gives the cosine.
inline double TurnSine(double x, int32_t quarter) {
  const double t = 256.0 * x;
  double fl = std::floor(t);
  if (!(fl >= -2147483648.0 && fl < 2147483648.0)) return 0.0;  // NaN or beyond the integers
  const double a = t - fl;
  const int32_t i = static_cast<int32_t>(static_cast<int64_t>(fl) + quarter) & 255;
  return SharedSineTable.values[i] + a * SharedSineTable.slopes[i];
}

struct Sine {  // 129
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, TurnSine(io.In(0), 0));
  }
};

struct SineCosine {  // 130: SineCosineCells
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(SineCosineCells::kSine, TurnSine(io.In(0), 0));
    io.Put(SineCosineCells::kCosine, TurnSine(io.In(0), 64));
  }
};

struct ArcSin {  // 131: turns; +-0.25 beyond +-1
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput,
           x > V(1.0) ? 0.25 : (x < V(-1.0) ? -0.25 : std::asin(x) * kTurnsPerRadian));
  }
};

struct ArcCos {  // 132: turns; 0 above 1, 0.5 below -1
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(0);
    io.Put(MathCells::kOutput,
           x > V(1.0) ? 0.0 : (x < V(-1.0) ? 0.5 : std::acos(x) * kTurnsPerRadian));
  }
};

struct ArcTan {  // 133: turns
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(MathCells::kOutput, std::atan(V(io.In(0))) * kTurnsPerRadian);
  }
};

// 134: QuantizeCells; in 0 signal, 1 step, 2 offset. A zero step passes the signal with error
// 0; otherwise every lane rounds halves away from zero, whatever the other lanes' steps are.
struct Quantize {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = QuantizeCells;
    const V in = io.In(0);
    const V st = io.In(1);
    const V ofs = io.In(2);
    const auto zero = st == V(0.0);
    const V q = Round(Round(in - ofs) / st);
    const V n = TruncValue(Round(q + Select(q > V(0.0), V(0.5), V(-0.5))));
    const V out = Round(n * st) + ofs;
    io.Put(C::kOutput, Select(zero, in, out));
    io.Put(C::kError, Select(zero, V(0.0), Round(out) - in));
  }
};

}  // namespace kernels::math
