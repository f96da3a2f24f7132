// Gain laws and position rules shared by the crossfade, pan, selector, distributor and router kernels.
//
// Everything here is inline arithmetic on doubles from float operands (the caller rounds once
// at its store); no calls, no tables. Position rules give indices that always lie in 0 .. N - 1,
// whatever the position (NaN and infinities included).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace scalar::laws {

// Crossfade curve: 1 + (A + B u^2) u^2 with the float constants A and B; 1 at u = 0 and a tiny
// negative number (A + B is not exactly -1) at u = 1.
constexpr float kSineA = -1.26795f;
constexpr float kSineB = 0.26795f;
inline double SineLawGain(double u) {
  const double u2 = u * u;
  return 1.0 + (static_cast<double>(kSineA) + static_cast<double>(kSineB) * u2) * u2;
}

// Pan curve for u in 0 .. 2: c + (b + a u^2) u^2; 1.429062 at 0, 1.0000002 at 1, ~1.25e-6 at 2.
constexpr float kPanA = 0.0239322f;
constexpr float kPanB = -0.452994f;
constexpr float kPanC = 1.429062f;
inline double PanSineLawGain(double u) {
  const double u2 = u * u;
  return static_cast<double>(kPanC) + (static_cast<double>(kPanB) + static_cast<double>(kPanA) * u2) * u2;
}

// x limited to lo .. hi; NaN gives hi.
inline double ClampNanHigh(double x, double lo, double hi) {
  if (x < lo) return lo;
  return x <= hi ? x : hi;
}

// Hard-switch index with clamping: p limited to 0 .. N - 0.5 (NaN and below 0 give 0), then
// truncated toward zero.
template <int N>
inline int32_t ClampedIndex(float p) {
  double q = p;
  if (!(q > 0.0)) q = 0.0;
  if (q > N - 0.5) q = N - 0.5;
  return static_cast<int32_t>(q);
}

// floor(p) mod N for a position too large for a 64-bit integer (every such float is an integer,
// m * 2^e with e >= 39): (m mod N) doubled e times modulo N, negated for a negative p.
// Non-finite positions give 0.
template <int N>
inline int32_t HugeWrappedIndex(float p) {
  uint32_t bits;
  std::memcpy(&bits, &p, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  if (exponent == 0xFFu) return 0;
  const int32_t shift = static_cast<int32_t>(exponent) - 150;
  int32_t r = static_cast<int32_t>(((bits & 0x7FFFFFu) | 0x800000u) % N);
  for (int32_t s = 0; s < shift; ++s) r = (2 * r) % N;
  if ((bits >> 31) != 0) r = (N - r) % N;
  return r;
}

// Wrapped position: index = floor(p) mod N (non-negative), frac = p - floor(p) in 0 .. 1.
struct Wrapped {
  int32_t index;
  double frac;
};
template <int N>
inline Wrapped WrapPosition(float p) {
  const double q = p;
  if (std::fabs(q) < 0x1p62) {  // false for NaN and infinities
    int64_t t = static_cast<int64_t>(q);
    if (static_cast<double>(t) > q) --t;
    int64_t r = t % N;
    if (r < 0) r += N;
    return {static_cast<int32_t>(r), q - static_cast<double>(t)};
  }
  return {HugeWrappedIndex<N>(p), 0.0};
}

// A neighbouring pair of channels and the weight of the upper one.
struct Pair {
  int32_t lower;
  int32_t upper;
  double x;
};

// Clamped pair for N >= 2: at or below 0 (and NaN) the first pair at x = 0, from N - 1 upward
// the last pair at x = 1, else the pair around p.
template <int N>
inline Pair ClampedPair(float p) {
  static_assert(N >= 2);
  const double q = p;
  if (!(q > 0.0)) return {0, 1, 0.0};
  if (q >= N - 1) return {N - 2, N - 1, 1.0};
  const int32_t t = static_cast<int32_t>(q);
  return {t, t + 1, q - t};
}

// Wrapped pair for N >= 2: the pair from floor(p) mod N to the next channel, N - 1 wrapping to 0.
template <int N>
inline Pair WrappedPair(float p) {
  static_assert(N >= 2);
  const Wrapped w = WrapPosition<N>(p);
  return {w.index, w.index == N - 1 ? 0 : w.index + 1, w.frac};
}

}  // namespace scalar::laws
