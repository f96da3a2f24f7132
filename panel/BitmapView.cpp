/*
 * Shows one frame of a picture and, for a Multi Picture on a locked panel, turns mouse presses and
 * drags into parameter positions and a button output. While a Multi Picture is attached, each
 * timer tick calls UpdateValue, which reads the input and asks for a repaint only when the frame
 * changes; a plain picture takes its frame from the view parameters. The press, drag and release
 * handlers run the base class first and pass the pointer to SetFromMouse while mHeld is set.
 * Drawing and regions count a frame as two extra pixels on each side of mControlRect.
 */
#include "panel/BitmapView.h"

#include <algorithm>

#include "control/TCtrlParam.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewDrawing.h"
#include "panel/ViewParams.h"
#include "pxg/Form.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"

namespace {

// The mouse-button output of a Multi Picture and its value cell.
constexpr int32_t kButtonOutput = 2, kButtonCell = 2;

// The position (0..1) of the pointer on one axis: relative to the press by the parameter's step
// count (the area's size when it has none), else across the area. An area one pixel wide has no
// span and gives 0.
float AxisPosition(int32_t d, int32_t start, float startPos, int32_t span, const TCtrlParam* param, bool relative) {
  // Relative: with 100 steps, a press at 0.5 and a drag of 25 pixels give 25 / 100 + 0.5 = 0.75,
  // so one pixel is one step whatever the size of the area. Absolute: pixel 50 of an area 101 wide
  // gives 50 / 100 = 0.5. A captured pointer can leave the area, so the result is limited at the
  // end.
  double p = 0.0;
  if (relative) {
    int32_t n = param != nullptr ? param->GetStepCount() : 0;
    if (n == 0) n = span - 1;
    if (n != 0) p = static_cast<double>(d - start) / n + startPos;
  } else if (span - 1 != 0) {
    p = static_cast<double>(d) / (span - 1);
  }
  return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

}  // namespace

CtrlView* BitmapViewData::CreateView() { return new BitmapView(mpModule); }

BitmapView::BitmapView(TSModul* module) : QuorbelPXGControl<CtrlView>(module) {
  setLayer(module != nullptr && module->mType == kTypeMultiPicture ? 3 : 1);
  mLookFlags |= kLookNoValueBox;
  mSelectable = true;
}

BitmapView::~BitmapView() { StopTicks(); }

// Does nothing unless the timer runs, so detach, DetachFromViewData and the destructor can each
// call it, in whatever order they come.
void BitmapView::StopTicks() {
  if (!mTicking) return;
  stopTimer(0);
  mTicking = false;
}

TBitmapCtrlViewParams* BitmapView::Params() const { return FindViewParams<TBitmapCtrlViewParams>(mpModule); }

void BitmapView::LayoutControl() {
  CtrlView::LayoutControl();
  if (Framed()) mControlRect.Offset(TPoint(2, 2));
}

void BitmapView::LayoutBounds() {
  mBoundsRect = mControlRect;
  if (Framed()) mBoundsRect = TRect(0, 0, mControlRect.mRight + 2, mControlRect.mBottom + 2);
}

void BitmapView::UpdateValue() {
  TBitmapCtrlViewParams* params = Params();
  if (!IsMultiPicture()) {
    mFrame = params != nullptr ? params->mFrameSetting : 0;
    return;
  }
  const IBmp* picture = params != nullptr ? params->GetPictureA() : nullptr;
  const int32_t count = picture != nullptr ? std::max<int32_t>(static_cast<int32_t>(picture->frameCount()), 1) : 1;
  const float v = mpModule->mpMem != nullptr ? mpModule->GetInputValue(0, 0) : 0.0f;
  const int32_t frame = std::max(IndexOfInputValue(v, count), 0);
  // This runs on every timer tick, so an unchanged frame must not cause a repaint.
  if (frame == mFrame) return;
  mFrame = frame;
  Refresh(4);
}

void BitmapView::Refresh(uint32_t flags) {
  if ((flags & 0x80000000u) == 0 && (flags & 4u) != 0 && !IsMultiPicture()) {
    TBitmapCtrlViewParams* params = Params();
    mFrame = params != nullptr ? params->mFrameSetting : 0;
  }
  QuorbelPXGControl<CtrlView>::Refresh(flags);
}

void BitmapView::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  const TRect& c = mControlRect;
  if (c.IsEmpty()) return;
  // The test uses the area with its frame, so an update that touches just the bevel still redraws
  // it.
  TRect near = c;
  if (Framed()) near = TRect(c.mLeft - 2, c.mTop - 2, c.mRight + 2, c.mBottom + 2);
  if (!near.Intersects(update)) return;
  if (Framed()) {
    DrawSelectionFrame(dc, c, IsSelected() ? SharedTickColor : Colour(1, 0));
    DrawBevelFrame(dc, c, 1, Colour(1, 1), Colour(1, 3));
  }
  TBitmapCtrlViewParams* params = Params();
  const IBmp* picture = params != nullptr ? params->GetPictureA() : nullptr;
  if (picture == nullptr) return;
  TRect part = update;
  part.Intersect(c);
  if (part.IsEmpty()) return;
  dc.DrawPictureInRect(c, *picture, mFrame, &part);
}

