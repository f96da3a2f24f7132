/*
 * Shows a waveform inside a module's panel: it lays out the title, body and scroll bars, keeps the
 * visible x and y ranges, and turns mouse input into range drags, selections and edit-mode calls.
 * UpdateDisplay rebuilds the geometry and colours, then runs one OnTimerTick so that the result is
 * drawn at once. The tick polls the data, brings the ranges up to date, recomputes the columns
 * when mPictureDirty is set, redraws and reports the touched areas to the module. Ranges, grids,
 * selection and the picture live in mpParams, so handlers change those and leave the drawing to
 * the next tick. A stored anchor and span hold what the user dragged to, while the plain anchor
 * and span hold the limited values in use.
 */
#include "panel/WaveformView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/ParamUnits.h"
#include "panel/CtrlViewData.h"
#include "panel/CtrlViewWithParamsData.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "wka/KeyCodes.h"

namespace {

// Truncation toward zero kept inside the int32 range; NaN gives 0.
int32_t Trunc(double v) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for NaN
  // and for values outside the int32 range.
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

constexpr uint32_t kOpaque = 0xFF000000u;
// The cell of the instrument's colour scheme after the view colours: the grid colour.
constexpr int kSchemeGridCell = 28;
// Alpha of the four grid levels; UpdateDisplay shifts each one into the top byte above the grid
// colour's RGB.
constexpr uint32_t kGridAlpha[4] = {0x30u, 0x60u, 0x80u, 0xC0u};

void Clear(TRect& r) { r = TRect(); }
// An empty rectangle stands for a part that is not shown, so it is left where it is.
void MoveDown(TRect& r, int32_t d) {
  if (!r.IsEmpty()) r.OffsetY(d);
}
void MoveBy(TRect& r, const TPoint& d) {
  if (!r.IsEmpty()) r.Offset(d);
}



}  // namespace

// With both ranges on auto, UpdateRanges fits the view to the data and ignores the stored anchors
// and spans until auto is switched off. Does nothing for null params.
void StartWaveformViewSettings(TWaveformViewParams* params, int32_t editMode) {
  if (params == nullptr) return;
  params->mXRange.mAuto = 1;
  params->mYRange.mAuto = 1;
  params->SetWritePositionDisplay(0);
  params->SetDisplayStyle(TWaveformViewParams::kLine);
  params->ChangeEditMode(editMode);
  params->mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
}

// Data and module may be null, which leaves mpParams null or the view without a module; the entry
// points test for this. The picture belongs to the params, so the view counts itself as a client
// here and the destructor gives that claim back.
WaveformView::WaveformView(CtrlViewData* data)
    : Base2DView(data != nullptr ? data->GetModule() : nullptr),
      mpData(data),
      mpParams(FindViewParams<TWaveformViewParams>(data != nullptr ? data->GetModule() : nullptr)) {
  mColour[kReadMarker] = mColour[kWriteMarker] = kOpaque;
  if (mpParams != nullptr) mpParams->mWaveformPictureClients++;
  setLayer(4);
  mShown = true;
}

WaveformView::~WaveformView() {
  if (mpParams != nullptr) mpParams->ReleaseWaveformPicture();
}

// ---- geometry

double WaveformView::ScreenToPosition(double x) const { return mpParams->mXRange.FromScreen(x); }

// Takes a distance measured upward from the bottom of the body and limits the result to the data's
// value range. The std::max keeps the upper limit from falling below the lower one, which
// std::clamp does not allow.
float WaveformView::ScreenYToValue(double d) {
  const double v = mpParams->mYRange.FromScreen(d);
  return std::clamp(static_cast<float>(v), GetMinValue(), std::max(GetMinValue(), GetMaxValue()));
}

int32_t WaveformView::ColumnOf(double position) const { return Trunc(mpParams->mXRange.ToScreen(position)); }

// ToScreen measures upward from the bottom while rows count downward from the top, hence the
// subtraction. With mLastRow 99, a screen distance of 0 gives 99.5 and so row 99, and a distance
// of 99 gives row 0. The result may lie outside the body.
int32_t WaveformView::RowOf(float value) const {
  return Trunc(static_cast<double>(mLastRow) + 0.5 - mpParams->mYRange.ToScreen(value));
}

// Adding 0.5 before truncating picks the nearest sample, so position 7.6 gives index 8. The result
// is a valid index whenever there is data; without data or params it is 0.
int32_t WaveformView::ScreenToIndex(const TPoint& p) {
  const int32_t len = GetLength();
  if (len <= 0 || mpParams == nullptr) return 0;
  return std::clamp(Trunc(ScreenToPosition(BodyX(p)) + 0.5), 0, len - 1);
}

// ---- layout

void WaveformView::UpdateLook() {
  // Sizes are placed relative to a frame starting at 0,0 with a margin of 2. For a size of 200 by
  // 100 with the position line shown, the line covers 2,2 to 202,13 and the body 2,14 to 202,114.
  // LayoutTitle later moves these down to make room for the title.
  const TPoint size = mpData != nullptr ? mpData->GetSize() : TPoint();
  const int32_t w = size.mX, h = size.mY;
  int32_t t = 2;
  if (mpParams->mPositionLine != 0) {
    mPositionLineRect = TRect(2, 2, w + 2, 13);
    t = 14;
  }
  mBodyRect = BodyHidden() ? TRect() : TRect(2, t, w + 2, h + t);
  // Without a body the scroll bars stay empty too, because UpdateDisplay cleared them before
  // calling this.
  if (mBodyRect.IsEmpty()) {
    Clear(mPositionLineRect);
    return;
  }
  if (mpParams->mHorizontalScrollBar != 0)
    mHScrollRect = TRect(mBodyRect.mLeft, mBodyRect.mBottom + 5, mBodyRect.mRight,
                         mBodyRect.mBottom + 5 + mpParams->mStripSize[2]);
  if (mpParams->mVerticalScrollBar != 0)
    mVScrollRect = TRect(mBodyRect.mRight + 5, mBodyRect.mTop, mBodyRect.mRight + 5 + mpParams->mStripSize[3],
                         mBodyRect.mBottom);
}

