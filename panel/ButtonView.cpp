/*
 * Draws a button as one frame of a four-frame picture and sends its presses to the module. A press
 * on the picture of a locked panel captures the mouse, sets mPressed and sends kPressPosition;
 * EndDrag, reached from mouse up and focus loss, sends 0 and clears it. Draw picks the frame from
 * the module's mode and step together with mPressed, so each change of mPressed is followed by a
 * refresh.
 */
#include "panel/ButtonView.h"

#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

// The client of tinted pictures of views whose module has no instrument.
const int kLooseButtonViews = 0;

}  // namespace

ButtonViewData::ButtonViewData() {
  mFlags |= kViewValueBoxHidden;
  OnFlagsChanged(kViewValueBoxHidden);
}

CtrlView* ButtonViewData::CreateView() { return new ButtonView(mpModule); }

ButtonViewBase::ButtonViewBase(TSModul* module) : CtrlView(module) { mClickActsOnDoubleClick = true; }

// A trigger shows only the press; gate and toggle add one for a step of 64 or more. A toggle at
// step 64 gives 3 while held and 1 after the release.
int32_t ButtonViewBase::FrameFor(int32_t mode, int32_t step, bool pressed) {
  switch (mode) {
    case kButtonTrigger:
      return pressed ? 2 : 0;
    case kButtonGate:
    case kButtonToggle:
      if (step >= kPressPosition) return pressed ? 3 : 1;
      return pressed ? 2 : 0;
    default:
      return -1;
  }
}

void ButtonViewBase::LayoutControl() {
  const int32_t cls = SizeClass();
  if (cls == 6) return;  // no picture of its own: the control area stays
  const int32_t id = cls == 0 ? kLargePicture : cls == 2 ? kMediumPicture : kSmallPicture;
  PictureClient client = mpModule != nullptr && mpModule->mpInstr != nullptr
                             ? static_cast<PictureClient>(mpModule->mpInstr)
                             : static_cast<PictureClient>(&kLooseButtonViews);
  mpPicture = GetTintedPicture(id, client, Colour(1, 0), Colour(2, 0));
  int32_t w = 0, h = 0;
  if (mpPicture != nullptr) {
    mpPicture->setTransparent(true);
    // The frame layout must be set before the sizes are read: a picture of 20 by 80 pixels with
    // four stacked frames gives a control area of 20 by 20.
    mpPicture->setFrameCount(4);
    mpPicture->setFramesSideBySide(false);
    w = mpPicture->getFrameWidth();
    h = mpPicture->getFrameHeight();
  }
  mControlRect = TRect(0, 0, w, h);
  if (cls == 2) mControlRect.OffsetX(2);
}

void ButtonViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  if (mpModule == nullptr) return;
  if ((ViewFlags() & kViewControlHidden) == 0 && mControlRect.Intersects(update) && mpPicture != nullptr) {
    const int32_t frame = FrameFor(mpModule->GetButtonMode(), mpModule->GetCtrlStep(), mPressed);
    if (frame >= 0) dc.DrawPicture(*mpPicture, mControlRect.TopLeft(), frame, nullptr);
  }
  DrawValueBox(dc, update, mpModule->GetCtrlValue());
}

bool ButtonViewBase::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked() || mpModule == nullptr || !mControlRect.Contains(TPoint(e.x, e.y))) return base;
  GetPXGControl()->captureMouse();
  // Set before the position is sent, so a repaint caused by it already shows the pressed frame.
  mPressed = true;
  mpModule->SetCtrlPosition(kPressPosition, true, false);
  Refresh(kRefreshValue);
  return true;
}

bool ButtonViewBase::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  if (GetPXGControl()->hasCapture()) GetPXGControl()->releaseMouse();
  if (!IsPanelLocked()) return base;
  EndDrag();
  return true;
}

bool ButtonViewBase::EndDrag() {
  if (GetPXGControl()->hasCapture()) GetPXGControl()->releaseMouse();
  if (mPressed) {
    // Cleared before the module is called, so a nested EndDrag sends no second 0.
    mPressed = false;
    if (mpModule != nullptr) mpModule->SetCtrlPosition(0, true, false);
    Refresh(kRefreshValue);
  }
  return true;
}

bool ButtonViewBase::OnFocusLost() {
  const bool base = CtrlView::OnFocusLost();
  if (!mPressed) return base;
  return EndDrag();
}
