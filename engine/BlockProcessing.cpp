// The block meters: peaks of the even (left) and odd (right) channels of a block.
#include "engine/BlockProcessing.h"

#include <immintrin.h>

#include <algorithm>

#include "qb/UnitLimit.h"

namespace {

// Folds the first `frames` samples of a block into the block's peaks; with kScale each sample is
// first multiplied by `gain` and stored back in place, with kClip stored within the unit limit
// after it was measured (a NaN or an infinity stored as 0). The peaks start at 0 and a NaN
// sample changes neither, so a running minimum and maximum per lane (minps/maxps keep the peak where the sample is NaN) give exactly
// the peaks of a sample-by-sample pass.
template <bool kScale, bool kClip, class Block>
void TrackBlock(Block* block, int32_t frames, float gain, float& mn, float& mx) {
  __m128 lo = _mm_set1_ps(mn), hi = _mm_set1_ps(mx);
  const __m128 g = _mm_set1_ps(gain);
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 x = _mm_loadu_ps(block + i);
    if constexpr (kScale) {
      x = _mm_mul_ps(x, g);
      _mm_storeu_ps(block + i, kClip ? VM::QB::ClipToUnitLimit(x) : x);
    }
    lo = _mm_min_ps(x, lo);
    hi = _mm_max_ps(x, hi);
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  for (int32_t k = 0; k < 4; ++k) {
    if (l[k] < mn) mn = l[k];
    if (h[k] > mx) mx = h[k];
  }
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