// Must run after UpdateLook, since it shifts the rectangles set there. The mode box is a square at
// the left of the title strip, 8 pixels wide in the small style and 11 otherwise, and the title
// starts one pixel to its right. In the normal style that is 2 to 13 for the box and 14 onward for
// the title.
void WaveformView::LayoutTitle() {
  const TPoint size = mpData != nullptr ? mpData->GetSize() : TPoint();
  const bool small = SmallStyle();
  const int32_t fh = small ? 8 : 11, top = small ? 4 : 2, bottom = small ? 12 : 13;
  if (mHasModeBox && mpParams->GetModeBoxSwitch() != 0 && !BodyHidden()) {
    mModeBoxRect = TRect(2, top, fh + 2, bottom);
    mTitleRect = TRect(fh + 3, top, size.mX + 2, bottom);
  } else {
    mTitleRect = TRect(2, top, size.mX + 2, bottom);
  }
  const int32_t d = small ? 11 : 12;
  MoveDown(mPositionLineRect, d);
  MoveDown(mHScrollRect, d);
  MoveDown(mVScrollRect, d);
  MoveDown(mBodyRect, d);
}

void WaveformView::CalcLayout() {
  // Done before the union below so that the frame takes in the moved scroll bar.
  if (TitleHidden() && SmallStyle()) MoveDown(mHScrollRect, 2);
  TRect frame = mBodyRect;
  frame.Unite(mTitleRect);
  frame.Unite(mVScrollRect);
  frame.Unite(mHScrollRect);
  frame.mLeft = 0;
  frame.mTop = 0;
  frame.mRight += 2;
  frame.mBottom += 2;
  mFrameRect = frame;
}

void WaveformView::PlaceLabelAndFrame() {
  // The base lays out the label over the bounds and moves the bounds below it.
  mControlRect = mFrameRect;
  mValueRect = TRect();
  mBoundsRect = mFrameRect;
  if ((ViewFlags() & kViewLabelHidden) != 0) {
    mLabelRect = TRect();
  } else {
    CtrlView::LayoutLabel();
  }
  // Up to here the parts are relative to the frame; this offset carries them to where the base put
  // the bounds. It must be added exactly once per layout, which holds because UpdateDisplay builds
  // the rectangles afresh each time.
  const TPoint d = mBoundsRect.TopLeft();
  mFrameRect = mBoundsRect;
  MoveBy(mBodyRect, d);
  MoveBy(mTitleRect, d);
  MoveBy(mPositionLineRect, d);
  MoveBy(mHScrollRect, d);
  MoveBy(mVScrollRect, d);
  MoveBy(mModeBoxRect, d);
}

// Colours taken from the scheme are forced opaque, while loop, selection and markers use fixed
// translucent values that let the trace show through. A selection alpha of 0x40, for example, is
// about a quarter of full cover.
void WaveformView::SetColours() {
  auto ref = [this](int k) { return *mColours[static_cast<size_t>(k)] | kOpaque; };
  mColour[kTrace] = ref(25);
  mColour[kFill] = ref(26);
  mColour[kLoop] = 0xC0FFFFFFu;
  mColour[kBackground] = ref(27);
  mColour[kSelection] = 0x40C0C0C0u;
  mColour[kReadMarker] = 0xC0C0FFC0u;
  mColour[kWriteMarker] = 0xC0C0C0FFu;
  mColour[kBarBackground] = ref(4);
  mColour[kBarLight] = ref(6);
  mColour[kBarDark] = ref(5);
}

void WaveformView::UpdateLayout() { UpdateDisplay(); }

// Flags of 0 mark the picture stale, so the next OnTimerTick recomputes the columns. Other flags
// only pass through to the base and keep the computed columns.
void WaveformView::Refresh(uint32_t flags) {
  if (flags == 0) mPictureDirty = true;
  Base2DView::Refresh(flags);
}