// ---- the mouse

void BitmapView::SetFromMouse(int32_t x, int32_t y, MouseMode mode) {
  if (mpModule == nullptr) return;
  TBitmapCtrlViewParams* params = Params();
  const bool relative = params != nullptr && params->mFlag;
  const int32_t dx = x - mControlRect.mLeft;
  // Y counts upwards from the bottom row: in an area from 2 to 52, y = 51 gives 0 and y = 2 gives
  // 49, which is position 1 in absolute mode.
  const int32_t dy = mControlRect.mBottom - y - 1;
  TCtrlParam* px = mpModule->mpCtrlParam;
  TCtrlParam* py = mpModule->mpCtrlParam2;
  // A relative press only records the starting point and the parameters' current positions; no
  // position is sent until the pointer moves away from it. An absolute press takes the other
  // branch and sends the pointer's position at once.
  if (relative && mode == kMousePressed) {
    mStartX = dx;
    mStartY = dy;
    mStartPosX = px != nullptr ? px->mPos.load() : 0.0f;
    mStartPosY = py != nullptr ? py->mPos.load() : 0.0f;
    mLastX = dx;
    mLastY = dy;
  } else {
    if (dx != mLastX && px != nullptr) {
      const float p = AxisPosition(dx, mStartX, mStartPosX, mControlRect.Width(), px, relative);
      mpModule->SetCtrlPosition(px->PositionToStep(p), true, false);
      mLastX = dx;
    }
    if (dy != mLastY && py != nullptr) {
      const float p = AxisPosition(dy, mStartY, mStartPosY, mControlRect.Height(), py, relative);
      mpModule->SetCtrlPositionY(py->PositionToStep(p));
      mLastY = dy;
    }
  }
  // The positions go out before the button event, so whatever reacts to the press finds them
  // already set.
  if (mode == kMousePressed) mpModule->SetEventOutput(kButtonOutput, kButtonCell, 1.0f);
  if (mode == kMouseReleased) mpModule->SetEventOutput(kButtonOutput, kButtonCell, 0.0f);
}

bool BitmapView::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked() || !IsMultiPicture()) return base;
  mHeld = true;
  captureMouse();
  SetFromMouse(e.x, e.y, kMousePressed);
  return true;
}

bool BitmapView::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  if (CtrlView::OnMouseDrag(e)) return true;
  if (!IsMultiPicture() || !mHeld) return false;
  SetFromMouse(e.x, e.y, kMouseMoved);
  return true;
}

