// The limit of the output clip and the clip itself: a clipped sample lies within -kUnitLimit ..
// kUnitLimit, and a NaN or an infinity becomes 0, so that no file, device or host ever gets
// one. The four- and eight-lane forms give exactly the answers of the one-sample form; the
// eight-lane form runs only where the processor has AVX2 (its callers check). ClipToLimit is the
// same clip for a narrower limit (a 16-bit file's largest sample).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace VM::QB {

constexpr float kUnitLimit = 1.0f;

inline float ClipToLimit(float x, float limit) { return std::isfinite(x) ? std::clamp(x, -limit, limit) : 0.0f; }

inline float ClipToUnitLimit(float x) { return ClipToLimit(x, kUnitLimit); }

inline __m128 ClipToUnitLimit(__m128 x) {
  const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  // False for a NaN (unordered) and for an infinity (above the largest finite float).
  const __m128 finite = _mm_cmple_ps(magnitude, _mm_set1_ps(FLT_MAX));
  const __m128 clipped = _mm_min_ps(_mm_set1_ps(kUnitLimit), _mm_max_ps(_mm_set1_ps(-kUnitLimit), x));
  return _mm_and_ps(finite, clipped);
}

__attribute__((target("avx2"))) inline __m256 ClipToUnitLimit(__m256 x) {
  const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
  const __m256 finite = _mm256_cmp_ps(magnitude, _mm256_set1_ps(FLT_MAX), _CMP_LE_OQ);
  const __m256 clipped = _mm256_min_ps(_mm256_set1_ps(kUnitLimit), _mm256_max_ps(_mm256_set1_ps(-kUnitLimit), x));
  return _mm256_and_ps(finite, clipped);
}

}  // namespace VM::QB