// The steps depend on each other: rectangles first, then colours, then the last column and row,
// and only then the ranges, which map positions onto the body. The part rectangles are cleared up
// front because UpdateLook and LayoutTitle set only those that are shown.
void WaveformView::UpdateDisplay() {
  if (mpParams == nullptr || mpModule == nullptr) return;
  // Raised for the duration of the layout. The early return stays above this line so that each
  // increment is matched by the decrement at the end.
  ++mLayoutDepth;
  Clear(mModeBoxRect);
  Clear(mHScrollRect);
  Clear(mVScrollRect);
  Clear(mPositionLineRect);
  Clear(mTitleRect);
  CopyColours();
  UpdateLook();
  LayoutTitle();
  CalcLayout();
  PlaceLabelAndFrame();
  ApplyLayoutSize();
  SetColours();
  // The value -1 means no column. Resetting the drawn markers as well makes the tick below report
  // a visible marker as changed, so it is painted in the new layout.
  mMarkerColumns = mDrawnMarkerColumns = mLoopColumns = mSelectionColumns = {-1, -1};
  mLastColumn = mBodyRect.Width() - 1;
  mLastRow = mBodyRect.Height() - 1;
  if (!mBodyRect.IsEmpty()) mpParams->SetDisplayRect(mBodyRect.mLeft, mBodyRect.mTop, mBodyRect.mRight, mBodyRect.mBottom);
  const TInstr* instr = mpModule->mpInstr;
  const uint32_t* gridCell = instr != nullptr ? instr->GetColourCell(kSchemeGridCell) : nullptr;
  // Mid grey stands in when there is no instrument or no grid cell. The alpha is stripped so that
  // each level can add its own; with the grey, level 0 becomes 0x30808080.
  const uint32_t grid = (gridCell != nullptr ? *gridCell : 0xFF808080u) & 0x00FFFFFFu;
  for (TWaveformViewParams::GridCache* cache : {&mpParams->mXGridCache, &mpParams->mYGridCache}) {
    cache->lineColour = mColour[kBackground];
    for (int i = 0; i < 4; ++i) cache->levelColour[i] = grid | (kGridAlpha[i] << 24);
  }
  UpdateRanges();
  mHBarOffset = mVBarOffset = 0;
  mHBarWidth = mHScrollRect.Width();
  mVBarHeight = mVScrollRect.Height();
  mpParams->SizeAxisPictures(mHBarWidth, mVBarHeight);
  SetXSpan(mpParams->mXRange.mSpan);
  VM::WKA::Picture& picture = mpParams->GetWaveformPicture();
  if (picture.setSize(mBodyRect.Width(), mBodyRect.Height(), true)) picture.fill(mpParams->GetColor(2));
  // Setting the flag before the tick makes it compute the columns and redraw now, even if the
  // ranges came out the same.
  mPictureDirty = true;
  OnTimerTick();
  --mLayoutDepth;
}

bool WaveformView::isVisible() const {
  return !mLabelRect.IsEmpty() || !mHScrollRect.IsEmpty() || !mVScrollRect.IsEmpty() || !mFrameRect.IsEmpty();
}

// Scroll bars alone do not count: with title and body both empty the region is left untouched and
// the answer is false. Otherwise the region is one box around the parts, including the gaps
// between body and bars.
bool WaveformView::getCoveredRegion(VM::QB::Region& region) {
  TRect box = mTitleRect;
  box.Unite(mBodyRect);
  if (box.IsEmpty()) return false;
  box.Unite(mVScrollRect);
  box.Unite(mHScrollRect);
  box.Offset(GetRect().TopLeft());
  region.setRect(VM::QB::RegionRect{box.mLeft, box.mTop, box.mRight, box.mBottom});
  return true;
}

// For a marker that moved, both the drawn column and the new one are added, the first to erase it
// and the second to paint it. A move from column 40 to 42 adds two strips one pixel wide. Columns
// outside the body are skipped.
void WaveformView::AddMarkerRegion(VM::QB::Region& region) {
  const TPoint at = GetRect().TopLeft();
  for (size_t i = 0; i < 2; ++i) {
    if (mMarkerColumns[i] == mDrawnMarkerColumns[i]) continue;
    for (int32_t c : {mDrawnMarkerColumns[i], mMarkerColumns[i]}) {
      if (c < 0 || c > mLastColumn) continue;
      const int32_t x = mBodyRect.mLeft + c;
      AddMovedArea(region, TRect(x, mBodyRect.mTop, x + 1, mBodyRect.mBottom), at);
    }
  }
}

// ---- ranges

bool WaveformView::SetXAnchor(float v) {
  TAxisRangeParams& x = mpParams->mXRange;
  // The bounds come from UpdateRanges. The std::max covers an upper bound below the lower one,
  // which std::clamp does not accept.
  v = std::clamp(v, x.mAnchorMin, std::max(x.mAnchorMin, x.mAnchorMax));
  // UpdateRanges calls the setters on every tick that shows a body, so without this test the grid
  // and picture would be marked dirty each time.
  if (v == x.mAnchor) return false;
  x.mAnchor = v;
  mpParams->mXGridCache.dirty = 1;
  mpParams->SetChangeFlag(0, 1);
  mPictureDirty = true;
  return true;
}

// Compares after limiting, so a request beyond the limits that ends at the current span counts as
// no change.
bool WaveformView::SetXSpan(float v) {
  TAxisRangeParams& x = mpParams->mXRange;
  v = x.LimitSpan(v);
  if (v == x.mSpan) return false;
  x.SetEffectiveSpan(v);
  mpParams->mXGridCache.dirty = 1;
  mpParams->SetChangeFlag(1, 1);
  mPictureDirty = true;
  return true;
}

// Works like SetXAnchor for values, but sets no change flag in the params.
bool WaveformView::SetYAnchor(float v) {
  TAxisRangeParams& y = mpParams->mYRange;
  v = std::clamp(v, y.mAnchorMin, std::max(y.mAnchorMin, y.mAnchorMax));
  if (v == y.mAnchor) return false;
  y.mAnchor = v;
  mpParams->mYGridCache.dirty = 1;
  mPictureDirty = true;
  return true;
}

bool WaveformView::SetYSpan(float v) {
  TAxisRangeParams& y = mpParams->mYRange;
  v = y.LimitSpan(v);
  if (v == y.mSpan) return false;
  y.SetEffectiveSpan(v);
  mpParams->mYGridCache.dirty = 1;
  mPictureDirty = true;
  return true;
}

// The anchor is the point at mAnchorFraction of the visible span. For 1000 samples and a fraction
// of 0.5 the anchor becomes 500 and the span 1000, so the view runs from 0 to 1000.
void WaveformView::FitX() {
  const auto len = static_cast<float>(GetLength());
  SetXAnchor(len * mpParams->mXRange.mAnchorFraction);
  SetXSpan(len);
}

