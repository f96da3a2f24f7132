/*
 * Computes where grid lines fall and which stretch of an axis is visible. A level's line distance
 * is its factor times the common step and scale; times the axis's pixels per unit it decides
 * whether the level shows and which is finest. The axis part limits an anchor and a span, where
 * the anchor fraction tells how much of the span lies below the anchor. Both parts read a record
 * into locals before they change.
 */
#include "panel/GridParams.h"

#include <algorithm>
#include <cmath>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "qb/Storage.h"

namespace {

double Offset(float value, float origin) { return static_cast<double>(value) - origin; }

}  // namespace

void TGridParams::SetStep(float step) {
  // The negated test also turns NaN into 0.
  if (!(step >= 0.0f)) step = 0.0f;
  if (step == mStep) return;
  mStep = step;
  mChanged = 1;
}

void TGridParams::SetScale(float scale) {
  if (!(scale >= 0.0f)) scale = 0.0f;
  if (scale == mScale) return;
  mScale = scale;
  mChanged = 1;
}

void TGridParams::SetLevelFactor(int32_t level, int32_t factor) {
  // A factor may be set beyond the level count; GetLevelStep returns 0 for that level until the
  // count covers it.
  if (level < 0 || level >= kMaxLevels) return;
  if (factor < 0) factor = 0;
  if (factor == mLevelFactor[level]) return;
  mLevelFactor[level] = factor;
  mChanged = 1;
}

float TGridParams::GetLevelStep(int32_t level) const {
  if (level < 0 || level >= mLevelCount || level >= kMaxLevels) return 0.0f;
  return static_cast<float>(mLevelFactor[level]) * mStep * mScale;
}

bool TGridParams::IsLevelVisible(int32_t level, const TAxisRangeParams& range) const {
  return GetEnabled() && GetLevelStep(level) * range.mPixelsPerUnit >= kMinLineDistance;
}

int32_t TGridParams::FindFinestLevel(const TAxisRangeParams& range) const {
  if (!GetEnabled() || mLevelCount < 1) return -1;
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < std::min(mLevelCount, kMaxLevels); ++i) {
    const float distance = GetLevelStep(i) * range.mPixelsPerUnit;
    if (!(distance >= kMinLineDistance)) continue;
    // The smallest distance still wide enough wins; equal distances keep the lower level.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

float TGridParams::SnapDown(int32_t level, float value, int32_t multiple) const {
  const float s = GetLevelStep(level) * static_cast<float>(multiple);
  if (!(s > 0.0f)) return 0.0f;
  // A value on a line below the origin snaps to the line under it.
  const double d = Offset(value, mOrigin);
  // Truncation towards zero needs the extra step below the origin. With origin 0 and s 10, 25
  // gives 20, -25 gives -30 and -20 gives -30.
  double n = std::trunc(d / s);
  if (d < 0.0) n -= 1.0;
  return static_cast<float>(mOrigin + n * s);
}

// With origin 0 and a step of 10, 20 gives 30, -25 gives -20 and -20 gives -10; without a positive
// step the result is 0.
float TGridParams::SnapUp(int32_t level, float value, int32_t multiple) const {
  const float s = GetLevelStep(level) * static_cast<float>(multiple);
  if (!(s > 0.0f)) return 0.0f;
  // The first line strictly above the value, below the origin as above it.
  const double n = std::floor(Offset(value, mOrigin) / s) + 1.0;
  return static_cast<float>(mOrigin + n * s);
}

// The scale is not stored, so reading keeps the current one.
void TGridParams::Write(TInOut& s) const {
  s.WriteInt32(mEnabled);
  s.WriteFloatArray(&mStep, 1);
  s.WriteFloatArray(&mOrigin, 1);
  const int32_t count = std::clamp(mLevelCount, 0, kMaxLevels);
  s.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) s.WriteInt32(mLevelFactor[i]);
}

