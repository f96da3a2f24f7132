#include "panel/FaderView.h"

#include <algorithm>
#include <cmath>

#include "control/TCtrlParam.h"
#include "panel/CtrlViewData.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

// Drawing constants of a fader by size class: rail width a, rail edge b, tick length c, tick
// distance d, handle length h.
struct FaderMetrics {
  int32_t a, b, c, d, h;
};
FaderMetrics MetricsFor(int32_t cls) {
  switch (cls) {
    case 0: return {3, 2, 3, 6, 13};
    case 2: return {3, 1, 2, 5, 11};
    default: return {2, 1, 2, 4, 9};
  }
}

// The knob strips of views without an instrument share this client.
const int kLooseViews = 0;

}  // namespace

FaderViewBase::FaderViewBase(TSModul* module) : CtrlView(module) {}

FaderViewBase::~FaderViewBase() = default;

int32_t FaderViewBase::SizeClass() const {
  const int32_t cls = CtrlView::SizeClass();
  return cls == 6 ? 4 : cls;
}

void FaderViewBase::LayoutControl() {
  const int32_t cls = FaderSizeClass();
  if (IsKnob()) {
    mSideBySide = false;
    mpHandle.reset();
    PictureClient client = mpModule != nullptr && mpModule->mpInstr != nullptr
                               ? static_cast<PictureClient>(mpModule->mpInstr)
                               : static_cast<PictureClient>(&kLooseViews);
    mpKnob = GetTintedPicture(kKnobStrip + cls / 2, client, Colour(1, 0), Colour(2, 0));
    mTrackLength = kKnobFrames;
    int32_t fw = 0, fh = 0;
    if (mpKnob != nullptr) {
      mpKnob->setTransparent(true);
      mpKnob->setFrameCount(kKnobFrames);
      fw = mpKnob->getFrameWidth();
      fh = mpKnob->getFrameHeight();
    }
    int32_t w = RoundLayoutAmount(fw);
    if (w % 8 != 0) w += 4;
    int32_t x0 = (w - fw + 1) / 2;
    if (cls == 2 && (ViewFlags() & kViewValueBoxHidden) == 0) x0 += 4;
    mAnchor = fw / 2 + x0;
    mControlRect = TRect(x0, 0, x0 + fw, fh);
    return;
  }
  const bool lying = (ViewFlags() & kLyingBit) != 0;
  mSideBySide = lying;
  if (mpHandle == nullptr) mpHandle = std::make_unique<IBmp>();
  const int32_t id = (lying ? kLyingHandle : kUprightHandle) + cls / 2;
  if (!mpHandle->LoadResource(id)) mpHandle->setSize(0, 0, true);
  mpHandle->setTransparent(true);
  mTrackLength = mpViewData != nullptr ? std::max(mpViewData->GetSize().mX, 1) : 1;
  const int32_t e = lying ? mpHandle->getFrameWidth() : mpHandle->getFrameHeight();
  const int32_t length = e + mTrackLength;
  struct Row {
    int32_t left, right, anchor;
  };
  if (!lying) {
    const Row rows[3] = {{2, 23, 8}, {3, 20, 8}, {0, 15, 4}};
    const Row& r = rows[cls / 2];
    mControlRect = TRect(r.left, 0, r.right, length);
    mAnchor = r.anchor;
  } else {
    const Row rows[3] = {{21, 0, 14}, {17, 0, 11}, {15, 0, 9}};
    const Row& r = rows[cls / 2];
    mControlRect = TRect(0, 0, length, r.left);
    mAnchor = r.anchor;
  }
}

void FaderViewBase::UpdateLayout() {
  mpKnob = nullptr;
  CtrlView::UpdateLayout();
  if (mpModule == nullptr) return;
  mCurrentStep = mpModule->GetCtrlStep();
  const int32_t steps = mpModule->GetCtrlSteps();
  mHandlePosition = steps > 0 ? static_cast<int32_t>(static_cast<int64_t>(std::clamp(mCurrentStep, 0, steps)) *
                                                     (mTrackLength - 1) / steps)
                              : 0;
  // A range of no width, or a control without a value step, moves one pixel per value step.
  const double range = std::fabs(static_cast<double>(mpModule->GetCtrlTo()) - mpModule->GetCtrlFrom());
  const double valueStep = mpModule->mpCtrlParam != nullptr ? mpModule->mpCtrlParam->mStepSize : 0.0;
  const double pixels = range > 0.0 ? (mTrackLength - 1) * std::fabs(valueStep) / range : 1.0;
  mPixelsPerValueStep = pixels > 0.0 && std::isfinite(pixels) ? static_cast<float>(pixels) : 1.0f;
}

