// The sums of the vector voice combiner (442), shared by its kernels and by the fused passes that
// run an Adder or Multiplier and the combiner after it in one pass (the same additions in the
// same order, so both give the same bits). The lane sums start at 0 and add the voice vectors in
// order; the total is s0 + (s1 + (s2 + s3)).
//
// Every helper works on the plain register type and is inlined where it is used: the unit
// compiled for AVX2 includes this header too, and no out-of-line copy compiled there may stand in
// for the four-lane units' own.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/TModulMem.h"

namespace kernels::vector::sums {

// acc + x with acc as the first operand, which gives its NaN payload where both lanes are NaN
// (the compiler would take addps as commutative and might swap them).
[[gnu::always_inline]] inline __m128 AddToSums(__m128 acc, __m128 x) {
#ifdef __AVX__
  __asm__("vaddps %1, %0, %0" : "+x"(acc) : "x"(x));
#else
  __asm__("addps %1, %0" : "+x"(acc) : "x"(x));
#endif
  return acc;
}

#ifdef __AVX__
// acc + the four floats at p, which the addition may read straight from memory (a vector just
// stored there needs no extraction into a register); acc stays the first operand as in AddToSums.
[[gnu::always_inline]] inline __m128 AddStoredToSums(__m128 acc, const float* p) {
  __asm__("vaddps %1, %0, %0" : "+x"(acc) : "xm"(_mm_loadu_ps(p)));
  return acc;
}
#endif

// The lane sums of vectors 0 .. n - 1 of a cell array, from 0, vector after vector.
[[gnu::always_inline]] inline __m128 LaneSums(const float* in, int32_t n) {
  __m128 acc = _mm_setzero_ps();
  for (int32_t i = 0; i < n; ++i) acc = AddToSums(acc, _mm_loadu_ps(in + i * kVectorLanes));
  return acc;
}

// s0 + (s1 + (s2 + s3)) of the lane sums, in lane 0 of the answer.
[[gnu::always_inline]] inline __m128 Total(__m128 a) {
  const __m128 s1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 s2 = _mm_movehl_ps(a, a);
  const __m128 s3 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_ss(a, _mm_add_ss(s1, _mm_add_ss(s2, s3)));
}

// The vectors whose lanes are summed: all of them for a voice count that is a multiple of 4
// (whole), all but the partly used last one otherwise.
template <bool kWhole>
[[gnu::always_inline]] inline int32_t SummedVectors(int32_t vectors) {
  return kWhole ? vectors : vectors - 1;
}

// The answer from the lane sums of the summed vectors. Whole: (t, s1, s2, s3) into the first
// output vector. Partial: t, then the voices of the last vector of the input cell array `in`
// one by one (up to `voices`), into element 0 only.
template <bool kWhole>
[[gnu::always_inline]] inline void StoreSums(__m128 sums, const float* in, int32_t vectors, int32_t voices,
                                             float* out) {
  if constexpr (kWhole) {
    _mm_storeu_ps(out, _mm_move_ss(sums, Total(sums)));
  } else {
    float t = _mm_cvtss_f32(Total(sums));
    for (int32_t v = SummedVectors<false>(vectors) * kVectorLanes; v < voices; ++v) t = t + in[v];
    out[0] = t;
  }
}

// The combiner over `vectors` voice vectors of its input `in`.
template <bool kWhole>
[[gnu::always_inline]] inline void Combine(const float* in, int32_t vectors, int32_t voices, float* out) {
  StoreSums<kWhole>(LaneSums(in, SummedVectors<kWhole>(vectors)), in, vectors, voices, out);
}

}  // namespace kernels::vector::sums
