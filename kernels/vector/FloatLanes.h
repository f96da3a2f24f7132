// The four-lane single-precision type of the vector kernels (one voice vector per register),
// its mask and integer views, and the operation set of kernels/bodies/KernelSupport.h over them,
// so that one body serves the scalar and the vector kernels.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace kernels {

// A lane mask: all bits set in a lane where a comparison held.
struct Mask4 {
  __m128 m;
};

// Four 32-bit integers, one per lane.
struct Int4 {
  __m128i i;
};

// Four floats at any float address, typed as floats for the compiler's alias analysis (the
// intrinsics' own unaligned type may alias anything, which makes every store reload the
// memory's cell pointers).
typedef float FloatRun4 __attribute__((vector_size(16), aligned(4)));
static_assert(alignof(FloatRun4) == 4);

// Four floats, one per lane.
struct Float4 {
  __m128 v;
  Float4() = default;
  explicit Float4(__m128 x) : v(x) {}
  explicit Float4(float x) : v(_mm_set1_ps(x)) {}
  explicit Float4(double x) : v(_mm_set1_ps(static_cast<float>(x))) {}
  static Float4 Load(const float* p) { return Float4(__m128(*reinterpret_cast<const FloatRun4*>(p))); }
  // The word x in every lane, for cells that hold integers in their bits.
  static Int4 Word(uint32_t x) { return {_mm_set1_epi32(static_cast<int32_t>(x))}; }
  void Store(float* p) const { *reinterpret_cast<FloatRun4*>(p) = FloatRun4(v); }
};

inline Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
inline Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
inline Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
inline Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }

// Ordered comparisons: false in a lane where either operand is NaN.
inline Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator<=(Float4 a, Float4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {_mm_or_ps(a.m, b.m)}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.m, b.m)}; }
inline Mask4 operator!(Mask4 a) { return {_mm_xor_ps(a.m, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
// Unordered: true in a lane where either operand is NaN.
inline Mask4 operator!=(Float4 a, Float4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
// The lanes of b that are not in a.
inline Mask4 AndNot(Mask4 a, Mask4 b) { return {_mm_andnot_ps(a.m, b.m)}; }

inline __m128 SignMask4() { return _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)); }

inline Float4 Select(Mask4 m, Float4 a, Float4 b) {
  return Float4(_mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v)));
}
inline Float4 Abs(Float4 x) { return Float4(_mm_andnot_ps(SignMask4(), x.v)); }
// minps/maxps: when the lanes are equal or one is NaN, the second operand is the answer.
inline Float4 Min(Float4 a, Float4 b) { return Float4(_mm_min_ps(a.v, b.v)); }
inline Float4 Max(Float4 a, Float4 b) { return Float4(_mm_max_ps(a.v, b.v)); }
inline Mask4 SignBit(Float4 x) {
  return {_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x.v), 31))};
}
inline Float4 FlipSign(Float4 x) { return Float4(_mm_xor_ps(x.v, SignMask4())); }
inline Float4 WithSignOf(Float4 magnitude, Float4 signSource) {
  const __m128 s = SignMask4();
  return Float4(_mm_or_ps(_mm_andnot_ps(s, magnitude.v), _mm_and_ps(s, signSource.v)));
}
// WithSignOf for a magnitude whose sign bit is already clear: one operation fewer.
inline Float4 OrSignOf(Float4 magnitude, Float4 signSource) {
  return Float4(_mm_or_ps(magnitude.v, _mm_and_ps(SignMask4(), signSource.v)));
}
// Whether any lane of the mask is set (movemask).
inline bool Any(Mask4 m) { return _mm_movemask_ps(m.m) != 0; }
// The lane type computes in single precision: every operation rounds once already.
inline Float4 Round(Float4 x) { return x; }
// A state as stored: the block processing's flush-to-zero has flushed it already.
inline Float4 Stored(Float4 x) { return x; }

// Integer views: truncation toward zero (-2^31 for NaN and out of range), saturation to the
// 16-bit range, back to floats, and the bits of the lanes.
inline Int4 TruncInt(Float4 x) { return {_mm_cvttps_epi32(x.v)}; }
inline Int4 SaturateInt16(Int4 x) {
  const __m128i packed = _mm_packs_epi32(x.i, x.i);
  return {_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16)};
}
inline Float4 IntToFloat(Int4 x) { return Float4(_mm_cvtepi32_ps(x.i)); }
inline Float4 TruncValue(Float4 x) { return IntToFloat(TruncInt(x)); }
inline Int4 BitsOf(Float4 x) { return {_mm_castps_si128(x.v)}; }
inline Float4 FloatOfBits(Int4 x) { return Float4(_mm_castsi128_ps(x.i)); }
// Integer add per lane, wrapping at 2^32; bit patterns chosen per lane.
inline Int4 operator+(Int4 a, uint32_t b) {
  return {_mm_add_epi32(a.i, _mm_set1_epi32(static_cast<int32_t>(b)))};
}
inline Int4 Select(Mask4 m, Int4 a, Int4 b) {
  const __m128i k = _mm_castps_si128(m.m);
  return {_mm_or_si128(_mm_and_si128(k, a.i), _mm_andnot_si128(k, b.i))};
}
// Words of integer cells: the lanes whose bits are all zero (no float compare, so the word 1
// is non-zero whatever the denormal modes).
inline Mask4 IsZeroWord(Int4 x) {
  return {_mm_castsi128_ps(_mm_cmpeq_epi32(x.i, _mm_setzero_si128()))};
}

// A table read lane by lane, from lane 0: fn(index, fraction) for each lane.
inline Float4 GatherLanes(Int4 i, Float4 f, float (*fn)(int32_t, float)) {
  alignas(16) int32_t idx[4];
  alignas(16) float frac[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), i.i);
  _mm_store_ps(frac, f.v);
  alignas(16) float out[4];
  for (int lane = 0; lane < 4; ++lane) out[lane] = fn(idx[lane], frac[lane]);
  return Float4(_mm_load_ps(out));
}

// Whether the mask holds in a lane, and the value of a lane, for a fix-up.
inline bool IsMarked(Mask4 m, int lane) { return ((_mm_movemask_ps(m.m) >> lane) & 1) != 0; }
inline float LaneValue(Float4 x, int lane) {
  alignas(16) float f[4];
  _mm_store_ps(f, x.v);
  return f[lane];
}

// Lane-ordered fix-up: fn(lane) for every lane set in the mask, from lane 0 up.
template <class Fn>
void ForMarkedLanes(Mask4 m, Fn&& fn) {
  const int bits = _mm_movemask_ps(m.m);
  for (int lane = 0; lane < 4; ++lane)
    if (bits & (1 << lane)) fn(lane);
}

}  // namespace kernels