int32_t FaderViewBase::SnappedPosition(int32_t step) const {
  const int32_t steps = mpModule != nullptr ? mpModule->GetCtrlSteps() : 0;
  if (steps <= 0 || step <= 0) return 0;
  if (step >= steps) return mTrackLength - 1;
  const float a = static_cast<float>(static_cast<int64_t>(step) * (mTrackLength - 1)) / static_cast<float>(steps);
  const float n = std::trunc(a / mPixelsPerValueStep);
  return std::clamp(static_cast<int32_t>(n * mPixelsPerValueStep + 0.5f), 0, mTrackLength - 1);
}

void FaderViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  if (mpModule == nullptr) return;
  mCurrentStep = mpModule->GetCtrlStep();
  if ((ViewFlags() & kViewControlHidden) == 0 && mControlRect.Intersects(update)) {
    mHandlePosition = SnappedPosition(mCurrentStep);
    if (IsKnob()) {
      if (mpKnob != nullptr) dc.DrawPicture(*mpKnob, mControlRect.TopLeft(), mHandlePosition, nullptr);
    } else if ((ViewFlags() & kLyingBit) != 0) {
      DrawLying(dc);
    } else {
      DrawUpright(dc);
    }
  }
  DrawValueBox(dc, update, mpModule->GetCtrlValue());
}

void FaderViewBase::DrawUpright(IDrawContext& dc) {
  const FaderMetrics m = MetricsFor(FaderSizeClass());
  const uint32_t &tick = Colour(2, 3), &shadow = Colour(1, 3), &fill = Colour(1, 2), &light = Colour(1, 1);
  const uint32_t &emptyFill = Colour(1, 5), &emptyEdge = Colour(3, 1), &valueFill = Colour(2, 0),
                 &valueEdge = Colour(2, 2);
  const int32_t L = mControlRect.mLeft, T = mControlRect.mTop, B = mControlRect.mBottom;
  const int32_t length = mTrackLength, pos = mHandlePosition;
  const int32_t R = L + m.a + 2 * m.b + 5;
  const int32_t Y = T + length - 1 - pos;
  const int32_t s = (length - 1) / 6;
  for (int32_t k = 0; k <= 6; ++k) {
    dc.MoveTo(R + m.d, T + m.d + k * s);
    dc.LineTo(R + m.d + m.c, T + m.d + k * s, tick);
  }
  dc.MoveTo(R - 1, T);
  dc.LineTo(L, T, shadow);
  dc.LineTo(L, B - 2, shadow);
  dc.MoveTo(L + m.b + 1, B - 3);
  dc.LineTo(L + m.b + 1, T, shadow);
  dc.FillRect(TRect(L + 1, T + 1, L + m.b + 1, B - 2), fill);
  dc.MoveTo(L + 1, B - 2);
  dc.LineTo(R, B - 2, light);
  dc.LineTo(R, T, light);
  dc.MoveTo(R - m.b - 1, T + 1);
  dc.LineTo(R - m.b - 1, B - 2, light);
  dc.FillRect(TRect(R - m.b, T + 1, R, B - 2), fill);
  if (pos < length - 2) {
    dc.MoveTo(R - m.b - 2, Y - 1);
    dc.LineTo(R - m.b - 2, T + 1, emptyEdge);
    dc.LineTo(L + m.b + 2, T + 1, emptyEdge);
    dc.LineTo(L + m.b + 2, Y, emptyEdge);
    dc.FillRect(TRect(L + m.b + 3, T + 2, R - m.b - 2, Y), emptyFill);
  }
  if (pos > 1) {
    dc.MoveTo(L + m.b + 2, Y + m.h);
    dc.LineTo(L + m.b + 2, B - 3, valueEdge);
    dc.LineTo(R - m.b - 2, B - 3, valueEdge);
    dc.LineTo(R - m.b - 2, Y + m.h - 1, valueEdge);
    dc.FillRect(TRect(L + m.b + 3, Y + m.h, R - m.b - 2, B - 3), valueFill);
  }
  if (mpHandle != nullptr && mpHandle->width() > 0) dc.DrawPicture(*mpHandle, TPoint(L, Y), 0, nullptr);
}