// Same as FitX, but starting from the minimum value: a minimum of -1, a value span of 2 and a
// fraction of 0.5 put the anchor at 0.
void WaveformView::FitY() {
  SetYAnchor(GetMinValue() + ValueSpan() * mpParams->mYRange.mAnchorFraction);
  SetYSpan(ValueSpan());
}

// Copies the data's length and value limits into the ranges, then fits or reapplies the stored
// view, then derives loop and selection columns. The bounds must come first because the setters
// limit against them, and the columns last because they depend on the final x range. Returns false
// when there is no visible body.
bool WaveformView::UpdateRanges() {
  if (mpParams == nullptr || BodyHidden() || mBodyRect.IsEmpty()) return false;
  bool changed = false;
  auto bound = [&changed](float& field, float value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  const auto len = static_cast<float>(GetLength());
  TAxisRangeParams& x = mpParams->mXRange;
  TAxisRangeParams& y = mpParams->mYRange;
  bound(x.mAnchorMin, 0.0f);
  bound(x.mAnchorMax, len);
  bound(x.mSpanMin, 1.0f);
  bound(x.mSpanMax, len);
  bound(y.mAnchorMin, GetMinValue());
  bound(y.mAnchorMax, GetMaxValue());
  bound(y.mSpanMin, 0.001f);
  bound(y.mSpanMax, ValueSpan());
  if (x.mAuto != 0) {
    // FitX reports nothing back; a change it makes reaches OnTimerTick through mPictureDirty,
    // which its setters set. The same holds for FitY below.
    FitX();
  } else {
    // Reapplied on each call, so the view in use follows the stored values again when changed
    // bounds allow it.
    changed |= SetXAnchor(x.mStoredAnchor);
    changed |= SetXSpan(x.mStoredSpan);
  }
  if (y.mAuto != 0) {
    FitY();
  } else {
    changed |= SetYAnchor(y.mStoredAnchor);
    changed |= SetYSpan(y.mStoredSpan);
  }
  if (mpParams->mLoopDisplay != 0) {
    // These defaults lie far before position 0, so a loop range left unset does not begin or end
    // inside the data.
    float start = -1.0e6f, end = -1.0e6f;
    GetLoopRange(start, end);
    const std::array<int32_t, 2> loop{ColumnOf(start), ColumnOf(end)};
    if (loop != mLoopColumns) {
      mLoopColumns = loop;
      changed = true;
    }
  }
  std::array<int32_t, 2> selection{-1, -1};
  const int32_t n = mpParams->GetSelectionLength();
  if (n != 0) {
    const double s = mpParams->GetSelectionStart();
    // The start is held as a double, so adding the length cannot overflow int32. A length of 0
    // means no selection and leaves both columns at -1.
    selection = {ColumnOf(s), ColumnOf(s + n)};
  }
  if (selection != mSelectionColumns) {
    mSelectionColumns = selection;
    changed = true;
  }
  if (changed) mPictureDirty = true;
  return changed;
}

// ---- scroll bars

void WaveformView::CalcXBar() {
  const int32_t len = GetLength();
  if (len <= 1) {
    mHBarEnds = {mHBarOffset, mHBarOffset + mHBarWidth};
    return;
  }
  // Pixels of the bar per sample. With a bar of 200 pixels and 1000 samples this is 0.2, so a view
  // from 250 to 750 gives ends at 50 and 150. The ends count from the bar's left edge, as
  // OnXAxisMouseDown expects.
  const double k = static_cast<double>(mHBarWidth) / len;
  mHBarEnds[0] = Trunc(ScreenToPosition(0) * k + 0.5) + mHBarOffset;
  mHBarEnds[1] = Trunc(ScreenToPosition(mBodyRect.Width()) * k + 0.5) + mHBarOffset;
}

// Ends count downward from the top of the bar, and the first belongs to the lower edge of the
// view, so it is normally the larger number. With a bar height of 100, a minimum of -1 and a value
// span of 2, a view from 0 to 1 gives 50 and 0. A span of 0 or less fills the whole bar.
void WaveformView::CalcYBar() {
  const float span = ValueSpan();
  if (span <= 0.0f) {
    mVBarEnds = {mVBarOffset, mVBarOffset + mVBarHeight};
    return;
  }
  const double k = static_cast<double>(mVBarHeight) / span;
  auto end = [&](double d) {
    const double v = mpParams->mYRange.FromScreen(d);
    return mVBarOffset + mVBarHeight - Trunc((v - GetMinValue()) * k + 0.5);
  };
  mVBarEnds = {end(0.0), end(mLastRow)};
}

bool WaveformView::OnXAxisMouseDown(const TPoint& p, uint32_t) {
  if (!HasData()) return true;
  CalcXBar();
  const int32_t dx = p.mX - mHScrollRect.mLeft;
  const int32_t left = mHBarEnds[0], right = mHBarEnds[1];
  // The right end is tested first, so it wins when the bar is too short for two separate end
  // zones. A press anywhere else on the strip, even beside the bar, moves the whole range.
  if (right - kBarEndZone <= dx && dx < right) {
    mHDragState = 2;
    mHResizeEnd = 1.0f;
  } else if (left <= dx && dx < left + kBarEndZone) {
    mHDragState = 2;
    mHResizeEnd = -1.0f;
  } else {
    mHDragState = 1;
  }
  mLastPoint = p;
  return true;
}

bool WaveformView::OnXAxisMouseDrag(const TPoint& p) {
  if (mHBarWidth <= 0) return true;
  // Each step is relative to the last handled point, not to the press. Moving 10 pixels on a bar
  // of 200 gives 0.05, which DragXRange turns into 50 samples when the data has 1000.
  const float fraction = static_cast<float>(p.mX - mLastPoint.mX) / static_cast<float>(mHBarWidth);
  if (fraction != 0.0f) {
    DragXRange(fraction);
    mLastPoint = p;
    mpModule->UpdateViews(kXRangeDragged);
  }
  return true;
}

// Switching auto on makes the next UpdateRanges fit the whole length; switching it off brings back
// the stored anchor and span. Clearing the drag state keeps the second press from continuing as a
// drag.
bool WaveformView::OnXAxisDoubleClick(const TPoint&, uint32_t) {
  mpParams->mXRange.mAuto = mpParams->mXRange.mAuto != 0 ? 0 : 1;
  mPictureDirty = true;
  mpModule->UpdateViews(kXRangeDragged);
  mHDragState = 0;
  ShowInProperties();
  return true;
}

bool WaveformView::OnYAxisMouseDown(const TPoint& p, uint32_t) {
  if (!HasData()) return true;
  CalcYBar();
  const int32_t dy = p.mY - mVScrollRect.mTop;
  const int32_t y1 = mVBarEnds[0], y2 = mVBarEnds[1];
  mVDragState = 1;
  // Both orders of the ends are handled, since CalcYBar normally yields the lower edge of the view
  // as the larger number. In either order mVResizeEnd is 1 for the first end and -1 for the
  // second, and DragYRange reads 1 as the lower end of the range.
  if (y1 < y2) {
    if (y1 <= dy && dy < y1 + kBarEndZone) {
      mVDragState = 2;
      mVResizeEnd = 1.0f;
    } else if (y2 - kBarEndZone <= dy && dy < y2) {
      mVDragState = 2;
      mVResizeEnd = -1.0f;
    }
  } else if (y2 <= dy && dy < y2 + kBarEndZone) {
    mVDragState = 2;
    mVResizeEnd = -1.0f;
  } else if (y1 - kBarEndZone <= dy && dy < y1) {
    mVDragState = 2;
    mVResizeEnd = 1.0f;
  }
  mLastPoint = p;
  return true;
}

bool WaveformView::OnYAxisMouseDrag(const TPoint& p) {
  if (mVScrollRect.Height() <= 0) return true;
  const float fraction = static_cast<float>(p.mY - mLastPoint.mY) / static_cast<float>(mVScrollRect.Height());
  if (fraction != 0.0f) {
    DragYRange(fraction);
    mLastPoint = p;
    mpModule->UpdateViews(kYRangeDragged);
  }
  return true;
}

bool WaveformView::OnYAxisDoubleClick(const TPoint&, uint32_t) {
  mpParams->mYRange.mAuto = mpParams->mYRange.mAuto != 0 ? 0 : 1;
  mpModule->UpdateViews(kYRangeDragged);
  mVDragState = 0;
  ShowInProperties();
  return true;
}

namespace {

// One drag step on a range: moves it (state 1) or moves one of its ends (state 2).
void DragRange(TAxisRangeParams& r, int32_t state, bool lowerEnd, float d) {
  // The anchor sits at fraction f of the span, so the range runs from A - f * S to A + (1 - f) *
  // S. A state other than 1 or 2 changes nothing.
  const float f = r.mAnchorFraction;
  // Reads the stored span at the time of the call, so the branches below must store the new span
  // before limiting the anchor. S and A keep the values from before the step.
  auto limit = [&r](float a) { return r.LimitAnchor(a, r.mStoredSpan); };
  auto inBounds = [&r](float v) { return std::clamp(v, r.mAnchorMin, std::max(r.mAnchorMin, r.mAnchorMax)); };
  const float S = r.mStoredSpan, A = r.mStoredAnchor;
  if (state == 1) {
    r.mStoredAnchor = limit(A + d);
  } else if (state == 2 && lowerEnd) {
    float newLeft = A - f * S + d;
    // The moved end is limited before the span is derived from it, so stopping at a bound does not
    // push the opposite end away.
    if (r.mKeepInside != 0) newLeft = inBounds(newLeft);
    const float right = A + (1.0f - f) * S;
    r.mStoredSpan = r.LimitSpan(right - newLeft);
    // The anchor is recomputed so that the right end stays put. With f 0.5, A 500 and S 400 the
    // view is 300 to 700; d of 100 gives a left end of 400, a span of 300 and an anchor of 550,
    // barring limits.
    r.mStoredAnchor = limit(newLeft + f * r.mStoredSpan);
  } else if (state == 2) {
    // Mirror case with the left end fixed: from 300 to 700, d of 100 gives a right end of 800, a
    // span of 500 and an anchor of 550.
    float newRight = A + (1.0f - f) * S + d;
    if (r.mKeepInside != 0) newRight = inBounds(newRight);
    const float left = A - f * S;
    r.mStoredSpan = r.LimitSpan(newRight - left);
    r.mStoredAnchor = limit(left + f * r.mStoredSpan);
  }
}

}  // namespace

void WaveformView::DragXRange(float fraction) {
  const int32_t len = GetLength();
  TAxisRangeParams& x = mpParams->mXRange;
  if (len <= 1) {
    // With at most one sample there is nothing to scroll or zoom, so the range goes back to
    // fitting itself.
    x.mAuto = 1;
    return;
  }
  if (x.mAuto != 0) {
    // A drag ends auto mode, because UpdateRanges would otherwise fit the range again and ignore
    // the stored values changed here.
    x.mAuto = 0;
    x.mStoredAnchor = x.LimitAnchor(x.mAnchor, x.mStoredSpan);
    x.mStoredSpan = x.LimitSpan(x.mSpan);
  }
  DragRange(x, mHDragState, mHResizeEnd <= 0.0f, static_cast<float>(len) * fraction);
  UpdateRanges();
  ShowRangesInTitle();
}

void WaveformView::DragYRange(float fraction) {
  if (!HasData()) return;
  DragRange(mpParams->mYRange, mVDragState, mVResizeEnd >= 0.0f, ValueSpan() * fraction);
  UpdateRanges();
  ShowRangesInTitle();
}

// ---- texts

TStr WaveformView::FormatValue(float v, int32_t unit) {
  // Unit 3 rounds and unit 4 truncates, so 2.7 reads 3 and 2. Unit 2 is a share of the value span:
  // 0.5 of a span of 2 reads 25 %. Units 5 and 6 take the value as a sample count, so 441 at a
  // rate of 44100 reads 10 ms; they give an empty text when the rate is not positive.
  switch (unit) {
    case 0: return TStr::Formatted("%.6g", static_cast<double>(v));
    case 1: return NoteNameText(Trunc(static_cast<double>(v) + 0.5));
    case 2: return TStr::Formatted("%.6g %%", 100.0 * v / ValueSpan());
    case 3: return TStr::Formatted("%d", Trunc(static_cast<double>(v) + 0.5));
    case 4: return TStr::Formatted("%d", Trunc(v));
    case 5: {
      const float rate = GetSampleRate();
      return rate > 0.0f ? TStr::Formatted("%.6g ms", static_cast<double>(v) / rate * 1000.0) : TStr();
    }
    case 6: {
      const float rate = GetSampleRate();
      return rate > 0.0f ? TStr::Formatted("%.8g s", static_cast<double>(v) / rate) : TStr();
    }
    case 7: return TStr();
    default: return TStr("?");
  }
}

void WaveformView::ShowRangesInTitle() {
  TParamUnitsParams& units = mpParams->mXUnits;
  const TStr x0 = units.FormatValue(static_cast<float>(ScreenToPosition(0)), false);
  const TStr x1 = units.FormatValue(static_cast<float>(ScreenToPosition(mLastColumn + 1)), false);
  // Vertical distances count from the bottom, so mLastRow + 1 is the top edge and 0 the bottom
  // edge.
  const TStr top = FormatValue(ScreenYToValue(mLastRow + 1), 0);
  const TStr bottom = FormatValue(ScreenYToValue(0), 0);
  mpParams->SetTitle(TStr::FromStd("View Range = [" + x0.ToStd() + " - " + x1.ToStd() + "] Value Range = [" +
                                   top.ToStd() + " - " + bottom.ToStd() + "]"));
}

void WaveformView::ShowSelectionInTitle() {
  TParamUnitsParams& units = mpParams->mXUnits;
  const int32_t s = mpParams->GetSelectionStart();
  // Summed in 64 bits because start plus length may exceed the int32 range.
  const int64_t e = int64_t{s} + mpParams->GetSelectionLength();
  const TStr a = units.FormatValue(static_cast<float>(s), false);
  const TStr b = units.FormatValue(static_cast<float>(e), false);
  mpParams->SetTitle(TStr::FromStd("Selection = [" + a.ToStd() + " - " + b.ToStd() + "]"));
}

// ---- the periodic update

void WaveformView::OnTimerTick() {
  // Gathers the touched areas in m and reports them once at the end; a tick in which nothing
  // changed asks for no refresh. While the body is hidden or empty only the data poll runs, and
  // mPictureDirty keeps the work pending.
  if (mpParams == nullptr || mpModule == nullptr) return;
  uint32_t m = 0;
  if (PollDataChanged()) {
    m = kFrameArea;
    mPictureDirty = true;
  }
  // An empty body (a zero size from a file) has no pixels to map positions onto.
  if (!BodyHidden() && !mBodyRect.IsEmpty()) {
    if (UpdateRanges()) {
      m = kFrameArea;
      mPictureDirty = true;
    }
    // Comes after UpdateRanges, since the columns depend on the range it settles and its setters
    // may have set the flag.
    if (mPictureDirty) {
      m = kFrameArea;
      ComputeColumns();
    }
    if (ComputeXGrid()) m |= kBodyArea;
    if (ComputeYGrid()) m |= kBodyArea;
    if (mpModule->mParamsChanged != 0) {
      mpModule->mParamsChanged = 0;
      // A frame refresh gathered in this tick is kept.
      m |= kBodyArea;
      RedrawPicture();
    } else if (m != 0) {
      RedrawPicture();
    }
    // Runs after the redraw decision, so a marker that moves on its own refreshes just its strips
    // and does not cause a redraw of the picture.
    if (UpdatePositionMarkers()) m |= kMarkerArea;
  }
  if (m != 0) mpModule->UpdateViews(m);
}

// ---- mouse and keys

bool WaveformView::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  bool r = QuorbelPXGControlBase::OnMouseDown(e);
  if (!IsPanelLocked() || mpParams == nullptr) return r;
  // With the mouse captured, drags and the release still arrive after the pointer leaves the view.
  captureMouse();
  const TPoint p(e.x, e.y);
  // OnMouseDrag picks its handler by this point and not by the current one, so a scroll bar drag
  // goes on when the pointer slips off the bar.
  mPressPoint = p;
  if (mBodyRect.Contains(p)) {
    r = OnBodyMouseDown(p, e.modifiers) || r;
  } else if (mHScrollRect.Contains(p)) {
    r = OnXAxisMouseDown(p, e.modifiers) || r;
  } else if (mVScrollRect.Contains(p)) {
    r = OnYAxisMouseDown(p, e.modifiers) || r;
  } else if (mModeBoxRect.Contains(p)) {
    mpParams->CycleEditMode();
    r = true;
  } else if (mTitleRect.Contains(p)) {
    ShowDefaultTitle();
    r = true;
  }
  return r;
}

