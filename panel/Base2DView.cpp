/*
 * Ties a panel view to its form's timer and turns refresh masks into repaint areas. While
 * attached, a timer tick asks the module to refresh its views' body area, and getUpdateRegion maps
 * a mask to container coordinates.
 */
#include "panel/Base2DView.h"

#include "pxg/Form.h"
#include "structure/TSModul.h"

Base2DView::Base2DView(TSModul* module) : QuorbelPXGControl<CtrlView>(module) {
  mShown = false;
  mSelectable = true;
}

Base2DView::~Base2DView() = default;

void Base2DView::attach(VM::PXG::Form* form) {
  VM::PXG::Control::attach(form);
  startTimer(0, static_cast<uint32_t>(mTimerPeriod));
}

void Base2DView::StopTicks() {
  stopTimer(0);
  VM::PXG::Control::detach();
}

void Base2DView::detach() { StopTicks(); }

void Base2DView::DetachFromViewData() {
  StopTicks();
  CtrlView::DetachFromViewData();
}

bool Base2DView::onEvent(int id, void* data) {
  if (id == VM::PXG::kEventTimerTick) OnTimerTick();
  return QuorbelPXGControlBase::OnEvent(id, data);
}

void Base2DView::OnTimerTick() {
  if (mpModule != nullptr) mpModule->UpdateViews(kBodyArea);
}

bool Base2DView::getCoveredRegion(VM::QB::Region& region) {
  if (mFrameRect.IsEmpty()) return false;
  TRect r = mFrameRect;
  // The frame is view-relative: one starting at 2,3 in a view at 10,20 begins at 12,23.
  r.Offset(GetRect().TopLeft());
  region.setRect(r.IsEmpty() ? VM::QB::RegionRect{} : VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
  return true;
}

bool Base2DView::getUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  if (flags == 0) return false;
  const TRect r = GetRect();
  if ((flags & 0x80000000u) != 0 || flags == 0x7FFFFFFFu) {
    region.setRect(r.IsEmpty() ? VM::QB::RegionRect{} : VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
    return true;
  }
  region.clear();
  const TPoint at = r.TopLeft();
  // Either bit of 0x101 is enough, so mask 0x1 selects the label too.
  if ((flags & kLabelArea) != 0) AddMovedArea(region, mLabelRect, at);
  const uint32_t extra = ExtraAreaFlags();
  const uint32_t part = flags & (0x16u | extra);
  switch (part) {
    case 0:
      break;
    case kTitleArea:
      AddMovedArea(region, mTitleRect, at);
      break;
    case kBodyArea:
      AddMovedArea(region, mBodyRect, at);
      break;
    default:
      // Mixed parts fall back to the frame: mask 0x6 (title and body) leaves 0x6 here, as no extra
      // bit covers it by default.
      if ((part & ~extra) == 0) {
        AddExtraArea(region, part);
      } else {
        AddMovedArea(region, mFrameRect, at);
      }
      break;
  }
  // With no list nodes, the box alone decides whether anything needs repainting.
  if (region.firstNode() != nullptr) return true;
  const VM::QB::RegionRect& box = region.box();
  return box.right > box.left && box.bottom > box.top;
}
