/*
 * Rounds loop points to whole frames, keeps a start and end apart by moving whichever one is being
 * edited, and turns a frame count into display text.
 */
#include "audiofiles/SamplePage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

int32_t RoundLoopFrame(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // The bounds are tested before the cast, since converting a double outside the int32 range is
  // undefined.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t LimitLoopStart(int32_t start, int32_t end) {
  // The difference is taken in 64 bits so distant points cannot wrap; start 8 with end 10 gives 6.
  return static_cast<int64_t>(end) - start < kMinLoopGap ? end - kMinLoopGap : start;
}

int32_t LimitLoopEnd(int32_t start, int32_t end) {
  return static_cast<int64_t>(end) - start < kMinLoopGap ? start + kMinLoopGap : end;
}

std::string SampleLengthText(int32_t frames, int32_t sampleRate, bool hasData) {
  if (!hasData || sampleRate <= 0) return "Data Missing";
  const double ms = static_cast<double>(frames) * 1000.0 / sampleRate;
  char text[64];
  if (ms >= 1000.0) {
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f ms", ms);
  }
  return text;
}