bool WaveformView::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool r = QuorbelPXGControlBase::OnMouseUp(e);
  if (!hasCapture()) {
    // A point far outside the parts, so no later drag can match one of them.
    mPressPoint = TPoint(-1000, -1000);
    return r;
  }
  releaseMouse();
  if (!IsPanelLocked() || mpParams == nullptr) return r;
  const TPoint p(e.x, e.y);
  if (mBodyRect.Contains(p)) return OnBodyMouseUp(p, e.modifiers);
  ShowDefaultTitle();
  // These modes get their release call even when the button comes up outside the body, so that a
  // gesture begun inside can finish. Unlike drags, a release is routed by where it happens.
  switch (mpParams->GetEditMode()) {
    case TWaveformViewParams::kEditRotate: return RotateMouseUp(p);
    case TWaveformViewParams::kEditAdd: return AddMouseUp(p);
    case TWaveformViewParams::kEditControl: return ControlMouseUp(p, e.modifiers);
    case TWaveformViewParams::kEditScale: return ScaleMouseUp(p);
    default:
      mPressPoint = TPoint(-1000, -1000);
      return true;
  }
}

bool WaveformView::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  if (QuorbelPXGControlBase::OnMouseDrag(e)) return true;
  if (!hasCapture() || mpParams == nullptr) return false;
  const TPoint p(e.x, e.y);
  if (mBodyRect.Contains(mPressPoint)) return OnBodyMouseDrag(p, e.modifiers);
  if (mHScrollRect.Contains(mPressPoint)) return OnXAxisMouseDrag(p);
  if (mVScrollRect.Contains(mPressPoint)) return OnYAxisMouseDrag(p);
  return false;
}