void TGridParams::Read(TInOut& s) {
  int32_t enabled = 0, count = 0;
  float step = 0.0f, origin = 0.0f;
  s.ReadInt32(enabled);
  s.ReadFloatArray(&step, 1);
  s.ReadFloatArray(&origin, 1);
  s.ReadInt32(count);
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
  if (count > 0) {
    // Every stored factor is consumed to keep the stream in step; a count the rest of the
    // record cannot hold is damage.
    VM::QB::IStorage* storage = s.GetStorage();
    // A storage of unknown size leaves -1 and skips the test; the 64-bit product keeps a huge
    // count from wrapping.
    const int64_t left = storage != nullptr && storage->size() >= 0 ? storage->size() - storage->tell() : -1;
    if (left >= 0 && static_cast<int64_t>(count) * 4 > left) ThrowMessageId(kMessageNotValidFile);
  }
  int32_t factors[kMaxLevels] = {};
  for (int32_t i = 0; i < count; ++i) {
    int32_t f = 0;
    s.ReadInt32(f);
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    if (i < kMaxLevels) factors[i] = f;
  }
  mEnabled = enabled;
  mOrigin = origin;
  mLevelCount = std::clamp(count, 0, kMaxLevels);
  for (int32_t i = 0; i < mLevelCount; ++i) mLevelFactor[i] = factors[i];
  // SetStep turns a negative or NaN step into 0; the mark is then raised even if the step stayed
  // the same.
  SetStep(step);
  mChanged = 1;
}

float TAxisRangeParams::LimitAnchor(float a, float span) const {
  if (a < mAnchorMin) {
    a = mAnchorMin;
  } else if (a > mAnchorMax) {
    a = mAnchorMax;
  }
  if (mKeepInside != 0) {
    // The visible stretch reaches from a - fraction * span to a + (1 - fraction) * span. Limits 0
    // and 100, fraction 0.25 and span 40 allow 10 to 70. The low test comes last, so a span too
    // wide for the limits lines up with the minimum.
    const float low = mAnchorMin + mAnchorFraction * span;
    const float high = mAnchorMax - (1.0f - mAnchorFraction) * span;
    if (a > high) a = high;
    if (a < low) a = low;
  }
  return a;
}

float TAxisRangeParams::LimitSpan(float span) const {
  if (span < mSpanMin) return mSpanMin;
  if (span > mSpanMax) return mSpanMax;
  return span;
}

void TAxisRangeParams::ResetToFullSpan(bool limitInside) {
  mAuto = 0;
  mStoredSpan = std::max(mSpanMin, mSpanMax);
  float a = mAnchorMin + mAnchorFraction * mSpanMax;
  if (a < mAnchorMin) {
    a = mAnchorMin;
  } else if (a > mAnchorMax) {
    a = mAnchorMax;
  }
  if (mKeepInside != 0 && limitInside) {
    const float low = mAnchorMin + mAnchorFraction * mStoredSpan;
    const float high = mAnchorMax - (1.0f - mAnchorFraction) * mStoredSpan;
    if (a > high) a = high;
    if (a < low) a = low;
  }
  mStoredAnchor = a;
}

void TAxisRangeParams::SetPixels(int32_t pixels) {
  if (pixels == mPixels) return;
  mPixels = pixels;
  mAnchorPixel = static_cast<float>(pixels) * mAnchorFraction;
}

void TAxisRangeParams::SetEffectiveSpan(float span) {
  if (span == mSpan) return;
  mSpan = span;
  mPixelsPerUnit = static_cast<float>(mPixels) / span;
  mUnitsPerPixel = 1.0f / mPixelsPerUnit;
}

void TAxisRangeParams::Write(TInOut& s) const {
  // The two zeros hold places that Read consumes as reserved, so both methods must keep the same
  // order.
  s.WriteInt32(mAuto).WriteInt32(0);
  s.WriteFloatArray(&mStoredAnchor, 1);
  s.WriteFloatArray(&mAnchorFraction, 1);
  s.WriteInt32(0);
  s.WriteFloatArray(&mStoredSpan, 1);
}

void TAxisRangeParams::Read(TInOut& s) {
  int32_t autoFit = 0, reserved = 0;
  float anchor = 0.0f, fraction = 0.0f, span = 0.0f;
  s.ReadInt32(autoFit).ReadInt32(reserved);
  s.ReadFloatArray(&anchor, 1);
  s.ReadFloatArray(&fraction, 1);
  s.ReadInt32(reserved);
  s.ReadFloatArray(&span, 1);
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
  // Nothing is assigned before the error test, so a damaged record leaves the range as it was.
  mAuto = autoFit;
  mStoredAnchor = anchor;
  mAnchorFraction = fraction;
  mStoredSpan = span;
}
