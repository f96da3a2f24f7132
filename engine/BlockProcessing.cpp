// The block meters: peaks of the even (left) and odd (right) channels of a block.
#include "engine/BlockProcessing.h"

#include <immintrin.h>

#include <algorithm>

#include "qb/Processor.h"
#include "qb/UnitLimit.h"

namespace {

// Whether the processor runs the eight-lane pass, probed at load time (so the audio thread runs
// no first-call guard).
const bool gWide = [] {
  __builtin_cpu_init();
  return VM::QB::HasAvx2();
}();

// The pass eight samples at a time (on a processor with AVX2): measures, scales and clips the
// whole groups of eight as the four-lane pass below does, folding them into its four-lane peaks
// lo and hi, and answers where it stopped.
template <bool kScale, bool kClip, class Block>
__attribute__((target("avx2"))) int32_t TrackWide(Block* block, int32_t frames, float gain, __m128& lo, __m128& hi) {
  __m256 lo8 = _mm256_set_m128(lo, lo), hi8 = _mm256_set_m128(hi, hi);
  const __m256 g = _mm256_set1_ps(gain);
  int32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    __m256 x = _mm256_loadu_ps(block + i);
    if constexpr (kScale) {
      x = _mm256_mul_ps(x, g);
      _mm256_storeu_ps(block + i, kClip ? VM::QB::ClipToUnitLimit(x) : x);
    }
    lo8 = _mm256_min_ps(x, lo8);
    hi8 = _mm256_max_ps(x, hi8);
  }
  lo = _mm_min_ps(_mm256_extractf128_ps(lo8, 1), _mm256_castps256_ps128(lo8));
  hi = _mm_max_ps(_mm256_extractf128_ps(hi8, 1), _mm256_castps256_ps128(hi8));
  return i;
}

// Folds the first `frames` samples of a block into the block's peaks; with kScale each sample is
// first multiplied by `gain` and stored back in place, with kClip stored within the unit limit
// after it was measured (a NaN or an infinity stored as 0). The peaks start at 0 and a NaN
// sample changes neither, so running minima and maxima per lane (minps/maxps keep the peak where
// the sample is NaN), folded in any order, give exactly the peaks of a sample-by-sample pass:
// the only zero a peak can hold is its +0 start, which a -0 sample does not replace.
template <bool kScale, bool kClip, class Block>
void TrackBlock(Block* block, int32_t frames, float gain, float& mn, float& mx) {
  __m128 lo = _mm_set1_ps(mn), hi = _mm_set1_ps(mx);
  const __m128 g = _mm_set1_ps(gain);
  int32_t i = 0;
  if (frames >= 8 && gWide) i = TrackWide<kScale, kClip>(block, frames, gain, lo, hi);
  for (; i + 4 <= frames; i += 4) {
    __m128 x = _mm_loadu_ps(block + i);
    if constexpr (kScale) {
      x = _mm_mul_ps(x, g);
      _mm_storeu_ps(block + i, kClip ? VM::QB::ClipToUnitLimit(x) : x);
    }
    lo = _mm_min_ps(x, lo);
    hi = _mm_max_ps(x, hi);
  }
  lo = _mm_min_ps(_mm_movehl_ps(lo, lo), lo);
  hi = _mm_max_ps(_mm_movehl_ps(hi, hi), hi);
  lo = _mm_min_ss(_mm_shuffle_ps(lo, lo, 1), lo);
  hi = _mm_max_ss(_mm_shuffle_ps(hi, hi, 1), hi);
  mn = _mm_cvtss_f32(lo);
  mx = _mm_cvtss_f32(hi);
  for (; i < frames; ++i) {
    if constexpr (kScale) block[i] *= gain;
    const float x = block[i];
    if (x < mn) mn = x;
    if (x > mx) mx = x;
    if constexpr (kClip) block[i] = VM::QB::ClipToUnitLimit(x);
  }
}

template <bool kScale, bool kClip, class Block>
void TrackChannels(Block* const* channels, int32_t frames, float gain, float* leftMin, float* leftMax,
                   float* rightMin, float* rightMax) {
  BlockLevels l;
  if (channels != nullptr) {
    for (int32_t c = 0; c < kEngineChannels; ++c) {
      if (channels[c] == nullptr) continue;
      if ((c & 1) == 0) {
        TrackBlock<kScale, kClip>(channels[c], frames, gain, l.leftMin, l.leftMax);
      } else {
        TrackBlock<kScale, kClip>(channels[c], frames, gain, l.rightMin, l.rightMax);
      }
    }
  }
  *leftMin = l.leftMin;
  *leftMax = l.leftMax;
  *rightMin = l.rightMin;
  *rightMax = l.rightMax;
}

}  // namespace

void MeasureInputLevels(const float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                        float* rightMin, float* rightMax) {
  TrackChannels<false, false>(channels, frames, 1.0f, leftMin, leftMax, rightMin, rightMax);
}

void ScaleAndMeasureOutputLevels(float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                                 float* rightMin, float* rightMax, float gain, bool clipToUnit) {
  if (clipToUnit) {
    TrackChannels<true, true>(channels, frames, gain, leftMin, leftMax, rightMin, rightMax);
  } else {
    TrackChannels<true, false>(channels, frames, gain, leftMin, leftMax, rightMin, rightMax);
  }
}