bool WaveformView::OnDoubleClick(VM::WKA::MouseButtonEvent& e) {
  const TPoint p(e.x, e.y);
  bool r = false;
  if (mpParams != nullptr) {
    if (mBodyRect.Contains(p)) {
      r = OnBodyDoubleClick(p, e.modifiers);
    } else if (mTitleRect.Contains(p)) {
      r = OnTitleDoubleClick(p, e.modifiers);
    } else if (mHScrollRect.Contains(p)) {
      r = OnXAxisDoubleClick(p, e.modifiers);
    } else if (mVScrollRect.Contains(p)) {
      r = OnYAxisDoubleClick(p, e.modifiers);
    }
  }
  return r || CtrlView::OnDoubleClick(e);
}

bool WaveformView::OnKey(void* data) {
  // Keys are passed on only for a selected module in an unlocked panel, whereas OnMouseDown acts
  // on the parts only when the panel is locked.
  if (mpModule == nullptr || mpModule->mSelected == 0 || IsPanelLocked()) return false;
  return CtrlView::OnKey(data);
}

// Ends a drag in progress: capture is given up and the press point is moved outside the parts.
bool WaveformView::OnFocusLost() {
  QuorbelPXGControlBase::OnFocusLost();
  if (hasCapture()) releaseMouse();
  mPressPoint = TPoint(-1000, -1000);
  return true;
}

