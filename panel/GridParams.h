// The grids and axis ranges of the waveform and table views: a grid of up to four levels whose
// lines the views draw and snap to, and the visible range of one axis with its pixel mapping.
// Both are plain values stored inside the views' parameter records.
#pragma once

#include <cstdint>

class TInOut;
struct TAxisRangeParams;

struct TGridParams {
  static constexpr int32_t kMaxLevels = 4;
  // Lines closer together than this are not drawn.
  static constexpr float kMinLineDistance = 4.0f;

  int32_t mEnabled = 0;
  float mStep = 1.0f;    // base distance of the lines in axis units, never negative
  float mOrigin = 0.0f;  // a value every level has a line through
  int32_t mLevelCount = kMaxLevels;
  int32_t mLevelFactor[kMaxLevels] = {1, 2, 4, 8};  // multiples of the step, never negative
  int32_t mChanged = 1;  // set by every change, cleared by the views
  float mScale = 1.0f;   // axis units per displayed unit, never negative

  void SetStep(float step);
  float GetStep() const { return mStep; }
  void SetScale(float scale);
  void SetLevelFactor(int32_t level, int32_t factor);
  void SetChanged(bool changed) { mChanged = changed ? 1 : 0; }
  bool GetEnabled() const { return mEnabled != 0; }
  int32_t GetLevelCount() const { return mLevelCount; }
  // The line distance of the level; 0 for a level the grid does not have.
  float GetLevelStep(int32_t level) const;
  bool IsLevelVisible(int32_t level, const TAxisRangeParams& range) const;
  // The visible level with the closest lines, the lower one on a tie; -1 when none.
  int32_t FindFinestLevel(const TAxisRangeParams& range) const;
  // The grid line of the level (distance × multiple) at or below the value (below it for a
  // value on a line under the origin), and the first one strictly above it; 0 for a level
  // without distance.
  float SnapDown(int32_t level, float value, int32_t multiple) const;
  float SnapUp(int32_t level, float value, int32_t multiple) const;

  void Write(TInOut& stream) const;
  // A stored level count above four is read whole and four levels are kept; a count the rest
  // of the record cannot hold is refused with message 20003.
  void Read(TInOut& stream);
};

struct TAxisRangeParams {
  int32_t mAuto = 1;        // the views fit the range to the whole data
  int32_t mKeepInside = 0;  // the visible span stays inside the anchor bounds
  float mAnchor = -1.0f;    // effective value at the anchor pixel (derived)
  float mStoredAnchor = 0.0f;
  float mAnchorFraction = 0.5f;  // place of the anchor in the view, 0 start .. 1 end
  float mAnchorPixel = 0.0f;     // pixels × anchor fraction (derived)
  int32_t mPixels = 0;
  float mPixelsPerUnit = 1.0f;
  float mUnitsPerPixel = 1.0f;
  float mSpan = -1.0f;  // effective visible span (derived)
  float mStoredSpan = 100000000.0f;
  float mAnchorMin = -100000000.0f;
  float mAnchorMax = 100000000.0f;
  float mSpanMin = 1.0f;
  float mSpanMax = 100000000.0f;

  float PixelOf(float value) const { return (value - mAnchor) * mPixelsPerUnit + mAnchorPixel; }
  float ValueAt(float pixel) const { return (pixel - mAnchorPixel) / mPixelsPerUnit + mAnchor; }
  // The anchor kept inside its bounds and, with keep inside, so that `span` stays inside them
  // (the lower limit wins).
  float LimitAnchor(float anchor, float span) const;
  float LimitSpan(float span) const;
  // Zoomed out to the widest span, anchored from the lower bound; auto off. Without
  // limitInside the keep-inside rule is not applied.
  void ResetToFullSpan(bool limitInside = true);
  // Pixels and anchor pixel of an axis of that length.
  void SetPixels(int32_t pixels);
  // The effective span, with the pixel scales derived from it when it changed.
  void SetEffectiveSpan(float span);

  // The pixel of a value and the value at a pixel, in double from the record's fields.
  double ToScreen(double value) const {
    return (value - double(mAnchor)) * double(mPixelsPerUnit) + double(mAnchorPixel);
  }
  double FromScreen(double pixel) const {
    return (pixel - double(mAnchorPixel)) / double(mPixelsPerUnit) + double(mAnchor);
  }

  void Write(TInOut& stream) const;
  // Auto, stored anchor, anchor fraction and stored span; the rest is derived by the views.
  void Read(TInOut& stream);
};

// The conversions of the waveform and table views: time positions and values on their axes, rows
// of a table on its row axis.
inline double ScreenToPosition(const TAxisRangeParams& time, double x) { return time.FromScreen(x); }
inline double PositionToScreen(const TAxisRangeParams& time, double position) { return time.ToScreen(position); }
inline double ValueToScreen(const TAxisRangeParams& values, double value) { return values.ToScreen(value); }
inline double ScreenToRow(const TAxisRangeParams& rows, double y) { return rows.FromScreen(y); }
inline double RowToScreen(const TAxisRangeParams& rows, double row) { return rows.ToScreen(row); }
// Whether body column x lies in a body `bodyWidth` pixels wide (0 to width - 1).
inline bool IsPositionInRange(double x, int32_t bodyWidth) { return x >= 0.0 && x <= double(bodyWidth) - 1.0; }
