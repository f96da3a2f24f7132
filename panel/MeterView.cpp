/*
 * Shows a module value as a bar of segments and keeps the segment count with the view data.
 * UpdateLayout turns that count and the module's range into one threshold and one set of colours
 * per segment. OnTick compares the current reading with the thresholds to get the number of lit
 * segments, and Draw paints the bar from that stored number. A changed count, range or orientation
 * therefore needs UpdateLayout before the next tick or paint.
 */
#include "panel/MeterView.h"

#include <algorithm>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/DrawContext.h"
#include "panel/ModuleReadouts.h"
#include "structure/TSModul.h"

namespace {

// Keeps the top byte of colour and takes the lower 24 bits from rgb: 0xFF112233 with 0x00445566
// gives 0xFF445566.
uint32_t WithRgb(uint32_t colour, uint32_t rgb) { return (colour & 0xFF000000u) | (rgb & 0x00FFFFFFu); }

}  // namespace

// ---- view data

MeterViewData::MeterViewData() { mSize = TPoint(2, 10); }

void MeterViewData::Read(TInOut& s, int32_t fileVersion) {
  LampBiViewData::Read(s, fileVersion);
  // Older data holds no segment count, so reading one here would consume bytes that belong to
  // whatever follows; mNumSegments keeps its current value.
  if (fileVersion < kFirstViewDataFileVersion || mStoredVersion < 3) return;
  int32_t n = 0;
  s.ReadInt32(n);
  // The count is checked before it is stored. Zero passes and gives a bar without segments.
  if (s.HasError() || n < 0 || n > kMaxSegments) ThrowMessageId(kMessageNotValidFile);
  mNumSegments = n;
}

void MeterViewData::Write(TInOut& s) {
  LampBiViewData::Write(s);
  // Must stay after the base data and remain 32 bits wide, matching the order in Read.
  s.WriteInt32(mNumSegments);
}

CtrlView* MeterViewData::CreateView() { return new MeterView(mpModule); }

// ---- view

MeterViewBase::MeterViewBase(TSModul* module) : LampViewBase(module) {}

// Selects amplitude thresholds, the coloured top third and the held peak. Without a module it is
// false.
bool MeterViewBase::IsLevel() const { return mpModule != nullptr && mpModule->mType == kTypeLevelMeterModule; }

void MeterViewBase::LayoutControl() {
  // mX is the step along the bar and mY its thickness, whichever way the bar runs. A size of (2,
  // 10) with 10 segments gives a vertical bar 10 wide and 22 high; the extra 2 leave room for the
  // frame and the closing line.
  const TPoint size = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  const int32_t n = std::max(mNumSegments, 0);
  if ((ViewFlags() & kMeterHorizontal) == 0) {
    mSegWidth = size.mY;
    mSegHeight = size.mX;
    mControlRect = TRect(0, 0, size.mY, size.mX * n + 2);
    mSideBySide = false;
  } else {
    mSegWidth = size.mX;
    mSegHeight = size.mY;
    mControlRect = TRect(0, 0, size.mX * n + 2, size.mY);
    mSideBySide = true;
  }
}

void MeterViewBase::LayoutBounds() {
  CtrlView::LayoutBounds();
  if (mControlRect.IsEmpty()) return;
  // Draw puts frame lines on the control's right and bottom coordinates themselves, so the bounds
  // must reach one further.
  if (mBoundsRect.mRight <= mControlRect.mRight) mBoundsRect.mRight = mControlRect.mRight + 1;
  if (mBoundsRect.mBottom <= mControlRect.mBottom) mBoundsRect.mBottom = mControlRect.mBottom + 1;
}

void MeterViewBase::UpdateLayout() {
  ++mLayoutDepth;
  auto* data = static_cast<MeterViewData*>(mpViewData);
  // Set before the base layout because LayoutControl sizes the bar from it.
  mNumSegments = data != nullptr ? data->GetNumSegments() : 0;
  mSideBySide = (ViewFlags() & kMeterHorizontal) != 0;
  CtrlView::UpdateLayout();
  mOriginX = mControlRect.mLeft + 1;
  mOriginY = mControlRect.mTop + 1;

  const int32_t n = std::max(mNumSegments, 0);
  mThresholds.assign(static_cast<size_t>(n), 0.0f);
  const float from = mpModule != nullptr ? mpModule->GetCtrlFrom() : 0.0f;
  const float to = mpModule != nullptr ? mpModule->GetCtrlTo() : 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    // Each threshold is the lower end of its segment: a range of 0 to 1 with 4 segments gives 0,
    // 0.25, 0.5 and 0.75.
    const float t = from + static_cast<float>(i) * (to - from) / static_cast<float>(n);
    mThresholds[i] = IsLevel() ? LampLevelToAmplitude(t) : t;
  }

  if (data != nullptr) {
    data->UpdateSchemeColours();
    mOnFill = WithRgb(mOnFill, data->GetOnColour());
    mOffFill = WithRgb(mOffFill, data->GetOffColour());
  }
  mOnEdge = ScaleColour(mOnFill, 0.75f);
  mOffEdge = ScaleColour(mOffFill, 0.75f);

  // The tables hold addresses of colour members, so they stay valid only while this object stays
  // in place.
  mSegLitFill.assign(static_cast<size_t>(n), &mOnFill);
  mSegLitEdge.assign(static_cast<size_t>(n), &mOnEdge);
  mSegOffFill.assign(static_cast<size_t>(n), &mOffFill);
  mSegOffEdge.assign(static_cast<size_t>(n), &mOffEdge);
  if (IsLevel() && n > 0) {
    const bool redWarning = (ViewFlags() & kLampSchemeMask) == 0;
    // Integer division starts the warning zone at segment 6 of 10. Under scheme 0 all of 6 to 9
    // are red; otherwise 6 to 8 are orange and 9 is red.
    for (int32_t i = 2 * n / 3; i < n; ++i) {
      const bool red = redWarning || i == n - 1;
      mSegLitFill[i] = red ? &mRedFill : &mOrangeFill;
      mSegLitEdge[i] = red ? &mRedEdge : &mOrangeEdge;
      mSegOffFill[i] = red ? &mRedOff : &mOrangeOff;
      mSegOffEdge[i] = red ? &mRedOff : &mOrangeOff;
    }
  }
  mHistory.assign(static_cast<size_t>(mHistoryLength), 0.0f);
  // Restarting at 0 keeps the write index inside the newly sized buffer.
  mHistoryWrite = 0;
  --mLayoutDepth;
}