bool WaveformView::OnBodyMouseDown(const TPoint& p, uint32_t mods) {
  switch (mpParams->GetEditMode()) {
    case TWaveformViewParams::kEditSelect: return SelectMouseDown(p, mods);
    case TWaveformViewParams::kEditDraw: return DrawMouseDown(p, mods);
    case TWaveformViewParams::kEditRotate: return RotateMouseDown(p);
    case TWaveformViewParams::kEditAdd: return AddMouseDown(p);
    case TWaveformViewParams::kEditControl: return ControlMouseDown(p, mods);
    // Scale mode lands here too, as it has handlers for drag and release but none for the press.
    default: return false;
  }
}

bool WaveformView::OnBodyMouseDrag(const TPoint& p, uint32_t mods) {
  switch (mpParams->GetEditMode()) {
    case TWaveformViewParams::kEditSelect: return SelectMouseDrag(p, mods);
    case TWaveformViewParams::kEditDraw: return DrawMouseDrag(p, mods);
    case TWaveformViewParams::kEditRotate: return RotateMouseDrag(p);
    case TWaveformViewParams::kEditAdd: return AddMouseDrag(p);
    case TWaveformViewParams::kEditControl: return ControlMouseDrag(p, mods);
    case TWaveformViewParams::kEditScale: return ScaleMouseDrag(p);
    default: return false;
  }
}

bool WaveformView::OnBodyMouseUp(const TPoint& p, uint32_t mods) {
  switch (mpParams->GetEditMode()) {
    case TWaveformViewParams::kEditSelect: return SelectMouseUp(p, mods);
    case TWaveformViewParams::kEditDraw: return DrawMouseUp(p, mods);
    case TWaveformViewParams::kEditRotate: return RotateMouseUp(p);
    case TWaveformViewParams::kEditAdd: return AddMouseUp(p);
    case TWaveformViewParams::kEditControl: return ControlMouseUp(p, mods);
    case TWaveformViewParams::kEditScale: return ScaleMouseUp(p);
    default: return false;
  }
}