void FaderViewBase::DrawLying(IDrawContext& dc) {
  const int32_t cls = FaderSizeClass();
  const FaderMetrics m = MetricsFor(cls);
  const uint32_t &tick = Colour(2, 3), &shadow = Colour(1, 3), &fill = Colour(1, 2), &light = Colour(1, 1);
  const uint32_t &emptyFill = Colour(1, 5), &emptyEdge = Colour(3, 1), &valueFill = Colour(2, 0),
                 &valueEdge = Colour(2, 2);
  const int32_t o = cls == 0 ? 0 : 1;
  const int32_t L = mControlRect.mLeft, T = mControlRect.mTop, Rt = mControlRect.mRight;
  const int32_t length = mTrackLength, pos = mHandlePosition;
  const int32_t x0 = L + o, XR = Rt + o - 2;
  const int32_t Y1 = T + m.c + m.d - 1, Y2 = Y1 + m.a + 2 * m.b + 5;
  const int32_t X = Rt + o + pos - length - m.h;
  const int32_t s = (length - 1) / 6;
  for (int32_t k = 0; k <= 6; ++k) {
    dc.MoveTo(x0 + m.d + k * s, T);
    dc.LineTo(x0 + m.d + k * s, T + m.c, tick);
  }
  dc.MoveTo(XR - 1, Y1);
  dc.LineTo(x0, Y1, shadow);
  dc.LineTo(x0, Y2, shadow);
  dc.MoveTo(x0 + 1, Y1 + m.b + 1);
  dc.LineTo(XR, Y1 + m.b + 1, shadow);
  dc.FillRect(TRect(x0 + 1, Y1 + 1, XR, Y1 + m.b + 1), fill);
  dc.MoveTo(x0 + 1, Y2);
  dc.LineTo(XR, Y2, light);
  dc.LineTo(XR, Y1, light);
  dc.MoveTo(XR, Y2 - m.b - 1);
  dc.LineTo(x0, Y2 - m.b - 1, light);
  dc.FillRect(TRect(x0 + 1, Y2 - m.b, XR, Y2), fill);
  if (pos < length - 2) {
    dc.MoveTo(X + m.h, Y1 + m.b + 2);
    dc.LineTo(XR - 1, Y1 + m.b + 2, emptyEdge);
    dc.LineTo(XR - 1, Y2 - m.b - 2, emptyEdge);
    dc.LineTo(X + m.h - 1, Y2 - m.b - 2, emptyEdge);
    dc.FillRect(TRect(X + m.h, Y1 + m.b + 3, XR - 1, Y2 - m.b - 2), emptyFill);
  }
  if (pos > 1) {
    dc.MoveTo(X, Y1 + m.b + 2);
    dc.LineTo(x0 + 1, Y1 + m.b + 2, valueEdge);
    dc.LineTo(x0 + 1, Y2 - m.b - 2, valueEdge);
    dc.LineTo(X, Y2 - m.b - 2, valueEdge);
    dc.FillRect(TRect(x0 + 2, Y1 + m.b + 3, X, Y2 - m.b - 2), valueFill);
  }
  if (mpHandle != nullptr && mpHandle->width() > 0) dc.DrawPicture(*mpHandle, TPoint(X, T + m.c), 0, nullptr);
}

bool FaderViewBase::HasTransparentParts() const {
  const uint32_t f = ViewFlags();
  return !((f & kViewLabelHidden) != 0 && (f & kViewControlHidden) != 0 && (f & kViewValueBoxHidden) == 0);
}

bool FaderViewBase::GetOpaqueArea(TRect& out) {
  if ((ViewFlags() & kViewValueBoxHidden) != 0 || mValueRect.IsEmpty()) return false;
  out = mValueRect;
  out.Offset(GetPosition());
  return true;
}

bool FaderView::getOpaqueRegion(VM::QB::Region& region) {
  TRect r;
  if (!GetOpaqueArea(r)) return false;
  region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
  return true;
}

// ---- mouse ----

bool FaderViewBase::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked()) return base;
  if (!mBoundsRect.Contains(TPoint(e.x, e.y)) || mpModule == nullptr) return base;
  GetPXGControl()->captureMouse();
  mValueDrag = true;
  const int32_t step = mpModule->GetCtrlStep();
  mDragOffset = IsLying() ? step - e.x : step + e.y;
  return true;
}

bool FaderViewBase::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  if (CtrlView::OnMouseDrag(e)) return true;
  if (!mValueDrag || mpModule == nullptr) return false;
  const int32_t steps = mpModule->GetCtrlSteps();
  // Nothing to step through: nothing is sent.
  if (steps <= 0) return true;
  const int64_t raw = IsLying() ? static_cast<int64_t>(mDragOffset) + e.x : static_cast<int64_t>(mDragOffset) - e.y;
  const int32_t step = static_cast<int32_t>(std::clamp<int64_t>(raw, 0, steps));
  if (step != mpModule->GetCtrlStep()) SendStep(step);
  return true;
}

bool FaderViewBase::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  if (mValueDrag) {
    mValueDrag = false;
    if (GetPXGControl()->hasCapture()) GetPXGControl()->releaseMouse();
  }
  return IsPanelLocked() ? true : base;
}

bool FaderViewBase::OnFocusLost() {
  const bool base = CtrlView::OnFocusLost();
  if (!mValueDrag) return base;
  mValueDrag = false;
  if (GetPXGControl()->hasCapture()) GetPXGControl()->releaseMouse();
  return true;
}