// mHeld is cleared before the capture goes, so a focus loss reported during releaseMouse would
// find no drag to end.
void BitmapView::ReleaseHold() {
  mHeld = false;
  if (hasCapture()) releaseMouse();
}

bool BitmapView::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  // Read before ReleaseHold clears it; a release without a held press sends nothing.
  const bool held = mHeld;
  ReleaseHold();
  if (!IsPanelLocked() || !IsMultiPicture()) return base;
  if (held) SetFromMouse(e.x, e.y, kMouseReleased);
  // Back to -1, so that the next absolute press in the area is sent even at the pixel where this
  // one ended.
  mLastX = -1;
  mLastY = -1;
  return true;
}

bool BitmapView::OnDoubleClick(VM::WKA::MouseButtonEvent& e) {
  if (IsMultiPicture() && mControlRect.Contains(TPoint(e.x, e.y))) return OnMouseUp(e);
  return CtrlView::OnDoubleClick(e);
}

bool BitmapView::EndDrag() {
  if (IsMultiPicture() && mpModule != nullptr) mpModule->SetEventOutput(kButtonOutput, kButtonCell, 0.0f);
  ReleaseHold();
  return true;
}

bool BitmapView::OnFocusLost() {
  const bool base = CtrlView::OnFocusLost();
  if (!mHeld) return base;
  return EndDrag();
}

// ---- on the form

void BitmapView::attach(VM::PXG::Form* form) {
  VM::PXG::Control::attach(form);
  if (IsMultiPicture() && !mTicking) {
    startTimer(0, 0);
    mTicking = true;
  }
}

void BitmapView::detach() {
  StopTicks();
  VM::PXG::Control::detach();
}

void BitmapView::DetachFromViewData() {
  StopTicks();
  QuorbelPXGControl<CtrlView>::DetachFromViewData();
}

bool BitmapView::onEvent(int id, void* data) {
  if (id == VM::PXG::kEventTimerTick && IsMultiPicture()) UpdateValue();
  return QuorbelPXGControl<CtrlView>::onEvent(id, data);
}

// The view counts as opaque only when it has no label and its picture has no transparency; without
// a picture nothing fills the area.
bool BitmapView::isTransparent() const {
  if (!mLabelRect.IsEmpty()) return true;
  TBitmapCtrlViewParams* params = Params();
  const IBmp* picture = params != nullptr ? params->GetPictureA() : nullptr;
  return picture == nullptr || picture->transparent();
}

bool BitmapView::getOpaqueRegion(VM::QB::Region& region) {
  if (isTransparent() || mControlRect.IsEmpty()) return false;
  TRect r = mControlRect;
  if (Framed()) r = TRect(r.mLeft - 2, r.mTop - 2, r.mRight + 2, r.mBottom + 2);
  r.Offset(GetPosition());
  region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
  return true;
}

bool BitmapView::getUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  const TRect whole = GetRect();
  if ((flags & 0x80000000u) != 0 || flags == 0x7FFFFFFFu) {
    region.setRect(VM::QB::RegionRect{whole.mLeft, whole.mTop, whole.mRight, whole.mBottom});
    return !whole.IsEmpty();
  }
  // Emptied first, so a mask that names no area, or just empty ones, returns false with an empty
  // region.
  region.setRect(VM::QB::RegionRect{0, 0, 0, 0});
  const TPoint at = whole.TopLeft();
  if ((flags & 0x101u) != 0) AddMovedArea(region, mLabelRect, at);
  if ((flags & 0x14u) != 0) {
    TRect c = mControlRect;
    // A framed picture at (2, 2, 66, 66) is widened to (0, 0, 68, 68); in a view at (100, 50) that
    // is (100, 50, 168, 118).
    if (Framed() && !c.IsEmpty()) c = TRect(c.mLeft - 2, c.mTop - 2, c.mRight + 2, c.mBottom + 2);
    AddMovedArea(region, c, at);
  }
  return !region.isEmpty();
}
