// The block meters: peaks of the even (left) and odd (right) channels of a block.
#include "engine/BlockProcessing.h"

namespace {

inline void Track(float x, float& mn, float& mx) {
  if (x < mn)
    mn = x;
  else if (x > mx)
    mx = x;
}

}  // namespace

void MeasureInputLevels(const float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                        float* rightMin, float* rightMax) {
  BlockLevels l;
  if (channels != nullptr) {
    for (int32_t c = 0; c < kEngineChannels; ++c) {
      const float* block = channels[c];
      if (block == nullptr) continue;
      float& mn = (c & 1) == 0 ? l.leftMin : l.rightMin;
      float& mx = (c & 1) == 0 ? l.leftMax : l.rightMax;
      for (int32_t i = 0; i < frames; ++i) Track(block[i], mn, mx);
    }
  }
  *leftMin = l.leftMin;
  *leftMax = l.leftMax;
  *rightMin = l.rightMin;
  *rightMax = l.rightMax;
}

void ScaleAndMeasureOutputLevels(float* const* channels, int32_t frames, float* leftMin, float* leftMax,
                                 float* rightMin, float* rightMax, float gain) {
  BlockLevels l;
  if (channels != nullptr) {
    for (int32_t c = 0; c < kEngineChannels; ++c) {
      float* block = channels[c];
      if (block == nullptr) continue;
      float& mn = (c & 1) == 0 ? l.leftMin : l.rightMin;
      float& mx = (c & 1) == 0 ? l.leftMax : l.rightMax;
      for (int32_t i = 0; i < frames; ++i) {
        block[i] *= gain;
        Track(block[i], mn, mx);
      }
    }
  }
  *leftMin = l.leftMin;
  *leftMax = l.leftMax;
  *rightMin = l.rightMin;
  *rightMax = l.rightMax;
}