// These modes treat a double click like a release. The others return false, and OnDoubleClick then
// hands the event to the base.
bool WaveformView::OnBodyDoubleClick(const TPoint& p, uint32_t mods) {
  switch (mpParams->GetEditMode()) {
    case TWaveformViewParams::kEditRotate: return RotateMouseUp(p);
    case TWaveformViewParams::kEditAdd: return AddMouseUp(p);
    case TWaveformViewParams::kEditControl: return ControlMouseUp(p, mods);
    case TWaveformViewParams::kEditScale: return ScaleMouseUp(p);
    default: return false;
  }
}

bool WaveformView::SelectMouseDown(const TPoint& p, uint32_t) {
  if (!HasData()) return true;
  const int32_t len = GetLength();
  const int32_t anchor = std::clamp(Trunc(ScreenToPosition(BodyX(p))), 0, std::max(len, 0));
  mLastPoint = p;
  // The anchor is kept unsnapped, because SelectMouseDrag snaps it up or down depending on the
  // drag direction. It may equal the length, which lets a selection reach past the last sample's
  // start.
  mSelectionAnchor = anchor;
  int32_t start = anchor;
  const int32_t level = mpParams->mSnapSelection != 0 ? mpParams->mXGrid.FindFinestLevel(mpParams->mXRange) : -1;
  if (level >= 0) start = Trunc(mpParams->mXGrid.SnapDown(level, static_cast<float>(anchor), 1));
  mpParams->SetSelection(start, 0);
  ShowSelectionInTitle();
  mPictureDirty = true;
  return true;
}

bool WaveformView::SelectMouseDrag(const TPoint& p, uint32_t) {
  if (!HasData()) return true;
  const double len = GetLength();
  int32_t pos = Trunc(std::clamp(ScreenToPosition(BodyX(p)), 0.0, std::max(len, 0.0)));
  int32_t a = mSelectionAnchor;
  const int32_t level = mpParams->mSnapSelection != 0 ? mpParams->mXGrid.FindFinestLevel(mpParams->mXRange) : -1;
  if (level >= 0) {
    const TGridParams& g = mpParams->mXGrid;
    if (pos < a) {
      pos = Trunc(g.SnapDown(level, static_cast<float>(pos), 1));
      a = Trunc(g.SnapUp(level, static_cast<float>(a), 1));
    } else {
      pos = Trunc(g.SnapUp(level, static_cast<float>(pos), 1));
      a = Trunc(g.SnapDown(level, static_cast<float>(a), 1));
    }
    pos = std::max(pos, 0);
    a = std::max(a, 0);
  }
  // A drag without extent selects one sample, since a length of 0 counts as no selection. In the
  // other branches the smaller position becomes the start, so the length is positive in both
  // directions.
  if (pos == a) {
    mpParams->SetSelection(pos, 1);
  } else if (pos < a) {
    mpParams->SetSelection(pos, a - pos);
  } else {
    mpParams->SetSelection(a, pos - a);
  }
  ShowSelectionInTitle();
  mPictureDirty = true;
  return true;
}

bool WaveformView::SelectMouseUp(const TPoint& p, uint32_t mods) {
  // Runs the drag step once more so that the selection ends at the release point, then puts back
  // the title that the step replaced.
  const bool r = OnBodyMouseDrag(p, mods);
  ShowDefaultTitle();
  return r;
}

// ---- positions

bool WaveformView::UpdatePositionMarkers() {
  if (BodyHidden() || mBodyRect.IsEmpty() || !HasData()) return false;
  // A negative position is no position: it shows no marker (rather than one at column 0).
  auto column = [this](bool shown, float position) {
    return shown && position >= 0.0f ? Trunc(mpParams->mXRange.ToScreen(position)) : -1;
  };
  mMarkerColumns[0] = column(mpParams->mReadPositionDisplay != 0, GetReadPosition());
  mMarkerColumns[1] = column(mpParams->mWritePositionDisplay != 0, GetWritePosition());
  auto inside = [this](int32_t c) { return c >= 0 && c <= mLastColumn; };
  bool changed = false;
  // A move counts only if the old or the new column is visible. With a last column of 199, going
  // from 250 to 260 asks for nothing, while 195 to 205 does, because the old strip must be erased.
  for (size_t i = 0; i < 2; ++i) {
    if (mMarkerColumns[i] != mDrawnMarkerColumns[i] && (inside(mMarkerColumns[i]) || inside(mDrawnMarkerColumns[i])))
      changed = true;
  }
  return changed;
}

// Records the current columns as painted. Until this runs, AddMarkerRegion keeps including the
// previous columns.
void WaveformView::CommitPositionMarkers() { mDrawnMarkerColumns = mMarkerColumns; }

// ---- commands

bool WaveformView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  // Mode 0 carries out the command; other modes only query it. A toggle is applied before
  // AnswerCommand reads the setting, so the answer reflects the new state. Ids not listed here go
  // on to the base with the value already set to 0.
  if (mpParams == nullptr) return CtrlView::HandleCommand(id, mode, value);
  if (value != nullptr) *value = 0;
  const bool run = mode == 0;
  switch (id) {
    case 4038:
      if (run) mpParams->ShowAll();
      return AnswerCommand(mode, value, HasData(), false);
    case 4065:
      if (run) mpParams->SetReadPositionDisplay(mpParams->mReadPositionDisplay != 0 ? 0 : 1);
      return AnswerCommand(mode, value, true, mpParams->mReadPositionDisplay != 0);
    case 4066:
      if (run) mpParams->SetWritePositionDisplay(mpParams->mWritePositionDisplay != 0 ? 0 : 1);
      return AnswerCommand(mode, value, true, mpParams->mWritePositionDisplay != 0);
    default:
      return CtrlView::HandleCommand(id, mode, value);
  }
}
