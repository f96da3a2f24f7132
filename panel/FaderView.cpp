/*
 * Draws a control's current step as a handle on a track and turns mouse travel into new steps. A
 * press inside the control on a locked panel stores the step and mouse position as one offset;
 * each move rebuilds the step from that offset, so nothing accumulates between events. Release or
 * lost focus ends the drag. The base view handles every mouse event first.
 */
#include "panel/FaderView.h"

#include <algorithm>

#include "panel/CtrlViewData.h"
#include "structure/TSModul.h"

namespace {
const uint32_t kTrackColour = 0xFF303030u;
const uint32_t kHandleColour = 0xFFFFA000u;
}  // namespace

bool FaderViewBase::IsLying() const {
  if (mpViewData == nullptr || (mpViewData->GetFlags() & kViewStyleMask) != FaderViewData::kFaderStyle) return false;
  const TRect r = mpViewData->GetRect();
  return r.Width() > r.Height();
}

void FaderViewBase::UpdateLayout() {
  const TPoint size = const_cast<FaderViewBase*>(this)->GetSize();
  mBoundsRect = TRect(0, 0, size.mX, size.mY);
}

void FaderViewBase::Draw(IDrawContext& dc, const TRect&) {
  UpdateLayout();
  dc.FillRect(mBoundsRect, kTrackColour);
  if (mpModule == nullptr) return;
  const int32_t steps = mpModule->GetCtrlSteps();
  const int32_t step = std::clamp(mpModule->GetCtrlStep(), 0, std::max(steps, 0));
  // The handle snapped to the step; a control without steps keeps it at 0.
  if (IsLying()) {
    const int32_t travel = std::max(mBoundsRect.Width() - 4, 0);
    // The 64-bit product cannot overflow. With a width of 100, travel is 96 and step 3 of 10 puts
    // the handle at x = 28.
    const int32_t x = steps > 0 ? static_cast<int32_t>(static_cast<int64_t>(travel) * step / steps) : 0;
    dc.FillRect(TRect(x, 0, x + 4, mBoundsRect.mBottom), kHandleColour);
  } else {
    const int32_t travel = std::max(mBoundsRect.Height() - 4, 0);
    const int32_t y = travel - (steps > 0 ? static_cast<int32_t>(static_cast<int64_t>(travel) * step / steps) : 0);
    dc.FillRect(TRect(0, y, mBoundsRect.mRight, y + 4), kHandleColour);
  }
}

bool FaderViewBase::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked()) return base;
  UpdateLayout();
  if (!mBoundsRect.Contains(TPoint(e.x, e.y)) || mpModule == nullptr) return base;
  mValueDrag = true;
  const int32_t step = mpModule->GetCtrlStep();
  // Step 40 pressed at x 100 gives offset -60, so x 103 means step 43; upright, y 100 gives 140
  // and y 97 means 43.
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
  // The offset stays as it was when the step is clamped, so a pointer that overshot must travel
  // back before the step moves again.
  const int32_t step = static_cast<int32_t>(std::clamp<int64_t>(raw, 0, steps));
  if (step != mpModule->GetCtrlStep()) SendStep(step);
  return true;
}

bool FaderViewBase::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  mValueDrag = false;
  return IsPanelLocked() ? true : base;
}

bool FaderViewBase::OnFocusLost() {
  const bool base = CtrlView::OnFocusLost();
  if (!mValueDrag) return base;
  mValueDrag = false;
  return true;
}
