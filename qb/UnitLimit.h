// The limit of the output clip and the clip itself: a clipped sample lies within -kUnitLimit ..
// kUnitLimit, and a NaN or an infinity becomes 0, so that no file, device or host ever gets
// one. The four-lane form gives exactly the answers of the one-sample form. ClipToLimit is the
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

}  // namespace VM::QB