void MeterViewBase::OnTick() {
  if (mpModule == nullptr) return;
  float p = 0.0f;
  if (IsLevel()) {
    float v = 0.0f;
    ReadPeakLevel(*mpModule, v);
    if (!mHistory.empty()) {
      mHistory[mHistoryWrite] = v;
      mHistoryWrite = (mHistoryWrite + 1) % static_cast<int32_t>(mHistory.size());
    }
    // The bar shows the highest of the last readings, so a short peak stays visible until its slot
    // is overwritten.
    for (float h : mHistory) p = std::max(p, h);
  } else {
    p = mpModule->GetCtrlFrom();
    ReadPanelValue(*mpModule, p);
  }
  mPeakValue = p;
  // Counts the leading thresholds below p. With 0, 0.25, 0.5 and 0.75, a reading of 0.5 lights 2
  // segments, and one at the bottom of the range lights none.
  const auto first = std::find_if(mThresholds.begin(), mThresholds.end(), [p](float t) { return p <= t; });
  mLit = static_cast<int32_t>(first - mThresholds.begin());

  const uint32_t flags = ViewFlags();
  // mLastLit changes only when Draw paints the bar, so a difference held back by the divider is
  // still seen on later ticks.
  bool redraw = mLit != mLastLit && (flags & kViewControlHidden) == 0;
  if (!redraw) redraw = p != mShownValue && (flags & kViewValueBoxHidden) == 0;
  if (redraw) {
    mShownValue = p;
    if (mTickCount >= mRedrawDivider) {
      mTickCount = 0;
      if (VM::PXG::Control* c = GetPXGControl()) c->invalidate(kRefreshValue);
    }
  }
  ++mTickCount;
}

void MeterViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  if ((ViewFlags() & kViewControlHidden) == 0 && !mControlRect.IsEmpty() && mControlRect.Intersects(update)) {
    const uint32_t& F = Colour(3, 0);
    const int32_t n = static_cast<int32_t>(mThresholds.size());
    const int32_t W = mSegWidth, H = mSegHeight, x0 = mOriginX, y0 = mOriginY;
    const bool vertical = (ViewFlags() & kMeterHorizontal) == 0;
    for (int32_t i = 0; i < n; ++i) {
      const bool lit = i < mLit;
      const uint32_t& fill = lit ? *mSegLitFill[i] : *mSegOffFill[i];
      const uint32_t& edge = lit ? *mSegLitEdge[i] : *mSegOffEdge[i];
      if (vertical) {
        // Segment 0 sits at the bottom, so the bar fills upwards.
        const int32_t y = y0 + (n - i - 1) * H;
        dc.MoveTo(x0 + W - 1, y + H);
        dc.LineTo(x0 + W - 1, y, F);
        dc.LineTo(x0, y, F);
        dc.LineTo(x0, y + H, F);
        dc.MoveTo(x0 + 1, y + H - 1);
        dc.LineTo(x0 + 1, y, edge);
        dc.MoveTo(x0 + W - 2, y + 1);
        dc.LineTo(x0 + W - 2, y + H, edge);
        dc.FillRect(TRect(x0 + 2, y + 1, x0 + W - 2, y + H), fill);
      } else {
        const int32_t x = x0 + i * W;
        dc.MoveTo(x + W - 1, y0);
        dc.LineTo(x, y0, F);
        dc.LineTo(x, y0 + H - 1, F);
        dc.LineTo(x + W, y0 + H - 1, F);
        dc.MoveTo(x + W - 1, y0 + H - 2);
        dc.LineTo(x, y0 + H - 2, edge);
        dc.MoveTo(x + 1, y0 + 1);
        dc.LineTo(x + W, y0 + 1, edge);
        dc.FillRect(TRect(x + 1, y0 + 2, x + W, y0 + H - 2), fill);
      }
    }
    const int32_t L = mControlRect.mLeft, T = mControlRect.mTop, R = mControlRect.mRight, B = mControlRect.mBottom;
    if (vertical) {
      // Closes the open bottom of segment 0, since each segment otherwise borrows that line from
      // its neighbour's top.
      dc.MoveTo(L + 1, B - 1);
      dc.LineTo(R, B - 1, F);
    } else {
      dc.MoveTo(R - 1, T + 1);
      dc.LineTo(R - 1, B, F);
    }
    dc.MoveTo(R - 1, T);
    dc.LineTo(L, T, Colour(1, 3));
    dc.LineTo(L, B, Colour(1, 3));
    dc.MoveTo(L + 1, B);
    dc.LineTo(R, B, Colour(1, 1));
    dc.LineTo(R, T, Colour(1, 1));
    mLastLit = mLit;
  }
  DrawValueBox(dc, update, mShownValue);
}
