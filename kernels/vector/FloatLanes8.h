// The eight-lane single-precision type (two voice vectors per register) and its mask and
// integer views, with the operation set of FloatLanes.h. Lane by lane every operation is the
// four-lane one, so a body gives the same bits on either width.
//
// Only the wide kernel unit includes this header: it is compiled for AVX2 and FMA, and nothing
// else may be, so that no function compiled for them is ever chosen for a processor without.
#pragma once

#include <immintrin.h>

#include <cstdint>

#if !defined(__AVX2__) || !defined(__FMA__)
#error "FloatLanes8.h belongs to the unit compiled for AVX2 and FMA"
#endif

namespace kernels {

struct Mask8 {
  __m256 m;
};

struct Int8 {
  __m256i i;
};

// Eight floats at any float address, typed as floats for the compiler's alias analysis.
typedef float FloatRun8 __attribute__((vector_size(32), aligned(4)));
typedef float FloatRun4x __attribute__((vector_size(16), aligned(4)));

struct Float8 {
  __m256 v;
  Float8() = default;
  explicit Float8(__m256 x) : v(x) {}
  explicit Float8(float x) : v(_mm256_set1_ps(x)) {}
  explicit Float8(double x) : v(_mm256_set1_ps(static_cast<float>(x))) {}
  static Float8 Load(const float* p) { return Float8(__m256(*reinterpret_cast<const FloatRun8*>(p))); }
  // Four floats into the low lanes, the high lanes 0 (a last, single voice vector).
  static Float8 LoadLow(const float* p) {
    return Float8(_mm256_zextps128_ps256(__m128(*reinterpret_cast<const FloatRun4x*>(p))));
  }
  // Four floats into both halves (the four copies of a rate factor).
  static Float8 LoadTwice(const float* p) {
    const __m128 x = __m128(*reinterpret_cast<const FloatRun4x*>(p));
    return Float8(_mm256_set_m128(x, x));
  }
  static Int8 Word(uint32_t x) { return {_mm256_set1_epi32(static_cast<int32_t>(x))}; }
  void Store(float* p) const { *reinterpret_cast<FloatRun8*>(p) = FloatRun8(v); }
  void StoreLow(float* p) const {
    *reinterpret_cast<FloatRun4x*>(p) = FloatRun4x(_mm256_castps256_ps128(v));
  }
};

inline Float8 operator+(Float8 a, Float8 b) { return Float8(_mm256_add_ps(a.v, b.v)); }
inline Float8 operator-(Float8 a, Float8 b) { return Float8(_mm256_sub_ps(a.v, b.v)); }
inline Float8 operator*(Float8 a, Float8 b) { return Float8(_mm256_mul_ps(a.v, b.v)); }
inline Float8 operator/(Float8 a, Float8 b) { return Float8(_mm256_div_ps(a.v, b.v)); }

// The predicates of the four-lane compares: ordered and signalling as cmpps's are.
inline Mask8 operator==(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
inline Mask8 operator<(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline Mask8 operator>(Float8 a, Float8 b) { return {_mm256_cmp_ps(b.v, a.v, _CMP_LT_OS)}; }
inline Mask8 operator<=(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline Mask8 operator>=(Float8 a, Float8 b) { return {_mm256_cmp_ps(b.v, a.v, _CMP_LE_OS)}; }
inline Mask8 operator|(Mask8 a, Mask8 b) { return {_mm256_or_ps(a.m, b.m)}; }
inline Mask8 operator&(Mask8 a, Mask8 b) { return {_mm256_and_ps(a.m, b.m)}; }
inline Mask8 operator!(Mask8 a) {
  return {_mm256_xor_ps(a.m, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
inline Mask8 operator!=(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)}; }
inline Mask8 AndNot(Mask8 a, Mask8 b) { return {_mm256_andnot_ps(a.m, b.m)}; }

inline __m256 SignMask8() { return _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)); }

inline Float8 Select(Mask8 m, Float8 a, Float8 b) {
  return Float8(_mm256_or_ps(_mm256_and_ps(m.m, a.v), _mm256_andnot_ps(m.m, b.v)));
}
inline Float8 Abs(Float8 x) { return Float8(_mm256_andnot_ps(SignMask8(), x.v)); }
// vminps/vmaxps: when the lanes are equal or one is NaN, the second operand is the answer.
inline Float8 Min(Float8 a, Float8 b) { return Float8(_mm256_min_ps(a.v, b.v)); }
inline Float8 Max(Float8 a, Float8 b) { return Float8(_mm256_max_ps(a.v, b.v)); }
inline Mask8 SignBit(Float8 x) {
  return {_mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x.v), 31))};
}
inline Float8 FlipSign(Float8 x) { return Float8(_mm256_xor_ps(x.v, SignMask8())); }
inline Float8 WithSignOf(Float8 magnitude, Float8 signSource) {
  const __m256 s = SignMask8();
  return Float8(_mm256_or_ps(_mm256_andnot_ps(s, magnitude.v), _mm256_and_ps(s, signSource.v)));
}
inline Float8 OrSignOf(Float8 magnitude, Float8 signSource) {
  return Float8(_mm256_or_ps(magnitude.v, _mm256_and_ps(SignMask8(), signSource.v)));
}
inline bool Any(Mask8 m) { return _mm256_movemask_ps(m.m) != 0; }
inline Float8 Round(Float8 x) { return x; }
inline Float8 Stored(Float8 x) { return x; }

inline Int8 TruncInt(Float8 x) { return {_mm256_cvttps_epi32(x.v)}; }
// packssdw works within each 128-bit half, so the halves keep their lanes.
inline Int8 SaturateInt16(Int8 x) {
  const __m256i packed = _mm256_packs_epi32(x.i, x.i);
  return {_mm256_srai_epi32(_mm256_unpacklo_epi16(packed, packed), 16)};
}
inline Float8 IntToFloat(Int8 x) { return Float8(_mm256_cvtepi32_ps(x.i)); }
inline Float8 TruncValue(Float8 x) { return IntToFloat(TruncInt(x)); }
// The two-sided ramp wrap of OscillatorBodies.h in four instructions with its bits: k, the sum
// truncated toward 0 and held to [-1, 1], is -1, +-0 or 1 exactly where the compare form adds 2,
// 0 or -2, and s - 2k has one rounding as that form has. A zero k has s's sign, so s = -0 gives
// -0 + +0 = +0 as s + 0 - 0 does; vminps answers 1 for a NaN, which then passes through s.
inline Float8 WrapRampLanes(Float8 s) {
  const __m256 t = _mm256_round_ps(s.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256 k = _mm256_max_ps(_mm256_min_ps(t, _mm256_set1_ps(1.0f)), _mm256_set1_ps(-1.0f));
  return Float8(_mm256_fmadd_ps(k, _mm256_set1_ps(-2.0f), s.v));
}
inline Int8 BitsOf(Float8 x) { return {_mm256_castps_si256(x.v)}; }
inline Float8 FloatOfBits(Int8 x) { return Float8(_mm256_castsi256_ps(x.i)); }
inline Int8 operator+(Int8 a, uint32_t b) {
  return {_mm256_add_epi32(a.i, _mm256_set1_epi32(static_cast<int32_t>(b)))};
}
inline Int8 Select(Mask8 m, Int8 a, Int8 b) {
  const __m256i k = _mm256_castps_si256(m.m);
  return {_mm256_or_si256(_mm256_and_si256(k, a.i), _mm256_andnot_si256(k, b.i))};
}
inline Mask8 IsZeroWord(Int8 x) {
  return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(x.i, _mm256_setzero_si256()))};
}

}  // namespace kernels
